/*
 * Builds the output-profile table once, in ProfileIndex order, and supplies the fixed item lists
 * that the output window's boxes offer. outputProfile is the only way to reach the table.
 * profileItems and profileKey derive the profile box's texts and a lower-case key from it. The
 * remaining functions return lists that are the same for every profile.
 */
#include "core/Profiles.h"

#include <array>

namespace qv {
namespace {

// Shared norm lists: most profiles offer Auto first, while the VCD and DVD entries offer only the
// two norms.
const QStringList kAutoPalNtsc{"Auto", "PAL", "NTSC"};
const QStringList kPalNtsc{"PAL", "NTSC"};

// Each entry's braces follow OutputProfile's field order: item text, video encoders, audio
// encoders, norms, normSelected, frame-size family and frameRateAutoOnly. Entries must stand in
// ProfileIndex order, because outputProfile, profileItems and profileIndexOf all treat an entry's
// position as its profile index.
std::array<OutputProfile, ProfileCount> makeProfiles()
{
    using S = ProfileSizes;
    return {{
        {"AVI  (*.avi) Audio Video Interleaved", {"Auto", "DivX", "XviD", "MPEG4", "H264"},
         {"Auto", "MP3"}, kAutoPalNtsc, 0, S::Standard, false},
        {"MPG (*.mpg) Moving Pictures Experts Group", {"Auto", "MPEG1VIDEO", "MPEG2VIDEO"},
         {"Auto"}, kAutoPalNtsc, 2, S::Standard, false},
        {"MP4  (*.mp4) Optimized for portable device", {"Auto", "MPEG4", "H264"},
         {"Auto", "AAC", "AC3", "MP3"}, kAutoPalNtsc, 0, S::Standard, false},
        {"WMV  (*.wmv) Windows media video", {"Auto", "WMV1", "WMV2", "WMV3"},
         {"Auto", "WMAV1", "WMAV2"}, kAutoPalNtsc, 0, S::Standard, false},
        {"MKV  (*.mkv) Matroska video", {"Auto", "H264", "AVC1"}, {"Auto", "AAC", "AC3"},
         kAutoPalNtsc, 0, S::Standard, false},
        {"MOV  (*.mov) Apple QuickTime format", {"Auto", "MPEG4", "H264"},
         {"Auto", "AAC", "AC3", "MP3"}, kAutoPalNtsc, 0, S::Standard, false},
        {"RM   (*.rm) RealMedia", {"Auto", "RV10", "RV20"}, {"Auto"}, kAutoPalNtsc, 0,
         S::Standard, false},
        {"3GP  (*.3gp) 3GPP file format", {"Auto", "H263"}, {"Auto"}, kAutoPalNtsc, 0,
         S::ThreeGpp, false},
        {"FLV  (*.flv) Flash Video", {"Auto", "FLV"}, {"Auto", "AAC", "MP3"}, kAutoPalNtsc, 0,
         S::Standard, false},
        {"SWF  (*.swf) ShockWave Flash", {"Auto", "FLV"}, {"Auto", "MP3"}, kAutoPalNtsc, 0,
         S::Standard, false},
        {"VCD  (*.mpg) Video compact disc", {"Auto"}, {"Auto"}, kPalNtsc, 1, S::AutoOnly, true},
        {"DVD  (*.vob) Video object", {"Auto"}, {"Auto"}, kPalNtsc, 1, S::AutoOnly, true},
    }};
}

}  // namespace

const OutputProfile& outputProfile(int index)
{
    // The table is built on the first call and kept to the end of the program. Initialisation of a
    // function-local static happens once even when first calls race, so returned references stay
    // valid.
    static const auto profiles = makeProfiles();
    // at() throws std::out_of_range for an index outside 0 to ProfileCount - 1. A negative index
    // becomes a huge size_t and fails the same way.
    return profiles.at(size_t(index));
}

QStringList profileItems()
{
    QStringList items;
    // Texts come in ProfileIndex order, so a text's position in this list is its profile index.
    for (int i = 0; i < ProfileCount; ++i) items << outputProfile(i).item;
    return items;
}

QString profileKey(const QString& item)
{
    // Only the text before the first blank counts. "VCD  (*.mpg) ..." gives ".vcd", not ".mpg",
    // and an item without a blank is used whole.
    const int blank = item.indexOf(QLatin1Char(' '));
    return QLatin1Char('.') + (blank < 0 ? item : item.left(blank)).toLower();
}

QStringList standardFrameSizes()
{
    return {"Keep Original", "128x96",    "160x120",   "176x144",   "320x200",   "320x240",
            "352x288",       "640x350",   "640x480",   "704x576",   "720x480",   "720x576",
            "800x600",       "852x480",   "1024x768",  "1280x720",  "1280x1024", "1366x768",
            "1600x1024",     "1600x1200", "1920x1080"};
}

QStringList threeGppFrameSizes() { return {"128x96", "176x144", "352x288", "704x576"}; }

// This is an index into threeGppFrameSizes.
int threeGppSelectedSize() { return 1; }

QStringList videoBitrates()
{
    return {"Smart Fit", "64",    "128",   "256",   "384",   "512",   "640",
            "768",       "900",   "1200",  "1500",  "2000",  "2500",  "3000",
            "4000",      "6000",  "8000",  "10000", "12000", "15000", "20000",
            "25000",     "30000", "35000", "40000", "45000", "50000"};
}

QStringList frameRates()
{
    return {"Keep Original", "10", "12", "15", "23.97", "25", "29.97", "30"};
}

QStringList aspectRatios() { return {"Auto", "4:3", "16:9", "37:20", "47:20"}; }

QStringList audioChannelChoices()
{
    return {"Keep Original", "Mono", "Stereo", "5.1 Channel Surround"};
}

QStringList audioBitrates()
{
    return {"Smart Fit", "16",  "32",  "64",  "80",  "96",  "128",
            "160",       "192", "256", "320", "360", "400", "480"};
}

QStringList sampleRates() { return {"Keep Original", "8000", "11025", "22050", "44100", "48000"}; }

QStringList volumes()
{
    return {"Keep Original", "255", "225", "200", "180", "150", "100", "50", "0"};
}

// These are the same three items as the profiles that offer Auto.
QStringList defaultNorms() { return kAutoPalNtsc; }

QStringList initialVideoEncoders() { return {"Auto", "DivX", "XviD", "H264", "MPEG4"}; }

QStringList initialAudioEncoders() { return {"Auto", "AAC", "AC3", "FLAC", "MP3"}; }

}  // namespace qv
