// Pure text work of the media file list: shortening paths for display, reading the prober's
// information text into the record's texts, and the texts of the messages shown after adding.
#pragma once

#include "engine/EngineApi.h"

#include <QString>
#include <QStringList>

namespace qv {

// Replaces inner folders with ".." until the path fits limit characters, keeping the first
// folder and the file name; cuts and appends ".." when that is not enough.
QString ShortenPath(const QString& path, int limit);
// The output path of the clip line: resolved ("a/b/../c" is "a/c") and shortened as above, with
// "…" where folders or characters were left out, so that nothing reads as a parent folder.
QString ClipPathText(const QString& path, int limit);

// The fields of a list record that come from the information text and the stream records.
struct ProbeTexts {
    bool recognised = false;  // false: the duration text marks an unusable file
    QString DurationText;
    QString SizeText;
    QString VideoCodec;
    QString AudioCodec;
    QString VideoBitRateText;
    QString AudioBitRateText;
    QString FrameRateText;
};

ProbeTexts readProbeTexts(const QString& infoText, const TStreamRecords& streams);

// The pieces of readProbeTexts, each on its own for the information window and the tests.
QString durationTextOf(const QString& infoText);
bool isRejectedDuration(const QString& infoText);
QString sizeTextOf(const QString& infoText);
QString codecOf(const QString& infoText, const QString& key);  // key "Video: " or "Audio: "
QString videoBitRateTextOf(const QString& infoText, int64_t videoBitRate);
QString audioBitRateTextOf(int64_t audioBitRate);
QString frameRateTextOf(int num, int den);

// The names counted while adding, for the duplicate and not-recognised messages; a name's
// cause, when given, follows it in brackets.
class NameCollector {
public:
    void add(const QString& name, const QString& cause = QString());
    int count() const { return count_; }
    const QString& text() const { return text_; }

private:
    int count_ = 0;
    QString text_ = QStringLiteral("\r\r");
};

QString notRecognisedMessage(const NameCollector& names);
QString duplicateMessage(const NameCollector& names);

// The open dialog's filter entries, in order, and the entry it starts with.
QStringList openDialogFilters();
int initialOpenDialogFilter();  // index into openDialogFilters()
// The filter entries as one text, the way "Add Folder" tests extensions against it.
QString openDialogFilterText();
// Whether "Add Folder" probes a file of this name: its extension, with the dot, lower-cased,
// occurs somewhere in the filter text lower-cased.
bool extensionInFilterText(const QString& fileName);

}  // namespace qv
