// Puts the effects window into the main window's set of windows.
#pragma once

namespace qv {

class TForm1;

// Called once, at the effects window's place in the creation order. Each showing previews the
// file selected in the media list, decoded by the window's own preview source.
void attachEffects(TForm1& form);

}  // namespace qv
