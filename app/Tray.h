// The tray icon of a batch: hidden until the program goes to the notification area, its picture
// showing the batch's progress in tenths, its menu "Open Window", "Pause"/"Resume", "Exit".
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <array>
#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace qv {

class Tray : public QObject {
    Q_OBJECT
public:
    static constexpr int kIconCount = 11;  // 0 % to 100 % in tenths

    explicit Tray(QWidget* mainWindow);
    ~Tray() override;

    // Index 0..10 of the progress pictures.
    void setIconIndex(int index);
    int iconIndex() const { return iconIndex_; }
    void setHint(const QString& hint);
    QString hint() const;

    // The program goes to the notification area: its windows hidden, the icon shown. A desktop
    // without a notification area would leave no way back: the windows are minimised instead.
    void minimise(const QList<QWidget*>& windows);
    // Back from the notification area: the main window shown, the icon hidden again.
    void restore();
    bool minimised() const { return minimised_; }

    // The pause item's caption: "Pause" while running, "Resume" while paused.
    void setPaused(bool paused);
    bool pauseCaptionIsPause() const;

    static QIcon progressIcon(int index);  // drawn here, no picture files

    // Whether the desktop has a notification area (tests replace it).
    std::function<bool()> available;

    QSystemTrayIcon* TrayIcon1 = nullptr;
    QMenu* TrayPopupMenu2 = nullptr;
    QAction* openWindow = nullptr;
    QAction* pauseItem = nullptr;
    QAction* exitItem = nullptr;

signals:
    void openWindowRequested();  // double click or "Open Window"
    void pauseRequested();       // the item, whatever its caption
    void exitRequested();

private:
    QWidget* mainWindow_;
    std::array<QIcon, kIconCount> icons_;
    int iconIndex_ = 0;
    bool minimised_ = false;
};

}  // namespace qv
