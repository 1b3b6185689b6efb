/*
 * Turns the prober's information text and stream figures into the list's column texts, shortens
 * paths for display, builds messages naming problem files and describes the open dialog's filters.
 * Each value is read by finding a key, taking a fixed-width window from it (windowAt) and cutting
 * at a stop character (windowValue). readProbeTexts gathers all of them. Bit rates outside
 * accepted ranges fall back to fixed texts.
 */
#include "core/FileListText.h"

#include "core/OptionBuilder.h"

#include <QDir>
#include <cmath>

namespace qv {
namespace {

const QChar kSlash = QLatin1Char('/');
const QChar kDot = QLatin1Char('.');
const QChar kCR = QLatin1Char('\r');

// Index of the last "/" at or before from that is not preceded by "."; -1 when none.
int lastSlashNotAfterDot(const QString& s, int from)
{
    // The i == 0 test keeps s[i - 1] from reading before the start.
    for (int i = from; i >= 0; --i)
        if (s[i] == kSlash && (i == 0 || s[i - 1] != kDot)) return i;
    return -1;
}

// Index of the last "/" before end that is not followed by "."; -1 when none.
int lastSlashNotBeforeDot(const QString& s, int end)
{
    // The size test keeps s[i + 1] inside the string.
    for (int i = end - 1; i >= 0; --i)
        if (s[i] == kSlash && (i + 1 >= s.size() || s[i + 1] != kDot)) return i;
    return -1;
}

// The window of `width` characters starting at the key's position, or a null string when the
// key is missing. The values of the information text are read from such windows.
QString windowAt(const QString& text, const QString& key, int width, int* keyPos = nullptr)
{
    // Only the first occurrence of the key is used.
    const int p = text.indexOf(key);
    if (keyPos) *keyPos = p;
    if (p < 0) return QString();
    return text.mid(p, width);
}

// From `start` in the window up to, not including, the first stop character (the whole window
// rest when there is none).
QString windowValue(const QString& window, int start, QChar stop)
{
    // Returns an empty, not null, string when the window is missing or too short.
    if (window.isNull() || start >= window.size()) return QString(QLatin1String(""));
    // The stop is searched from the window's start, not from start. A stop before start gives an
    // empty value.
    int end = window.indexOf(stop);
    if (end < 0) end = window.size();
    return end > start ? window.mid(start, end - start) : QString(QLatin1String(""));
}

bool isInteger(const QString& text, int* value)
{
    bool ok = false;
    // ok is false for empty text, non-numbers and values out of int range.
    const int v = text.toInt(&ok);
    // toInt accepts a leading sign; the old text test did too.
    if (ok && value) *value = v;
    return ok;
}

}  // namespace

// Each round turns the last folder name into "..". For example, "/a/bbbb/cccc/file.mp4" with limit
// 15 becomes "/a/bbbb/../file.mp4", then "/a/../file.mp4" (14 characters). If that is still too
// long, the result is cut to limit and ".." is added, so it can be limit + 2 long.
QString ShortenPath(const QString& path, int limit)
{
    QString s = path;
    // Every round removes at least one character or stops; the bound only guards odd inputs.
    for (int guard = 4 * int(s.size()) + 8; s.size() > limit && guard > 0; --guard) {
        const int dots = s.indexOf(QLatin1String("/.."));
        // Removes the previous round's "/.." so the folder before it can be collapsed next. A
        // "/.." at index 0 to 2 is kept.
        if (dots >= 3) s.remove(dots, 3);
        const int last = lastSlashNotAfterDot(s, int(s.size()) - 1);
        const int before = last > 0 ? lastSlashNotBeforeDot(s, last) : -1;
        if (last < 0 || before < 0) break;
        s.replace(before + 1, last - before - 1, QLatin1String(".."));
    }
    if (s.size() > limit) s = s.left(limit) + QLatin1String("..");
    return s;
}

QString ClipPathText(const QString& path, int limit)
{
    // cleanPath resolves real ".." segments first, so the "/../" that remain come from shortening
    // and become an ellipsis, as does a trailing "..".
    QString s = ShortenPath(QDir::cleanPath(path), limit);
    s.replace(QLatin1String("/../"), QStringLiteral("/\u2026/"));
    if (s.endsWith(QLatin1String(".."))) s = s.chopped(2) + QChar(0x2026);
    return s;
}

QString durationTextOf(const QString& infoText)
{
    int p = -1;
    const QString window = windowAt(infoText, QStringLiteral("Duration:"), 18, &p);
    if (p < 0) return QString(QLatin1String(""));
    // Skips the key and one space (10 characters) and takes 8, for example "01:02:03" from
    // "Duration: 01:02:03.45".
    return window.mid(10, 8);
}

bool isRejectedDuration(const QString& infoText)
{
    const int p = infoText.indexOf(QLatin1String("Duration:"));
    // A missing key is not rejected.
    return p >= 0 && infoText.mid(p + 10, 12) == QLatin1String("00:00:00.040");
}

QString sizeTextOf(const QString& infoText)
{
    const QString window = windowAt(infoText, QStringLiteral("File Size:"), 51);
    // Eleven characters skip "File Size:" and a space. The value runs to the carriage return and
    // is upper-cased.
    return windowValue(window, 11, kCR).toUpper();
}

QString codecOf(const QString& infoText, const QString& key)
{
    const QString window = windowAt(infoText, key, 51);
    // The value runs to the first comma, keeping its first word only. For example, "Video: h264
    // (High), yuv420p" gives "h264".
    const QString value = windowValue(window, int(key.size()), QLatin1Char(','));
    const int blank = value.indexOf(QLatin1Char(' '));
    return blank < 0 ? value : value.left(blank);
}

QString videoBitRateTextOf(const QString& infoText, int64_t videoBitRate)
{
    const QString window = windowAt(infoText, QStringLiteral("bitrate: "), 51);
    QString text;
    if (!window.isNull()) {
        const int cr = window.indexOf(kCR);
        // Drops the 5 characters before the carriage return. For example, "bitrate: 1500 kb/s\r"
        // gives "1500".
        const int end = (cr < 0 ? int(window.size()) : cr) - 5;
        if (end > 9) text = window.mid(9, end - 9);
    }
    // A stream rate between 1000 and 5,000,000 replaces the text, in thousands: 2500000 gives
    // "2500".
    if (videoBitRate > 1000 && videoBitRate < 5000000) text = QString::number(videoBitRate / 1000);
    text = text.trimmed();
    int kbps = 0;
    // Any non-integer or value outside 200–5000 becomes "1000".
    if (!isInteger(text, &kbps) || kbps < 200 || kbps > 5000) return QStringLiteral("1000");
    return text;
}

QString audioBitRateTextOf(int64_t audioBitRate)
{
    const QString text = DecimalText(double(audioBitRate) / 1000.0);
    // A text containing a minus sign (a negative rate) becomes "128".
    return text.contains(QLatin1Char('-')) ? QStringLiteral("128") : text;
}

QString frameRateTextOf(int num, int den)
{
    if (den == 0) return QStringLiteral("0");
    // For example, 30000/1001 gives 29970 thousandths, "29.970", then "29.97". 25/1 gives
    // "25.000", then "25".
    const double thousandths = std::nearbyint(double(num) / double(den) * 1000.0);
    QString text = QString::number(thousandths / 1000.0, 'f', 3);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(kDot)) text.chop(1);
    // Any non-digit left, such as a minus sign, becomes a dot.
    for (QChar& c : text)
        if (!c.isDigit()) c = kDot;
    return text;
}

