// One media file of the FileList: what probing told us about it, kept for the run, the preview,
// the editors and the information window.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>

namespace qv {

struct TList_item {
    uint8_t Selected = 0;        // 1 on the selected record only
    QImage Thumbnail;            // 100 x 80, 24 bits per pixel; null when none could be made
    QString DisplayName;         // FileName shortened to 45 characters
    QString FileName;            // full path as added; the identity of the record
    QString DurationText;        // "HH:MM:SS"
    QString SizeText;            // for example "12.34 MB"
    QString InputFormat;         // format forced at probe time: always empty
    QString FrameRateText;       // "25", "29.97", "23.976"
    QString VideoBitRateText;    // kb/s, a whole number from 200 to 5000
    QString AudioBitRateText;    // kb/s, "128" when the file has no audio
    int32_t AudioChannels = -1;  // -1: no audio stream
    float DisplayAspect = 0;     // 0 or less: unknown
    QString AudioCodec;          // codec short names, empty without such a stream
    QString VideoCodec;
    int32_t Width = 0;
    int32_t Height = 0;
    int64_t Duration = -1;  // microseconds, -1 unknown
    int64_t DamagedPackets = 0;  // packets the last conversion skipped as damaged
};

}  // namespace qv
