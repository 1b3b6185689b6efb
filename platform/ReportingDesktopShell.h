// A desktop shell that tells the user what could not be opened, and where it is, when no program
// on the machine takes it: otherwise a click on Help, a web link or "Open Destination Folder"
// would seem to do nothing.
#pragma once

#include "platform/DesktopShell.h"

namespace qv {

class ReportingDesktopShell : public DesktopShell {
public:
    explicit ReportingDesktopShell(DesktopShell& inner) : inner_(inner) {}

    bool openUrl(const QUrl& url) override;
    bool openPath(const QString& path) override;
    bool showInFileManager(const QString& file) override;

private:
    DesktopShell& inner_;
};

// The message for a target that could not be opened (the address or path on a line of its own,
// so that it can be selected and copied from the message box).
QString couldNotOpenText(const QString& what, const QString& target);

}  // namespace qv
