/*
 * Turns the prober's text report and stream records into twelve read-only texts, and shows them in
 * a "Video Info" dialog once a background probe answers. showFor starts a reading on the
 * ProbeRunner and keeps its ticket in reading_. informationRead drops any answer with another
 * ticket, builds an InfoBoxes through infoBoxesFor, and copies it into the line edits found by the
 * names in kBoxes. kBoxes and the texts array in showBoxes are walked by the same index, so their
 * orders must match.
 */
#include "output/InfoForm.h"

#include "core/OptionBuilder.h"
#include "platform/WindowPlacement.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace qv {
namespace {

// Pairs a line edit's object name with its caption; box() and showBoxes find the edit again by
// that name.
struct BoxCaption {
    const char* name;
    const char* caption;
};

// Gives the grid's row order and the index order that showBoxes pairs with the InfoBoxes fields,
// so a new box needs an entry here and in showBoxes.
const BoxCaption kBoxes[] = {
    {"Edit1", "File Name:"},   {"Edit2", "Duration:"},       {"Edit3", "Bit Rate:"},
    {"edit5", "File Size:"},   {"edit6", "Date:"},           {"edit7", "Video Codec:"},
    {"edit8", "Resolution:"},  {"edit9", "Frame Rate:"},     {"edit10", "Audio Codec:"},
    {"edit11", "Audio Bitrate:"}, {"edit12", "Sample Rate:"}, {"edit13", "Channels:"},
};

// Text up to the first space, or all of it when there is none; "h264 (High)" gives "h264".
QString firstWord(const QString& text)
{
    const int blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? text : text.left(blank);
}

QString unlessNegative(const QString& text)
{
    // Any minus sign, wherever it is, blanks the whole text, so "-1 Hz" becomes empty.
    return text.contains(QLatin1Char('-')) ? QString() : text;
}

}  // namespace

QString infoValue(const QString& infoText, const QString& key, int lookAhead)
{
    // Only the first occurrence counts, so a key that also appears earlier inside other text
    // matches there.
    const int p = infoText.indexOf(key);
    if (p < 0) return QString();
    // Near the end of the text the window is simply shorter than lookAhead.
    const QString window = infoText.mid(p + key.size(), lookAhead);
    int end = window.size();
    // Cuts at whichever of ',' or '\r' comes first; "Duration: 00:01:30.50, start" gives
    // "00:01:30.50". A lone '\n' does not stop the value.
    for (QChar stop : {QLatin1Char(','), QLatin1Char('\r')}) {
        const int at = window.indexOf(stop);
        if (at >= 0 && at < end) end = at;
    }
    return window.left(end);
}