ProbeTexts readProbeTexts(const QString& infoText, const TStreamRecords& streams)
{
    ProbeTexts t;
    t.recognised = !isRejectedDuration(infoText);
    t.DurationText = durationTextOf(infoText);
    t.SizeText = sizeTextOf(infoText);
    t.VideoCodec = codecOf(infoText, QStringLiteral("Video: "));
    t.AudioCodec = codecOf(infoText, QStringLiteral("Audio: "));
    t.VideoBitRateText = videoBitRateTextOf(infoText, streams.VideoBitRate);
    t.AudioBitRateText = audioBitRateTextOf(streams.AudioBitRate);
    t.FrameRateText = frameRateTextOf(streams.VideoFrameRateNum, streams.VideoFrameRateDen);
    return t;
}

void NameCollector::add(const QString& name, const QString& cause)
{
    // Every name is counted. The first nine are listed, each ending in a carriage return; the
    // tenth adds "......" once; later names are only counted.
    ++count_;
    if (count_ <= 9)
        text_ += (cause.isEmpty() ? name : name + QStringLiteral(" (") + cause + QLatin1Char(')')) + kCR;
    else if (count_ == 10)
        text_ += QLatin1String("......");
}

QString notRecognisedMessage(const NameCollector& names)
{
    if (names.count() == 1)
        return QStringLiteral("Quorvel does not recognizing file: ") + QLatin1Char('1') + names.text();
    return QStringLiteral("Quorvel does not recognizing files (") + QString::number(names.count()) +
           QStringLiteral("):") + names.text();
}

