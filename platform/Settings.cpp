/*
 * Each setting is one key of the Setup section, read and written through SetupIni with its default
 * supplied at read time. Setters write straight to the file, and nothing is held here. The folder
 * defaults are built from AppFolders. Reads never fail: a missing key gives the default, and for
 * the two folders an empty value does too.
 */
#include "platform/Settings.h"

namespace qv {

// folders_ is declared before ini_, so it is already set when its setupIniPath() is taken here;
// swapping the two members would build ini_ from an unset object.
Settings::Settings(AppFolders folders)
    : folders_(std::move(folders)), ini_(folders_.setupIniPath())
{
}

QString Settings::defaultSnapDir() const { return folders_.defaultSubFolder(QStringLiteral("OutputPicture")); }
QString Settings::defaultOutputDir() const { return folders_.defaultSubFolder(QStringLiteral("OutputVideo")); }
// Plain concatenation: the file lands inside the program folder only when programFolder ends in a
// separator.
QString Settings::defaultSoundFile() const { return folders_.programFolder + QStringLiteral("Complete.wav"); }

QString Settings::snap() const { return ini_.readString(SetupKey::Snap, QStringLiteral("JPEG")); }
void Settings::setSnap(const QString& format) const { ini_.writeString(SetupKey::Snap, format); }

QString Settings::snapDir() const
{
    const QString folder = ini_.readString(SetupKey::SnapDIR, QString());
    // An entry written as "SnapDIR=" reads back as empty and so counts as unset, giving the
    // OutputPicture subfolder.
    return folder.isEmpty() ? defaultSnapDir() : folder;
}
void Settings::setSnapDir(const QString& folder) const { ini_.writeString(SetupKey::SnapDIR, folder); }

bool Settings::snapTips() const { return ini_.readBool(SetupKey::SnapTips, true); }
void Settings::setSnapTips(bool show) const { ini_.writeBool(SetupKey::SnapTips, show); }

QString Settings::outputDir() const
{
    const QString folder = ini_.readString(SetupKey::OutputDIR, QString());
    return folder.isEmpty() ? defaultOutputDir() : folder;
}
void Settings::setOutputDir(const QString& folder) const { ini_.writeString(SetupKey::OutputDIR, folder); }

QString Settings::date() const { return ini_.readString(SetupKey::Date, QStringLiteral("2010-02-02")); }
void Settings::setDate(const QString& date) const { ini_.writeString(SetupKey::Date, date); }

int Settings::dateCount() const { return ini_.readInteger(SetupKey::Date_count, 0); }
void Settings::setDateCount(int count) const { ini_.writeInteger(SetupKey::Date_count, count); }

int Settings::threadMode() const
{
    const int mode = ini_.readInteger(SetupKey::ThreadMode, 3);
    // A stored 7 or -1 gives 3, and so does text that is not a number, since readInteger already
    // returns the default then.
    return mode >= 0 && mode <= 6 ? mode : 3;
}
void Settings::setThreadMode(int mode) const { ini_.writeInteger(SetupKey::ThreadMode, mode); }

bool Settings::sound() const { return ini_.readBool(SetupKey::Sound, true); }
void Settings::setSound(bool play) const { ini_.writeBool(SetupKey::Sound, play); }

QString Settings::soundFile() const
{
    // Unlike the folders, an empty value is kept: "SoundFile=" returns an empty string, and only a
    // missing key gives Complete.wav.
    return ini_.readString(SetupKey::SoundFile, defaultSoundFile());
}
void Settings::setSoundFile(const QString& file) const { ini_.writeString(SetupKey::SoundFile, file); }

bool Settings::updata() const { return ini_.readBool(SetupKey::Updata, true); }
void Settings::setUpdata(bool check) const { ini_.writeBool(SetupKey::Updata, check); }

int Settings::autoupdata() const { return ini_.readInteger(SetupKey::Autoupdata, 1); }
void Settings::setAutoupdata(int choice) const { ini_.writeInteger(SetupKey::Autoupdata, choice); }

QString Settings::logo() const { return ini_.readString(SetupKey::logo, QString()); }
void Settings::setLogo(const QString& text) const { ini_.writeString(SetupKey::logo, text); }

QString Settings::scrollTip() const { return ini_.readString(SetupKey::ScrollTip, QStringLiteral("0")); }
void Settings::setScrollTip(const QString& value) const { ini_.writeString(SetupKey::ScrollTip, value); }

}  // namespace qv
