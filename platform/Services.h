// The desktop services every window reaches through services(). Until a program's entry point
// calls installDesktopServices(), the set holds harmless stand-ins (fakes for everything that
// would act on the desktop or the machine or start a program; the real special folders,
// administrator test and disk space, which only read), so a test can never open a browser, start
// a program or power the machine off.
#pragma once

#include "platform/DesktopShell.h"
#include "platform/DesktopShortcuts.h"
#include "platform/PowerControl.h"
#include "platform/ProcessStarter.h"
#include "platform/SoundPlayer.h"
#include "platform/SpecialFolders.h"
#include "platform/SystemInfo.h"
#include "platform/UninstallEntry.h"

#include <memory>

namespace qv {

struct Services {
    DesktopShell* shell = nullptr;
    SpecialFolders* folders = nullptr;
    ShortcutMaker* shortcuts = nullptr;
    PowerControl* power = nullptr;
    SoundPlayer* sound = nullptr;
    UninstallEntryStore* uninstallEntry = nullptr;
    AdministratorCheck* administrator = nullptr;
    DiskSpace* disk = nullptr;
    ProcessStarter* processes = nullptr;
};

Services& services();

// The Linux implementations of every service; called once by each program's main().
void installDesktopServices();

// For tests: a full set of fakes, installed while the object lives.
class FakeServices {
public:
    FakeServices();
    ~FakeServices();
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    FakeDesktopShell shell;
    FakeSpecialFolders folders;
    FakeShortcutMaker shortcuts;
    FakePowerControl power;
    FakeSoundPlayer sound;
    FakeUninstallEntryStore uninstallEntry;
    FakeAdministratorCheck administrator;
    FakeDiskSpace disk;
    FakeProcessStarter processes;

private:
    Services saved_;
};

}  // namespace qv
