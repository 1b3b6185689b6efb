#include "update/UpdateInfo.h"

#include <QLocale>

namespace qv {
namespace {

const QString kDownloadMarker = QStringLiteral("<download>");
const QString kLinkMarker = QStringLiteral("<link>");
const QString kEndLine = QStringLiteral("<end>");

// The announcement's message and link: the link runs from after "<link>" up to, not
// including, the announcement's last character, which is put back after the message.
void splitAnnouncement(const QString& announcement, UpdateInfo& info)
{
    const qsizetype marker = announcement.indexOf(kLinkMarker);
    if (marker < 0) {
        info.message = announcement;
        return;
    }
    info.hasLink = true;
    const qsizetype linkStart = marker + kLinkMarker.size();
    const qsizetype linkEnd = announcement.size() - 1;
    info.link = linkEnd > linkStart ? announcement.mid(linkStart, linkEnd - linkStart) : QString();
    info.message = announcement.left(marker) + announcement.back();
}

// Pairs of lines up to the line "<end>" or the end of the text; a line feed that ends the
// text does not start another line.
bool readFilePairs(const QString& list, std::vector<UpdateFile>& files)
{
    QStringList lines = list.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        if (lines[i] == kEndLine) return true;
        if (i + 1 >= lines.size() || lines[i + 1] == kEndLine) return false;
        if (static_cast<int>(files.size()) >= kMaxUpdateFiles) return false;
        files.push_back(UpdateFile{lines[i], lines[i + 1]});
    }
    return true;
}

}  // namespace

double versionNumber(const QString& text)
{
    // Blanks around the number are fine; any other white space (a carriage return) is not.
    QString number = text;
    while (number.startsWith(QLatin1Char(' '))) number.remove(0, 1);
    while (number.endsWith(QLatin1Char(' '))) number.chop(1);
    for (const QChar c : number)
        if (c.isSpace()) return 1.0;
    bool ok = false;
    const double value = QLocale::c().toDouble(number, &ok);
    return ok ? value : 1.0;
}

UpdateInfo parseUpdateInfo(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    UpdateInfo info;
    const qsizetype firstEnd = text.indexOf(QLatin1Char('\n'));
    info.newest = versionNumber(firstEnd < 0 ? text : text.left(firstEnd));
    if (firstEnd < 0) return info;

    const QString rest = text.mid(firstEnd + 1);
    const qsizetype download = rest.indexOf(kDownloadMarker);
    if (download < 0) return info;
    info.offersDownload = true;
    splitAnnouncement(rest.left(download), info);
    info.fileListText = rest.mid(download + kDownloadMarker.size() + 1);
    return info;
}

std::optional<UpdateInfo> readUpdateFiles(UpdateInfo info)
{
    info.files.clear();
    if (!readFilePairs(info.fileListText, info.files)) return std::nullopt;
    return info;
}

std::optional<QUrl> openableLink(const QString& link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) return std::nullopt;
    return url;
}

}  // namespace qv
