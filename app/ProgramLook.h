// The one look of every window of the desktop program: one style, and the main window's dark
// colours as the palette of all others.
#pragma once

class QApplication;

namespace qv {

void applyProgramLook(QApplication& app);

}  // namespace qv
