// The media information window TINFO_form ("Video Info"): what the prober says about the
// selected file, read on the probe pool before the window shows.
#pragma once

#include "core/FileListProbe.h"
#include "engine/EngineApi.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

// The twelve boxes' texts.
struct InfoBoxes {
    QString Edit1;   // file name without folder
    QString Edit2;   // duration
    QString Edit3;   // bit rate
    QString edit5;   // file size
    QString edit6;   // creation time
    QString edit7;   // video codec
    QString edit8;   // resolution
    QString edit9;   // frame rate
    QString edit10;  // audio codec
    QString edit11;  // audio bit rate
    QString edit12;  // sample rate
    QString edit13;  // channels
};

// The text after key up to the next "," or carriage return, looking at most lookAhead
// characters ahead; empty when the key is missing.
QString infoValue(const QString& infoText, const QString& key, int lookAhead = 51);
// "yyyy-mm-dd,hh:mm:ss".
QString infoDateText(const QDateTime& time);
// "damaged data skipped: N packets"; empty when none were.
QString damagedDataText(int64_t packets);
// At most two decimals, no trailing zeros, no leading zero ("#.##").
QString twoDecimalText(double value);

InfoBoxes infoBoxesFor(const QString& infoText, const TStreamRecords& streams,
                       const QDateTime& created);

// The time the file system gives as the file's creation; the last change where it keeps none.
QDateTime fileCreationTime(const QString& fileName);

class TINFO_form : public QDialog {
    Q_OBJECT
public:
    // Each reading opens the file with a decoder of its own from decoders.
    explicit TINFO_form(DecoderFactory decoders = {}, QWidget* parent = nullptr);

    // Packets of the file its last conversion skipped as damaged: told under the boxes when any.
    void setDamagedPackets(int64_t packets);

    // Reads fileName on the probe pool; when its information arrives, fills the boxes and shows
    // the window, modal and centred over its parent. Nothing shows when the file cannot be
    // read (or gives no answer within the probe time limit). Ignored while a reading is under
    // way or the window is open.
    void showFor(const QString& fileName);
    bool reading() const { return reading_ != 0; }
    void setProbeTimeout(int ms) { probes_->setTimeout(ms); }

    QLineEdit* box(const char* name) const;

signals:
    void readingFinished(bool shown);

private:
    void informationRead(quint64 ticket, const ProbeResult& result);
    void showBoxes(const InfoBoxes& boxes);

    ProbeRunner* probes_;
    quint64 reading_ = 0;  // the ticket of the reading under way
    QString readingFile_;
    QPushButton* ok_BUTTON = nullptr;
    QLabel* damagedLabel_ = nullptr;
};

}  // namespace qv