QString duplicateMessage(const NameCollector& names)
{
    if (names.count() == 1)
        return QStringLiteral("Below file has been added to list, please don't repeat the adding.") +
               names.text();
    return QStringLiteral(
               "Below files have been added to list, please don't repeat the adding. (") +
           QString::number(names.count()) + QStringLiteral("):") + names.text();
}

QStringList openDialogFilters()
{
    // Order matters: initialOpenDialogFilter indexes this list.
    return {
        QStringLiteral("AVI *.avi;*.avm;*.avs"),
        QStringLiteral("MPEG *.mpg;*.mpeg;*.m1v;*.mp2;*.DAT"),
        QStringLiteral("Windows Media *.wmv;*.wm;*.asf"),
        QStringLiteral("DVD *.vob"),
        QStringLiteral("MicroSoft TV *.dvr-ms"),
        QStringLiteral("RealMedia *.rm;*.rmvb"),
        QStringLiteral("Flash Video *.flv;*.swf"),
        QStringLiteral("QuickTime *.mov"),
        QStringLiteral("Other Video Files *.mp4;*.3gp;*.mkv;*.ogm;*.ts;*.tp;*.ifo;*.nsv;*.m2ts;*.mts"),
        QStringLiteral("All Supported Video Files  *.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.SWF;*.MKV;"
                       "*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;*.RM;*.RMVB;*.TS;*.TP;"
                       "*.IFO;*.NSV;*.M2TS;*.MTS"),
        QStringLiteral("All Files *.*"),
    };
}

// Zero-based index of the "All Supported Video Files" entry.
int initialOpenDialogFilter() { return 9; }

QString openDialogFilterText()
{
    // Each entry's description followed by its patterns, separated by "|", as the dialog's
    // filter property held them.
    QStringList parts;
    for (const QString& entry : openDialogFilters()) {
        const int star = entry.indexOf(QLatin1String("*."));
        // For example, "DVD *.vob" gives "DVD *.vob|*.vob".
        parts << entry << entry.mid(star);
    }
    return parts.join(QLatin1Char('|'));
}

bool extensionInFilterText(const QString& fileName)
{
    const QString name = fileName.mid(fileName.lastIndexOf(kSlash) + 1);
    const int dot = name.lastIndexOf(kDot);
    if (dot < 0) return false;
    // Tests whether the extension, dot included, occurs anywhere in the lower-cased filter text. A
    // name without a dot is false.
    return openDialogFilterText().toLower().contains(name.mid(dot).toLower());
}

}  // namespace qv
