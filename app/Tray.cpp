/*
 * Owns the notification-area icon and its three-item menu, and turns menu choices and a
 * double-click into signals. It draws kIconCount progress pictures once at construction, so a
 * progress update only swaps icons. minimise hides the given windows behind the icon when a tray
 * exists and otherwise just minimises them; restore brings the main window back and hides the
 * icon.
 */
#include "app/Tray.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>
#include <algorithm>

namespace qv {

Tray::Tray(QWidget* mainWindow) : QObject(mainWindow), mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("Tray"));
    // Asked at each minimise rather than once, so a tray that appears later is used.
    available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    for (int i = 0; i < kIconCount; ++i) icons_[size_t(i)] = progressIcon(i);
    TrayPopupMenu2 = new QMenu(mainWindow);
    TrayPopupMenu2->setObjectName(QStringLiteral("TrayPopupMenu2"));
    openWindow = TrayPopupMenu2->addAction(QStringLiteral("Open Window"));
    pauseItem = TrayPopupMenu2->addAction(QStringLiteral("Pause"));
    exitItem = TrayPopupMenu2->addAction(QStringLiteral("Exit"));
    TrayIcon1 = new QSystemTrayIcon(icons_[0], this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setContextMenu(TrayPopupMenu2);
    connect(openWindow, &QAction::triggered, this, &Tray::openWindowRequested);
    connect(pauseItem, &QAction::triggered, this, &Tray::pauseRequested);
    connect(exitItem, &QAction::triggered, this, &Tray::exitRequested);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        // A double-click does the same as the Open Window item.
        if (why == QSystemTrayIcon::DoubleClick) emit openWindowRequested();
        // A press makes the program the foreground one; the menu opens by itself.
        else if (why == QSystemTrayIcon::Context || why == QSystemTrayIcon::Trigger)
            mainWindow_->activateWindow();
    });
}

Tray::~Tray() { TrayIcon1->hide(); }

void Tray::setIconIndex(int index)
{
    // Out-of-range values are clamped: -3 shows icon 0, and too large an index shows the full
    // disc.
    iconIndex_ = std::clamp(index, 0, kIconCount - 1);
    TrayIcon1->setIcon(icons_[size_t(iconIndex_)]);
}

void Tray::setHint(const QString& hint) { TrayIcon1->setToolTip(hint); }
QString Tray::hint() const { return TrayIcon1->toolTip(); }

void Tray::minimise(const QList<QWidget*>& windows)
{
    // Without a tray minimised_ stays false, so a later restoreFromTray does nothing and the
    // windows are restored as ordinary minimised windows.
    if (!available()) {
        for (QWidget* window : windows)
            if (window) window->showMinimized();
        return;
    }
    minimised_ = true;
    TrayIcon1->show();
    for (QWidget* window : windows)
        if (window) window->hide();
}

void Tray::restore()
{
    minimised_ = false;
    // Only the main window is shown here; the caller shows the output window again.
    mainWindow_->showNormal();
    TrayIcon1->hide();
}

void Tray::setPaused(bool paused)
{
    pauseItem->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
}

// The caption text is the only pause state kept, compared exactly with "Pause".
bool Tray::pauseCaptionIsPause() const { return pauseItem->text() == QLatin1String("Pause"); }

// A dark disc with the done part as an orange pie, filled clockwise from twelve o'clock.
QIcon Tray::progressIcon(int index)
{
    QIcon icon;
    // Drawn at several sizes so the platform can pick the closest one.
    for (int size : {16, 22, 32, 48}) {
        QPixmap picture(size, size);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the antialiased outline inside the pixmap.
        const QRectF disc(0.5, 0.5, size - 1.0, size - 1.0);
        p.setPen(QPen(QColor(0xe8, 0xed, 0xf2), std::max(1.0, size / 16.0)));
        p.setBrush(QColor(0x23, 0x2b, 0x36));
        p.drawEllipse(disc);
        // Index 0 is the bare disc and the last index a full inner disc; in between, the pie spans
        // index × 36 degrees, negative so it runs clockwise from 90 degrees (Qt counts in
        // sixteenths of a degree), e.g. index 5 gives half a disc.
        if (index > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xf0, 0x8a, 0x24));
            const QRectF inner = disc.adjusted(size / 8.0, size / 8.0, -size / 8.0, -size / 8.0);
            if (index >= kIconCount - 1) p.drawEllipse(inner);
            else p.drawPie(inner, 90 * 16, -index * 36 * 16);
        }
        icon.addPixmap(picture);
    }
    return icon;
}

}  // namespace qv
