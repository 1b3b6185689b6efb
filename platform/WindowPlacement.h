// Window placement shared by every window of the program.
#pragma once

class QWidget;

namespace qv {

// Places the window at (screen width / 2 - window width / 2, screen height / 2 - window
// height / 2) of its screen, counting its frame.
void centreOnScreen(QWidget* window);

// Centres the window over its parent window when that is shown, else on its screen, and keeps
// it within the screen's free area so that its title bar and its buttons stay reachable.
// A window not shown before gets the size its layout asks for first: centring the default size
// would put its corner, not its middle, at the centre.
void centreOverParent(QWidget* window);

// Brings a shown window to the front: restored when minimised, raised and activated.
void forceToFront(QWidget* window);

}  // namespace qv
