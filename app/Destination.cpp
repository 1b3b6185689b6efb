/*
 * Opens the output folder, or shows the last output file in a file manager when it still exists.
 */
#include "app/Destination.h"

#include "platform/DesktopShell.h"
#include "platform/Settings.h"

#include <QFileInfo>

namespace qv {

void openDestination(const Settings& settings, const QString& lastOutputFile, DesktopShell& shell)
{
    if (lastOutputFile.isEmpty() || !QFileInfo(lastOutputFile).isFile())
        shell.openPath(settings.outputDir());
    else
        shell.showInFileManager(lastOutputFile);
}

}  // namespace qv
