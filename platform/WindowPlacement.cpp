/*
 * Places top-level windows. centreOverParent centres a window over a visible parent, or else over
 * its screen, and keeps it inside the screen's available area. centreOnScreen centres it on the
 * whole screen with no clamping, and forceToFront brings it forward. Both centring functions call
 * settleSize first, so the frame size they centre by is the size the window will show with.
 */
#include "platform/WindowPlacement.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace qv {

namespace {

void settleSize(QWidget* window)
{
    window->ensurePolished();
    if (QLayout* layout = window->layout()) layout->activate();
    // Only a hidden window that was never resized explicitly is shrunk to its size hint, so a size
    // set by code or by the user is kept.
    if (!window->testAttribute(Qt::WA_Resized) && !window->isVisible()) window->adjustSize();
}

int clampedStart(int start, int length, int areaStart, int areaLength)
{
    // The start is limited to the range in which the window still fits: start 1800 and length 400
    // in an area from 0 to 1920 give 1520. A window longer than the area is pinned to areaStart.
    return std::clamp(start, areaStart, std::max(areaStart, areaStart + areaLength - length));
}

}  // namespace

void centreOverParent(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    settleSize(window);
    const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QRect area = screen->availableGeometry();
    // With no visible parent the window is centred on the whole screen, but it is still clamped to
    // the available area.
    const QRect over = parent && parent->isVisible() ? parent->frameGeometry() : screen->geometry();
    const QSize frame = window->frameGeometry().size();
    const QPoint centred = over.center() - QPoint(frame.width() / 2, frame.height() / 2);
    window->move(clampedStart(centred.x(), frame.width(), area.x(), area.width()),
                 clampedStart(centred.y(), frame.height(), area.y(), area.height()));
}

void centreOnScreen(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    settleSize(window);
    const QRect area = screen->geometry();
    const QSize frame = window->frameGeometry().size();
    window->move(area.x() + area.width() / 2 - frame.width() / 2,
                 area.y() + area.height() / 2 - frame.height() / 2);
}

void forceToFront(QWidget* window)
{
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
}

}  // namespace qv
