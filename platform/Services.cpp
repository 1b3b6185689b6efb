#include "platform/Services.h"

#include "platform/ReportingDesktopShell.h"

namespace qv {
namespace {

Services standIns()
{
    static FakeDesktopShell shell;
    static LinuxSpecialFolders folders;
    static FakeShortcutMaker shortcuts;
    static FakePowerControl power;
    static FakeSoundPlayer sound;
    static FakeUninstallEntryStore uninstallEntry;
    static LinuxAdministratorCheck administrator;
    static StorageInfoDiskSpace disk;
    static FakeProcessStarter processes;
    return Services{&shell, &folders, &shortcuts, &power, &sound, &uninstallEntry, &administrator,
                    &disk, &processes};
}

}  // namespace

Services& services()
{
    // Initialised on the first call; later assignments replace the pointers, not the objects they
    // point to.
    static Services current = standIns();
    return current;
}

void installDesktopServices()
{
    // Program-lifetime objects; never destroyed, so no window outlives its service.
    static LinuxDesktopShell* desktop = new LinuxDesktopShell;
    static ReportingDesktopShell* shell = new ReportingDesktopShell(*desktop);
    static LinuxSpecialFolders* folders = new LinuxSpecialFolders;
    static DesktopEntryShortcutMaker* shortcuts = new DesktopEntryShortcutMaker;
    static LogindPowerControl* power = new LogindPowerControl;
    static SdlSoundPlayer* sound = new SdlSoundPlayer;
    static IniUninstallEntryStore* uninstallEntry = new IniUninstallEntryStore;
    static LinuxAdministratorCheck* administrator = new LinuxAdministratorCheck;
    static StorageInfoDiskSpace* disk = new StorageInfoDiskSpace;
    static DetachedProcessStarter* processes = new DetachedProcessStarter;
    // Repeated calls reuse the objects made the first time, because each static is initialised
    // only once.
    services() = Services{shell,          folders,       shortcuts, power,    sound,
                          uninstallEntry, administrator, disk,      processes};
}

// saved_ copies the set that is current at construction, so nested FakeServices objects restore
// correctly when destroyed in reverse order.
FakeServices::FakeServices() : saved_(services())
{
    services() = Services{&shell, &folders, &shortcuts, &power, &sound, &uninstallEntry,
                          &administrator, &disk, &processes};
}

// Any set installed while this object lived is overwritten by the saved one.
FakeServices::~FakeServices() { services() = saved_; }

}  // namespace qv
