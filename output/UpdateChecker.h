// The update check: reads the update info file without blocking the window, compares its
// version with the program's, and either says there is nothing new, opens the announced page,
// or hands the file list to the update window. A check asked for by the user reports every
// outcome; an automatic one speaks only when an update is announced.
#pragma once

#include "update/UpdateDownloads.h"
#include "update/UpdateInfo.h"
#include "update/UpdateTransfer.h"

#include <QObject>
#include <functional>

class QNetworkAccessManager;
class QWidget;

namespace qv {

class DesktopShell;

inline const QString kNoConnectionText =
    QStringLiteral("Can not updating, please check your network connection!");
inline const QString kNoUpdatesText = QStringLiteral("No updates available now!");
inline const QString kServerUnavailableText =
    QStringLiteral("Server is unavailable, please try again later!");
inline const QString kTipsCaption = QStringLiteral("Tips");

struct UpdateCheckHost {
    std::function<QString()> currentVersion;                 // the About window's version text
    std::function<void(const UpdateInfo& info)> download;    // opens the update window modally
    DesktopShell* shell = nullptr;                           // opens "<link>" addresses
    QWidget* window = nullptr;                               // parent of the messages
};

class UpdateChecker : public QObject {
    Q_OBJECT
public:
    UpdateChecker(UpdateEndpoint endpoint, UpdateCheckHost host, QObject* parent = nullptr);
    ~UpdateChecker() override;

    // Does nothing while a check runs.
    void check(bool asked);
    bool running() const { return running_; }

signals:
    // True when a check starts, false when it has ended in every way (the "Check now" button
    // follows it).
    void runningChanged(bool running);

private:
    void infoArrived(TransferResult result);
    void offer(const UpdateInfo& info);
    void tell(const QString& text);
    void end();

    UpdateEndpoint endpoint_;
    UpdateCheckHost host_;
    QNetworkAccessManager* network_;
    UpdateTransfer transfer_;
    bool running_ = false;
    bool asked_ = false;
    bool busyCursor_ = false;
};

}  // namespace qv