QString infoDateText(const QDateTime& time)
{
    // An invalid time leaves the box empty rather than showing zeros.
    if (!time.isValid()) return QString();
    const QDate d = time.date();
    const QTime t = time.time();
    // Each field is zero-padded, the year to four digits and the rest to two, so a single-digit
    // month still takes two places.
    return QStringLiteral("%1-%2-%3,%4:%5:%6")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

QString damagedDataText(int64_t packets)
{
    // Zero or a negative count gives empty text.
    return packets > 0 ? QStringLiteral("damaged data skipped: %1 packets").arg(packets) : QString();
}

QString twoDecimalText(double value)
{
    // NaN or infinity gives empty text.
    if (!std::isfinite(value)) return QString();
    // Rounds to hundredths first: 29.97003 becomes 2997. Anything under 0.005 becomes 0 and gives
    // empty text.
    const double hundredths = std::nearbyint(value * 100.0);
    if (hundredths == 0) return QString();
    // The sign is dropped here and put back at the end, so stripping the leading "0." also works
    // for negative values.
    QString text = QString::number(std::fabs(hundredths) / 100.0, 'f', 2);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    if (text.startsWith(QLatin1String("0."))) text.remove(0, 1);
    // -0.5 comes out as "-.5".
    return hundredths < 0 ? QLatin1Char('-') + text : text;
}

InfoBoxes infoBoxesFor(const QString& infoText, const TStreamRecords& s, const QDateTime& created)
{
    InfoBoxes b;
    // The longer look-ahead keeps long paths whole, but a comma in the path still ends the value.
    const QString path = infoValue(infoText, QStringLiteral("File Name: "), 256);
    // Only '/' separates folders. With none, lastIndexOf gives -1, so mid(0) keeps the whole text.
    b.Edit1 = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    b.Edit2 = infoValue(infoText, QStringLiteral("Duration: "));
    b.Edit3 = infoValue(infoText, QStringLiteral("bitrate: "));
    // The stream's video bit rate replaces the report's bitrate only strictly between 1000 and
    // 5000000; 2500000 shows as "2500 kbps".
    if (s.VideoBitRate > 1000 && s.VideoBitRate < 5000000)
        b.Edit3 = QString::number(s.VideoBitRate / 1000) + QStringLiteral(" kbps");
    b.edit5 = infoValue(infoText, QStringLiteral("File Size: "));
    b.edit6 = infoDateText(created);
    b.edit7 = firstWord(infoValue(infoText, QStringLiteral("Video: ")));
    // Zero sizes are shown as they are, e.g. "0 X 0 pixels".
    b.edit8 = QString::number(s.VideoWidth) + QStringLiteral(" X ") + QString::number(s.VideoHeight) +
              QStringLiteral(" pixels");
    // A zero denominator gives 0 fps, which twoDecimalText turns into empty text, leaving just "
    // fps". 30000/1001 shows as "29.97 fps".
    const double fps = s.VideoFrameRateDen != 0 ? double(s.VideoFrameRateNum) / s.VideoFrameRateDen : 0.0;
    b.edit9 = twoDecimalText(fps) + QStringLiteral(" fps");
    b.edit10 = firstWord(infoValue(infoText, QStringLiteral("Audio: ")));
    const QString audioRate = DecimalText(double(s.AudioBitRate) / 1000.0);
    // Any minus sign in the formatted rate leaves the box empty instead of appending " kbps".
    b.edit11 = audioRate.contains(QLatin1Char('-')) ? QString() : audioRate + QStringLiteral(" kbps");
    // " Hz" is appended before unlessNegative checks, so a negative rate blanks the whole box.
    const QString sampleRate = QString::number(s.AudioSampleRate) + QStringLiteral(" Hz");
    b.edit12 = unlessNegative(sampleRate);
    b.edit13 = unlessNegative(QString::number(s.AudioChannels));
    return b;
}

QDateTime fileCreationTime(const QString& fileName)
{
    const QFileInfo info(fileName);
    // Not every file system keeps a birth time; when it is invalid, the last modification time is
    // used instead.
    QDateTime created = info.birthTime();
    if (!created.isValid()) created = info.lastModified();
    return created.toLocalTime();
}

// Builds one caption and read-only edit row per kBoxes entry; the ProbeRunner is parented to the
// dialog.
TINFO_form::TINFO_form(DecoderFactory decoders, QWidget* parent)
    : QDialog(parent), probes_(new ProbeRunner(std::move(decoders), this))
{
    setObjectName(QStringLiteral("TINFO_form"));
    setWindowTitle(QStringLiteral("Video Info"));
    auto* grid = new QGridLayout;
    int row = 0;
    for (const BoxCaption& c : kBoxes) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(c.name));
        edit->setReadOnly(true);
        edit->setMinimumWidth(260);
        grid->addWidget(new QLabel(QLatin1String(c.caption), this), row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
    }
    ok_BUTTON = new QPushButton(QStringLiteral("OK"), this);
    ok_BUTTON->setObjectName(QStringLiteral("ok_BUTTON"));
    ok_BUTTON->setDefault(true);
    connect(ok_BUTTON, &QPushButton::clicked, this, &QDialog::accept);
    damagedLabel_ = new QLabel(this);
    damagedLabel_->setObjectName(QStringLiteral("DamagedLabel"));
    damagedLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stays hidden until setDamagedPackets gets a positive count.
    damagedLabel_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(damagedLabel_);
    layout->addWidget(ok_BUTTON, 0, Qt::AlignRight);
    // A fixed-size layout lets adjustSize in informationRead fit the dialog to the filled texts.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setWindowModality(Qt::ApplicationModal);
    // Probe answers come back through informationRead, which matches them by ticket.
    connect(probes_, &ProbeRunner::probed, this, &TINFO_form::informationRead);
}

void TINFO_form::setDamagedPackets(int64_t packets)
{
    damagedLabel_->setText(damagedDataText(packets));
    damagedLabel_->setVisible(packets > 0);
}

QLineEdit* TINFO_form::box(const char* name) const
{
    // findChild searches all descendants and returns nullptr for an unknown name. showBoxes relies
    // on every kBoxes name existing.
    return findChild<QLineEdit*>(QLatin1String(name));
}

void TINFO_form::showBoxes(const InfoBoxes& b)
{
    const QString* texts[] = {&b.Edit1, &b.Edit2, &b.Edit3, &b.edit5, &b.edit6, &b.edit7,
                              &b.edit8, &b.edit9, &b.edit10, &b.edit11, &b.edit12, &b.edit13};
    for (size_t i = 0; i < std::size(kBoxes); ++i) {
        QLineEdit* edit = box(kBoxes[i].name);
        edit->setText(*texts[i]);
        // Puts the cursor at the start, so a long text shows its beginning rather than its end.
        edit->setCursorPosition(0);
    }
}

void TINFO_form::showFor(const QString& fileName)
{
    // A request made while a reading is under way or the window is open is dropped, and
    // readingFinished is not emitted for it.
    if (reading() || isVisible()) return;
    readingFile_ = fileName;
    // The returned ticket is nonzero while the reading runs; reading() tests exactly that.
    reading_ = probes_->start(fileName, &readFileInformation);
}

void TINFO_form::informationRead(quint64 ticket, const ProbeResult& result)
{
    // Answers to an earlier or unknown ticket are ignored.
    if (ticket != reading_) return;
    reading_ = 0;
    // Only the Added outcome fills and shows the window; any other outcome still ends the reading
    // and reports false.
    const bool read = result.outcome == ProbeOutcome::Added;
    if (read) {
        showBoxes(infoBoxesFor(result.infoText, result.streams, fileCreationTime(readingFile_)));
        // The size is settled before centring, so the centring uses the final size.
        adjustSize();
        centreOverParent(this);
        show();
    }
    emit readingFinished(read);
}

}  // namespace qv
