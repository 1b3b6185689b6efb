// Window placement shared by every window of the program.
#pragma once

class QWidget;

namespace qv {

// Places the window at (screen width / 2 - window width / 2, screen height / 2 - window
// height / 2) of its screen, counting its frame.
void centreOnScreen(QWidget* window);

// Brings a shown window to the front: restored when minimised, raised and activated.
void forceToFront(QWidget* window);

}  // namespace qv
