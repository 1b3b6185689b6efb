// The installer without its window, for scripted installs and checks:
//   Setup_Quorvel --list                      the carried files, numbered, with sizes
//   Setup_Quorvel --install-to FOLDER [--start-menu NAME] [--no-shortcuts] [--no-desktop-icon]
// The install takes the same steps as the wizard's, without the pacing.
#pragma once

#include "setup/Payload.h"

#include <QStringList>

namespace qv {

// True when arguments ask for one of the modes above.
bool isUnattended(int argc, char** argv);
// Runs it; the exit status (0 done, 1 failed, 2 wrong arguments).
int runUnattended(const Payload& payload, const QStringList& arguments);

}  // namespace qv
