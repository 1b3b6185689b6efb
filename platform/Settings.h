// The keys of Setup.ini (section "Setup") with their defaults. Every call opens the file, reads
// or writes one key, and closes it; nothing is cached, so windows always see each other's
// writes. A missing file or key, or a value that cannot be read, gives the default.
#pragma once

#include "platform/SetupIni.h"
#include "platform/UserData.h"

#include <QString>

namespace qv {

namespace SetupKey {
inline const QString Snap = QStringLiteral("Snap");
inline const QString SnapDIR = QStringLiteral("SnapDIR");
inline const QString SnapTips = QStringLiteral("SnapTips");
inline const QString OutputDIR = QStringLiteral("OutputDIR");
inline const QString Date = QStringLiteral("Date");
inline const QString Date_count = QStringLiteral("Date_count");
inline const QString ThreadMode = QStringLiteral("ThreadMode");
inline const QString Sound = QStringLiteral("Sound");
inline const QString SoundFile = QStringLiteral("SoundFile");
inline const QString Updata = QStringLiteral("Updata");
inline const QString Autoupdata = QStringLiteral("Autoupdata");
inline const QString logo = QStringLiteral("logo");
inline const QString ScrollTip = QStringLiteral("ScrollTip");
}  // namespace SetupKey

class Settings {
public:
    // The folders decide where Setup.ini is and the folder defaults.
    explicit Settings(AppFolders folders = currentAppFolders());

    QString snap() const;  // "JPEG" or "BMP" (any other text is kept as written)
    void setSnap(const QString& format) const;
    QString snapDir() const;
    void setSnapDir(const QString& folder) const;
    bool snapTips() const;
    void setSnapTips(bool show) const;
    QString outputDir() const;
    void setOutputDir(const QString& folder) const;
    QString date() const;  // "YYYY-MM-DD"
    void setDate(const QString& date) const;
    int dateCount() const;
    void setDateCount(int count) const;
    int threadMode() const;  // 0..6; a value outside gives the default
    void setThreadMode(int mode) const;
    bool sound() const;
    void setSound(bool play) const;
    QString soundFile() const;
    void setSoundFile(const QString& file) const;
    bool updata() const;  // automatic update check
    void setUpdata(bool check) const;
    int autoupdata() const;  // update interval choice
    void setAutoupdata(int choice) const;
    QString logo() const;
    void setLogo(const QString& text) const;
    QString scrollTip() const;  // "0" or "1"
    void setScrollTip(const QString& value) const;

    QString defaultSnapDir() const;
    QString defaultOutputDir() const;
    QString defaultSoundFile() const;

    const SetupIni& ini() const { return ini_; }
    const AppFolders& folders() const { return folders_; }

private:
    AppFolders folders_;
    SetupIni ini_;
};

}  // namespace qv
