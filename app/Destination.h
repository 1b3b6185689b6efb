// Showing the user where the outputs went.
#pragma once

#include <QString>

namespace qv {

class DesktopShell;
class Settings;

// The output folder ("OutputDIR" or its default) opened with the shell; but when
// lastOutputFile names an existing file, a file manager window with that file selected.
void openDestination(const Settings& settings, const QString& lastOutputFile, DesktopShell& shell);

}  // namespace qv
