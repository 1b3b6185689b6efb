// The update info file read from the product's web site: the newest version on its first line,
// an announcement (perhaps with "<link>" and a web address), and after "<download>" pairs of
// lines (download address, folder line) up to "<end>".
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

namespace qv {

inline constexpr qint64 kMaxUpdateInfoBytes = 64 * 1024;
inline constexpr int kMaxUpdateFiles = 1000;

struct UpdateFile {
    QString address;     // where the file is downloaded from
    QString folderLine;  // its first eight characters are skipped; the rest is the target folder
};

struct UpdateInfo {
    double newest = 1.0;
    bool offersDownload = false;  // "<download>" is there; without it the check ends silently
    QString message;              // what the user is shown
    QString link;                 // after "<link>": opened instead of downloading; may be empty
    bool hasLink = false;
    QString fileListText;            // after "<download>" and one more character
    std::vector<UpdateFile> files;   // filled by readUpdateFiles
};

// A version text read as a decimal number with "." whatever the locale; 1.0 when it does not
// read as one (so "5.2\r", a first line ending with a carriage return, is 1.0).
double versionNumber(const QString& text);

// The version, the announcement and the file list's text; the list itself is read only once
// the user has agreed to download (readUpdateFiles).
UpdateInfo parseUpdateInfo(const QByteArray& text);

// info with its files, up to "<end>" or the end of the text; nothing when the list is
// malformed: a download address without its folder line, or more than kMaxUpdateFiles files.
std::optional<UpdateInfo> readUpdateFiles(UpdateInfo info);

// A "<link>" address the shell may open: http or https with a host, nothing else.
std::optional<QUrl> openableLink(const QString& link);

}  // namespace qv
