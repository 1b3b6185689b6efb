// Puts the update window and the update check into the main window's set of windows.
#pragma once

#include "update/UpdateDownloads.h"

namespace qv {

class TForm1;

// The info file's address and the maker's public key, as this build was configured.
UpdateEndpoint updateEndpointOfBuild();

// Called once, at the update window's place in the creation order, after the options and
// About windows: the main window's checkForUpdates hook runs the check, "Check now" is
// disabled while it runs, and a finished download ends the program.
void attachUpdate(TForm1& form, const UpdateEndpoint& endpoint = updateEndpointOfBuild());

}  // namespace qv
