/*
 * Turns one list record and the output settings into the encoder's option text and the output file
 * name. OptionTextBuilder holds all the working values of a single call. build runs its steps in a
 * fixed order; each step reads the codec, channel, rate, size and aspect fields that earlier steps
 * left. Options go into options_, each led by a space, and filters into filters_, joined by
 * commas. The free functions below supply the number texts, pad filter, file names and
 * encoder-accepted sizes that the steps use.
 */
#include "core/OptionBuilder.h"

#include "core/Profiles.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qv {
namespace {

// Only integers are read: "127.178" or an empty text gives fallback.
int wholeNumber(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// The list's audio rate is a decimal text such as "127.178": real streams rarely have a whole
// number of kb/s, and reading only whole numbers would drop the chosen audio codec, channels and
// sample rate for them. Rounded to whole kb/s; -1 when the text is not a number.
int sourceAudioKbps(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // The test !(value >= 0) also turns NaN away. Example: "127.178" gives 127, while a negative
    // or non-number text gives -1.
    if (!ok || !(value >= 0) || value > 1e9) return -1;
    return int(std::nearbyint(value));
}

double realNumber(const QString& text, double fallback)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : fallback;
}

QString cutBefore(const QString& text, QChar c)
{
    const int at = text.indexOf(c);
    return at < 0 ? text : text.left(at);
}

// In the default rounding mode halves go to even: 2.5 gives 2 and 3.5 gives 4. half and even both
// move toward zero, so even(7) is 6 and even(-3) is -2.
int roundHalfEven(double x) { return int(std::nearbyint(x)); }
int half(int x) { return x / 2; }
int even(int x) { return x - x % 2; }

// Position of the extension's dot in path, or -1 when its last part has none.
int extensionDot(const QString& path)
{
    // Only '/' separates folders here. "v.1/clip" has no extension, "clip.MP4" has its dot at 4,
    // and ".x" has its dot at 0.
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > path.lastIndexOf(QLatin1Char('/')) ? dot : -1;
}

QString withoutExtension(const QString& path)
{
    const int dot = extensionDot(path);
    return dot < 0 ? path : path.left(dot);
}

QString lowerExtension(const QString& path)
{
    const int dot = extensionDot(path);
    // The extension includes its dot: "A.MP4" gives ".mp4".
    return dot < 0 ? QString() : path.mid(dot).toLower();
}

// A path without '/' is returned whole.
QString fileNameOnly(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// The match is exact and case-sensitive.
bool isOneOf(const QString& text, std::initializer_list<const char*> items)
{
    for (const char* item : items)
        if (text == QLatin1String(item)) return true;
    return false;
}

// Frame sizes the H.263 encoder accepts.
constexpr std::array<FrameSize, 5> kH263Sizes{
    {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}}};

// The largest picture area, in pixels, that RealVideo output may have: 589824.
constexpr double kRealMediaMaxArea = 1024.0 * 576.0;

// Distance is the sum of the width and height differences, and ties keep the earlier, smaller
// size. Example: 320x240 is 240 from 176x144 and 80 from 352x288, so 352x288 wins.
FrameSize nearestListedSize(FrameSize size)
{
    FrameSize best = kH263Sizes.front();
    int bestDistance = -1;
    for (const FrameSize& candidate : kH263Sizes) {
        const int distance = std::abs(candidate.width - size.width) +
                             std::abs(candidate.height - size.height);
        if (bestDistance < 0 || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

// Encoders of 4:2:0 pictures that refuse odd widths or heights.
bool takesEvenSizesOnly(const QString& encoder)
{
    return isOneOf(encoder, {"libx264", "h264", "libxvid", "xvid", "wmv1", "wmv2"});
}

// Examples: 100 by 16 gives 96, and 40 by 16 gives 32, because 2.5 rounds to 2. 5 by 16 gives 16,
// since the result is never below step.
int nearestMultiple(int value, int step)
{
    const int multiple = roundHalfEven(double(value) / step) * step;
    return multiple < step ? step : multiple;
}

// The working values of one BuildOutputOptions call, with its steps in order.
class OptionTextBuilder {
public:
    // key_ is compared throughout with extension texts such as ".mp4". Comparing it with
    // sourceExtension_ tells whether the output keeps the source's own container.
    OptionTextBuilder(const OutputSettings& settings, const TList_item& source,
                      const BuildEnvironment& environment)
        : s_(settings), src_(source), env_(environment),
          key_(profileKey(settings.profileItem)),
          sourceExtension_(lowerExtension(source.FileName))
    {
    }

    // The order of steps matters. The copy checks run after the settings they depend on. A source
    // without audio has its audio fields cleared only after the profile rules have set them.
    // scaleIfAsked must come before the -aspect and scale options, because it sets aspect_ and
    // size_ and puts the pad filter ahead of the scale.
    TOutputOptions build()
    {
        guessDefaults();
        chooseChannels();
        chooseAudioCodec();
        considerAudioCopy();
        if (s_.sampleRate.index > 0) sampleRate_ = s_.sampleRate.text;
        addVolume();
        readChosenSize();
        chooseFrameRate();
        if (s_.aspectRatio.index > 0) aspect_ = s_.aspectRatio.text;
        addVideoBitrate();
        addAudioBitrate();
        // Frames that pass through layers or effects are decoded and encoded again, so this also
        // rules out copying the video in considerVideoCopy.
        hook_ = env_.layersEnabled || env_.effectsSet;
        if (s_.videoEncoder.index > 0) defaultVideo_ = videoCodec_ = s_.videoEncoder.text.toLower();
        considerVideoCopy();
        applyProfileRules();
        // A source audio rate that is not a number is taken as no audio, so no codec, channel or
        // rate option is written for it.
        if (audioBitrate_ == -1) audioCodec_ = channels_ = sampleRate_ = QString();
        keepThreeGppWritable();
        addAudioFormat();
        addAudioCodec();
        addVideoCodec();
        const QString suffix = fileSuffix();
        scaleIfAsked();
        if (!aspect_.isEmpty()) addOption(QStringLiteral("-aspect ") + aspect_);
        if (!size_.isEmpty()) addScaleFilter();
        const QString outputName = OutputFileName(s_, src_, suffix, env_);
        if (!filters_.isEmpty()) addOption(QStringLiteral("-vf \"") + filters_ + QLatin1Char('"'));
        // libx264 gets one thread per processor when there is more than one.
        if (videoCodec_ == QLatin1String("libx264") && env_.processorCount > 1)
            addOption(QStringLiteral("-threads ") + QString::number(env_.processorCount));
        if (!s_.subtitles) addOption(QStringLiteral("-sn"));

        TOutputOptions result;
        result.FileName = outputName.toStdString();
        result.Options = options_.toStdString();
        result.VideoInputHook = hook_;
        result.VideoHookBitsPixel = 32;
        return result;
    }

private:
    // Each option starts with a space, so the whole text does too.
    void addOption(const QString& option) { options_ += QLatin1Char(' ') + option; }
    void addFilter(const QString& filter)
    {
        filters_ = filters_.isEmpty() ? filter : filters_ + QLatin1Char(',') + filter;
    }

    // Without anyone to ask, nothing is found.
    QString guess(const QString& fileName, const char* mediaType) const
    {
        if (!env_.encoders) return QString();
        return QString::fromStdString(
            env_.encoders->GuessDefaultEncoder(fileName.toStdString(), mediaType));
    }

    QString aacEncoderName() const
    {
        return env_.encoders ? QString::fromStdString(env_.encoders->AacEncoderName())
                             : QStringLiteral("aac");
    }

    bool is(const QString& key) const { return key_ == key; }

    // The key is passed as the file name, so the guesses are the container's default encoders.
    // containerAudio_ keeps the container's own audio default after a chosen encoder overwrites
    // defaultAudio_.
    void guessDefaults()
    {
        defaultVideo_ = guess(key_, "video");
        defaultAudio_ = guess(key_, "audio");
        containerAudio_ = defaultAudio_;
    }

    void chooseChannels()
    {
        // A mono or unknown source counts as stereo.
        const int sourceChannels = src_.AudioChannels < 2 ? 2 : src_.AudioChannels;
        QString candidate = s_.audioEncoder.text == QLatin1String("Auto") ? defaultAudio_
                                                                          : s_.audioEncoder.text;
        candidate = candidate.toLower();
        // Any name containing ac3 or aac counts as that codec; only these two are given 6
        // channels.
        if (candidate.contains(QLatin1String("ac3"))) candidate = QStringLiteral("ac3");
        if (candidate.contains(QLatin1String("aac"))) candidate = QStringLiteral("aac");
        const bool surround = isOneOf(candidate, {"ac3", "aac"});
        const QString surroundOrStereo = surround ? QStringLiteral("6") : QStringLiteral("2");
        // Example: a 6-channel source with the automatic item gets 2 channels with an mp3 encoder
        // and 6 with aac. Item 1 forces mono, item 2 stereo, and item 3 gives 6 for ac3 or aac and
        // 2 otherwise.
        switch (s_.audioChannels.index) {
        case 0:
            channels_ = sourceChannels > 2 ? surroundOrStereo : QString::number(sourceChannels);
            break;
        case 1: channels_ = QStringLiteral("1"); break;
        case 2: channels_ = QStringLiteral("2"); break;
        case 3: channels_ = surroundOrStereo; break;
        default: break;
        }
        // Six channels need an encoder that writes them, so the candidate becomes the audio codec.
        if (channels_ == QLatin1String("6")) audioCodec_ = candidate;
    }

    void chooseAudioCodec()
    {
        // A chosen encoder, or for .mkv the automatic ac3, replaces whatever chooseChannels
        // picked.
        if (s_.audioEncoder.index > 0) {
            defaultAudio_ = audioCodec_ = s_.audioEncoder.text.toLower();
        } else if (is(".mkv")) {
            defaultAudio_ = audioCodec_ = QStringLiteral("ac3");
        }
    }

    // Copying is only right when nothing asks for the audio to change, the volume included:
    // a copied track would ignore a chosen volume (or "0", no audio at all).
    void considerAudioCopy()
    {
        if (s_.audioBitrate.index != 0 || s_.audioChannels.index != 0 ||
            s_.sampleRate.index != 0 || s_.volume.index != 0)
            return;
        const QString codec = cutBefore(src_.AudioCodec.toLower(), QLatin1Char('('));
        // An ac3 source going into .mp4 with no codec chosen yet makes ac3 the default, so the
        // check below copies it.
        if (codec == QLatin1String("ac3") && audioCodec_.isEmpty() && is(".mp4"))
            defaultAudio_ = QStringLiteral("ac3");
        // An empty default (nothing found) never derives a copy.
        if (!defaultAudio_.isEmpty() && !codec.isEmpty() &&
            (codec == defaultAudio_ || guess(QStringLiteral("aaa.") + codec, "audio") == defaultAudio_))
            audioCodec_ = QStringLiteral("copy");
        // A source already in the output's container, with the automatic encoder, is always
        // copied.
        if (sourceExtension_ == key_ && s_.audioEncoder.index == 0)
            audioCodec_ = QStringLiteral("copy");
    }

    void addVolume()
    {
        if (audioCodec_ == QLatin1String("copy")) return;
        // Volume item 8 drops the audio; items 1 to 7 pass their text to -vol.
        if (s_.volume.index == 8)
            addOption(QStringLiteral("-an"));
        else if (s_.volume.index >= 1 && s_.volume.index <= 7)
            addOption(QStringLiteral("-vol ") + s_.volume.text);
    }

    // The 3GP size list has no automatic item: its first size is a choice like the others.
    bool sizeChosen() const
    {
        return s_.frameSize.index > 0 ||
               (is(".3gp") && s_.frameSize.index == 0 && s_.frameSize.text.contains('x'));
    }

    void readChosenSize()
    {
        if (!sizeChosen()) return;
        // "320x240 (QVGA)" is cut at its first blank after the start, leaving "320x240" with width
        // 320 and height 240. A text without 'x' still sets size_ but leaves both numbers at 0.
        QString text = s_.frameSize.text;
        const int blank = text.indexOf(QLatin1Char(' '), 1);
        if (blank > 0) text = text.left(blank);
        size_ = text;
        const int x = text.indexOf(QLatin1Char('x'));
        if (x < 0) return;
        width_ = wholeNumber(text.left(x), 0);
        height_ = wholeNumber(text.mid(x + 1), 0);
    }

    void chooseFrameRate()
    {
        const bool chosen = s_.frameRate.index > 0;
        if (chosen) {
            frameRate_ = s_.frameRate.text;
        } else {
            // In automatic mode, a source rate below 12, at 30 or above, or not a number becomes
            // 23.976.
            const double r = realNumber(src_.FrameRateText, 0);
            frameRate_ = (r < 12 || r >= 30) ? DecimalText(23.976) : src_.FrameRateText;
        }
        // MPEG output stays within 23.97 to 29.97, and an unreadable rate counts as 30, giving
        // 29.97. The source text is read again here, so the 23.976 fallback does not apply.
        if (is(".mpg")) {
            const QString& text = chosen ? frameRate_ : src_.FrameRateText;
            const double v = realNumber(text, 30);
            frameRate_ = v > 29.97 ? QStringLiteral("29.97")
                         : v < 23.97 ? QStringLiteral("23.97")
                                     : text;
        }
        // Disc targets get no -r option.
        if (is(".vcd") || is(".dvd")) frameRate_.clear();
    }

    void addVideoBitrate()
    {
        // b is the source rate in whole kb/s, or 1000 when the text is not a whole number. bt
        // keeps a numeric text exactly as written.
        const int b = wholeNumber(src_.VideoBitRateText, 1000);
        // The record's text is always a number; anything else would make a broken option.
        bool numeric = false;
        src_.VideoBitRateText.trimmed().toDouble(&numeric);
        const QString bt = numeric ? src_.VideoBitRateText.trimmed() : QString::number(b);
        const QString& encoder = s_.videoEncoder.text;
        const bool h264Like = s_.videoEncoder.index == 0 || isOneOf(encoder, {"H264", "AVC1"});
        const bool halves = isOneOf(encoder, {"H264", "AVC1"}) || is(".mkv") ||
                            ((is(".mp4") || is(".mov")) && s_.videoEncoder.index == 0);
        const QString sourceCodec = src_.VideoCodec.toLower();
        auto kbps = [](const QString& value) { return QStringLiteral("-b:v ") + value + 'k'; };

        // Examples: an H.264 source at 1500 into .avi with the automatic encoder gives -b:v 3000k.
        // Another source at 4000 into .mkv gives 2000k. An .rmvb at 500 gives 2000k, or 1000k
        // where halves holds.
        if (s_.vbr) {
            addOption(QStringLiteral("-qscale 6 "));
        } else if (s_.videoBitrate.index > 0) {
            addOption(kbps(s_.videoBitrate.text));
        } else if (sourceCodec.contains(QLatin1String("h264")) ||
                   sourceCodec.contains(QLatin1String("avc"))) {
            const bool keep = (h264Like && !is(".mpg") && !is(".wmv") && !is(".avi")) ||
                              (is(".avi") && encoder == QLatin1String("H264"));
            addOption(kbps(keep ? bt : QString::number(2 * b)));
        } else if (isOneOf(sourceExtension_, {".rmvb", ".rm"})) {
            addOption(kbps(QString::number((halves ? 2 : 4) * b)));
        } else {
            addOption(kbps(halves ? QString::number(b / 2) : bt));
        }
    }

    void addAudioBitrate()
    {
        // The value is also kept for later steps, where -1 means no audio.
        audioBitrate_ = sourceAudioKbps(src_.AudioBitRateText);
        if (audioBitrate_ == -1) return;
        const bool chosen = s_.audioBitrate.index > 0;
        const int v = wholeNumber(s_.audioBitrate.text, 0);
        auto kbps = [](int value) { return QStringLiteral("-b:a %1k").arg(value); };
        auto clamp = [](int value, int low, int high) {
            return value < low ? low : value > high ? high : value;
        };
        // Examples: .mpg takes a chosen rate within 128 to 192, else 128. Other containers on the
        // automatic item keep the source text when it rounds into 64 to 256, so "127.178" gives
        // -b:a 127.178k and 300 gives 256k.
        if (is(".mpg")) {
            addOption(kbps(chosen ? clamp(v, 128, 192) : 128));
        } else if (is(".mkv")) {
            addOption(kbps(chosen ? clamp(v, 128, 256) : 256));
        } else if (is(".3gp") || is(".vcd") || is(".dvd")) {
            // .3gp sets its own audio rate in applyProfileRules, and disc targets write none here.
            return;
        } else if (chosen) {
            addOption(kbps(clamp(v, 64, 256)));
        } else {
            const int a = audioBitrate_;
            const QString text = a > 256 ? QStringLiteral("256")
                                 : a < 64 ? QStringLiteral("64")
                                          : src_.AudioBitRateText.trimmed();
            addOption(QStringLiteral("-b:a ") + text + 'k');
        }
    }

    void considerVideoCopy()
    {
        // Copying the video is only possible when frames skip the hook and neither the bitrate nor
        // the frame rate is chosen.
        if (hook_ || s_.videoBitrate.index != 0 || s_.frameRate.index != 0) return;
        // Same size means the chosen size equals the source's, or no size was read.
        const bool sameSize = (width_ == src_.Width && height_ == src_.Height) ||
                              (width_ == 0 && height_ == 0);
        if (!sameSize) return;
        const QString codec = cutBefore(src_.VideoCodec.toLower(), QLatin1Char('('));
        if (!defaultVideo_.isEmpty() && !codec.isEmpty() &&
            (codec == defaultVideo_ || guess(QStringLiteral("aaa.") + codec, "video") == defaultVideo_))
            videoCodec_ = QStringLiteral("copy");
        if (sourceExtension_ == key_ && s_.videoEncoder.index == 0)
            videoCodec_ = QStringLiteral("copy");
    }

    void applyProfileRules()
    {
        const QString aacName = aacEncoderName();
        const bool copyAudio = audioCodec_ == QLatin1String("copy");
        if (is(".flv") || is(".swf")) {
            // Only 11025, 22050 or 44100 are kept; anything else, including the automatic empty
            // text, becomes 44100.
            if (!isOneOf(sampleRate_, {"11025", "22050", "44100"}))
                sampleRate_ = QStringLiteral("44100");
        } else if (is(".mp4")) {
            if (!copyAudio) audioCodec_ = aacName;
        } else if (is(".mov")) {
            if (s_.audioEncoder.index == 0 && !copyAudio) audioCodec_ = aacName;
        } else if (is(".wmv")) {
            if (videoCodec_.isEmpty()) videoCodec_ = QStringLiteral("wmv2");
            if (audioCodec_.isEmpty()) audioCodec_ = QStringLiteral("wmav2");
        } else if (is(".mkv")) {
            // .mkv always writes libx264, even when a copy was decided earlier.
            videoCodec_ = QStringLiteral("libx264");
        } else if (is(".3gp")) {
            // .3gp audio is always mono, at 8000 Hz and 12.2 kb/s.
            channels_ = QStringLiteral("1");
            sampleRate_ = QStringLiteral("8000");
            addOption(QStringLiteral("-b:a 12.2k"));
        } else if (is(".vcd") || is(".dvd")) {
            applyDiscTarget(is(".vcd") ? QStringLiteral("vcd") : QStringLiteral("dvd"));
            keepDiscAudio();
        }
    }

    void note(const QString& text) const
    {
        if (env_.note) env_.note(text);
    }

    // A disc player takes only its format's audio: VCD 44100 Hz stereo MP2 (at the target's
    // 224 kb/s), DVD 48000 Hz. Other boxes' values would make a file the format forbids, or
    // none at all (MP2 refuses 224 kb/s at 11025 Hz).
    void keepDiscAudio()
    {
        if (audioBitrate_ == -1) return;  // no audio track
        const bool vcd = is(".vcd");
        const QString rate = vcd ? QStringLiteral("44100") : QStringLiteral("48000");
        // Only a chosen rate that differs is noted. Example: a chosen 22050 for DVD notes "DVD
        // audio is written at 48000 Hz, not 22050 Hz."
        if (!sampleRate_.isEmpty() && sampleRate_ != rate)
            note(QStringLiteral("%1 audio is written at %2 Hz, not %3 Hz.")
                     .arg(vcd ? "VCD" : "DVD", rate, sampleRate_));
        sampleRate_ = rate;
        if (vcd) {
            if (channels_ != QLatin1String("2"))
                note(QStringLiteral("VCD audio is written in stereo, not with %1 channel(s).")
                         .arg(channels_.isEmpty() ? QStringLiteral("the source's") : channels_));
            channels_ = QStringLiteral("2");
        }
    }

    // Without the container's own audio encoder in this build (AMR-NB), AAC, which 3GPP
    // allows, keeps the file writable.
    void keepThreeGppWritable()
    {
        // An empty containerAudio_ means no default audio encoder was found for the container.
        if (is(".3gp") && audioCodec_.isEmpty() && containerAudio_.isEmpty())
            audioCodec_ = aacEncoderName();
    }

    void applyDiscTarget(const QString& disc)
    {
        // target_ keeps fitSizeToEncoder from refitting the disc size. Clearing size_ leaves only
        // scaleIfAsked able to bring back a scale filter.
        target_ = forcedSize_ = true;
        const bool vcd = disc == QLatin1String("vcd");
        // Norm item 0 is PAL. VCD is 352x288 (PAL) or 352x240 (NTSC); DVD is 720x576 or 720x480.
        const bool pal = s_.norm.index == 0;
        width_ = vcd ? 352 : 720;
        height_ = pal ? (vcd ? 288 : 576) : (vcd ? 240 : 480);
        size_.clear();
        addOption(QStringLiteral("-target ") + (pal ? "pal-" : "ntsc-") + disc);
        if (!aspect_.isEmpty()) return;
        // Without a chosen aspect, the source's display aspect is passed on, or else its pixel
        // ratio: 1280x720 gives -aspect 1.77777777777778.
        double ratio = src_.DisplayAspect;
        if (!(ratio > 0) && src_.Width > 0 && src_.Height > 0)
            ratio = double(src_.Width) / src_.Height;
        if (ratio > 0) addOption(QStringLiteral("-aspect ") + DecimalText(ratio));
    }

    void addScaleFilter()
    {
        QString scale = size_;
        const int x = scale.indexOf(QLatin1Char('x'));
        // Only the first 'x' becomes ':', so "352x288" gives scale=352:288.
        if (x >= 0) scale[x] = QLatin1Char(':');
        addFilter(QStringLiteral("scale=") + scale);
    }

    void addAudioFormat()
    {
        if (!channels_.isEmpty()) addOption(QStringLiteral("-ac ") + channels_);
        if (!sampleRate_.isEmpty()) addOption(QStringLiteral("-ar ") + sampleRate_);
        // The frame rate option is written here too, after the audio format.
        if (!frameRate_.isEmpty()) addOption(QStringLiteral("-r ") + frameRate_);
    }

    void addAudioCodec()
    {
        // mp3 is written by libmp3lame, and the aac encoder also gets -astrict experimental.
        if (audioCodec_ == QLatin1String("mp3")) audioCodec_ = QStringLiteral("libmp3lame");
        if (audioCodec_.isEmpty()) return;
        addOption(QStringLiteral("-c:a ") + audioCodec_);
        if (audioCodec_ == QLatin1String("aac")) addOption(QStringLiteral("-astrict experimental"));
    }

    void addVideoCodec()
    {
        if (videoCodec_ == QLatin1String("xvid")) videoCodec_ = QStringLiteral("libxvid");
        if (isOneOf(videoCodec_, {"x264", "h264"})) videoCodec_ = QStringLiteral("libx264");
        // divx is written as tagged mpeg4. Clearing the codec keeps a second -c:v from following,
        // and divx_ keeps videoEncoderInUse correct. Without a frame rate it gets 15000/1001.
        if (videoCodec_ == QLatin1String("divx")) {
            videoCodec_.clear();
            divx_ = true;
            addOption(QStringLiteral("-c:v mpeg4 -tag:v DIVX -vstrict unofficial"));
            if (frameRate_.isEmpty()) addOption(QStringLiteral("-r 15000/1001"));
        }
        if (!videoCodec_.isEmpty()) addOption(QStringLiteral("-c:v ") + videoCodec_);
    }

    QString fileSuffix() const
    {
        // Disc outputs carry the norm and disc in the name: norm "PAL" with key ".dvd" gives
        // "_pal_dvd.mpg".
        if (!is(".vcd") && !is(".dvd")) return key_;
        return QLatin1Char('_') + s_.norm.text.toLower() + QLatin1Char('_') + key_.mid(1) +
               QStringLiteral(".mpg");
    }

    // The encoder that will write the video: the chosen one, else the container's default.
    QString videoEncoderInUse() const
    {
        if (divx_) return QStringLiteral("mpeg4");
        return videoCodec_.isEmpty() ? defaultVideo_ : videoCodec_;
    }

    // Some encoders take only certain sizes (H.263 its five standard sizes, RealVideo
    // multiples of 16 or 4 within what a RealMedia packet holds); a size they cannot take is
    // scaled, with bars, to the nearest one they can.
    bool fitSizeToEncoder()
    {
        // Disc targets have a fixed size, and a copied stream cannot be resized.
        if (target_ || videoCodec_ == QLatin1String("copy")) return false;
        const FrameSize wanted = (width_ > 0 && height_ > 0) ? FrameSize{width_, height_}
                                                             : FrameSize{src_.Width, src_.Height};
        if (wanted.width <= 0 || wanted.height <= 0) return false;
        const FrameSize accepted = AcceptedFrameSize(videoEncoderInUse(), wanted);
        if (accepted == wanted) return false;
        // Example: h263 asked for 320x240 notes the change and writes 352x288.
        note(QStringLiteral("%1 takes no %2x%3 picture: written at %4x%5.")
                 .arg(videoEncoderInUse())
                 .arg(wanted.width)
                 .arg(wanted.height)
                 .arg(accepted.width)
                 .arg(accepted.height));
        width_ = accepted.width;
        height_ = accepted.height;
        return true;
    }

    void scaleIfAsked()
    {
        const bool refitted = fitSizeToEncoder();
        const bool forced = forcedSize_ && !options_.contains(QLatin1String("target"));
        if (!sizeChosen() && !forced && !refitted) return;
        if (width_ <= 0 || height_ <= 0) return;
        const int sw = src_.Width;
        const int sh = src_.Height;
        const double target = double(width_) / height_;
        aspect_ = DecimalText(target);
        if (sw > 0 && sh > 0) {
            const double r = double(sw) / sh;
            // Example: a 640x480 source aimed at 352x288. 352 / 1.333 rounds to 264, which is not
            // above 288, so the bars go top and bottom. 640 / 1.2222 rounds to 524, half of the 44
            // extra is 22, and the filter is pad=640:524:0:22:black, placed before scale=352:288.
            const bool sideBars = sw > sh ? roundHalfEven(width_ / r) > height_
                                          : !(roundHalfEven(height_ * r) > width_);
            QString pad;
            if (sideBars) {
                const int p = even(half(roundHalfEven(target * sh) - sw));
                pad = PadFilter(sw, sh, 0, 0, p, p);
            } else {
                const int p = even(half(roundHalfEven(sw / target) - sh));
                pad = PadFilter(sw, sh, p, p, 0, 0);
            }
            if (!pad.isEmpty()) addFilter(pad);
        }
        // size_ is rebuilt from the fitted numbers so that the scale filter uses them.
        size_ = QStringLiteral("%1x%2").arg(width_).arg(height_);
    }

    // These are references to the caller's arguments, so the builder lives only for one
    // BuildOutputOptions call.
    const OutputSettings& s_;
    const TList_item& src_;
    const BuildEnvironment& env_;
    const QString key_;
    const QString sourceExtension_;

    QString defaultVideo_, defaultAudio_, containerAudio_;
    QString audioCodec_, videoCodec_, channels_, sampleRate_, frameRate_, size_, aspect_;
    int width_ = 0, height_ = 0;
    // Stays -1 until addAudioBitrate reads a numeric source rate.
    int audioBitrate_ = -1;
    bool target_ = false, forcedSize_ = false, hook_ = false, divx_ = false;
    QString options_, filters_;
};

}  // namespace

TOutputOptions BuildOutputOptions(const OutputSettings& settings, const TList_item& source,
                                  const BuildEnvironment& environment)
{
    return OptionTextBuilder(settings, source, environment).build();
}

TInputOptions BuildInputOptions(const TList_item& source)
{
    TInputOptions input;
    input.FileName = source.FileName.toStdString();
    // Only a record with an input format forces one with -f, and the text keeps its leading space.
    if (!source.InputFormat.isEmpty()) input.Options = " -f " + source.InputFormat.toStdString();
    return input;
}

QString DecimalText(double x)
{
    // Non-finite values print as "0". Other values get up to 15 significant digits in the shortest
    // form, so 23.976 gives "23.976".
    if (!std::isfinite(x)) return QStringLiteral("0");
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 15).ptr;
    QString text = QString::fromLatin1(buffer, int(end - buffer));
    // Exponents as "1E-5" rather than the C library's "1e-05".
    const int e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        QString exponent = text.mid(e + 1);
        const bool negative = exponent.startsWith(QLatin1Char('-'));
        exponent.remove(QLatin1Char('+')).remove(QLatin1Char('-'));
        while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0'))) exponent.remove(0, 1);
        text = text.left(e) + QLatin1Char('E') + (negative ? "-" : "") + exponent;
    }
    for (int i = 1; i < text.size(); ++i)
        if (!text[i].isDigit()) text[i] = QLatin1Char('.');
    return text;
}

QString PadFilter(int w, int h, int top, int bottom, int left, int right)
{
    // Each bar is rounded toward zero to an even size. When no bar is positive, the empty text
    // tells the caller to add no filter.
    top = even(top);
    bottom = even(bottom);
    left = even(left);
    right = even(right);
    if (top <= 0 && bottom <= 0 && left <= 0 && right <= 0) return QString();
    // The bars' sides are even; an odd picture gets the spare pixel on its right or bottom.
    right += (w + left + right) % 2;
    // Example: width 641 with 106-pixel side bars totals 853, so the right bar grows to 107 and
    // the padded width is 854. Heights work the same way.
    bottom += (h + top + bottom) % 2;
    return QStringLiteral("pad=%1:%2:%3:%4:black")
        .arg(w + left + right)
        .arg(h + top + bottom)
        .arg(left)
        .arg(top);
}

QString FolderWithSeparator(const QString& folder)
{
    // "out" gives "out/"; a folder already ending in '/' is kept as it is.
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString OutputFileName(const OutputSettings& settings, const TList_item& source,
                       const QString& suffix, const BuildEnvironment& environment)
{
    // With toNewFolder the name goes into the chosen folder; otherwise it goes beside the source.
    // Example: "/v/clip.avi" with suffix ".mp4" gives "/v/clip_(new).mp4".
    const QString base = settings.toNewFolder
                             ? FolderWithSeparator(settings.folder) +
                                   withoutExtension(fileNameOnly(source.FileName))
                             : withoutExtension(source.FileName);
    auto taken = [&](const QString& name) {
        // Names in reservedNames count as taken even when no such file exists. A given fileExists
        // replaces the check on disk.
        if (environment.reservedNames && environment.reservedNames->contains(name)) return true;
        return environment.fileExists ? environment.fileExists(name) : QFileInfo::exists(name);
    };
    QString name = base + QStringLiteral("_(new)") + suffix;
    // Counts up from _(new_1) until a name is free.
    for (int n = 1; taken(name); ++n)
        name = base + QStringLiteral("_(new_%1)").arg(n) + suffix;
    return name;
}

FrameSize AcceptedFrameSize(const QString& encoder, FrameSize size)
{
    // H.263 keeps a listed size as it is, and any other size becomes the nearest listed one.
    if (encoder == QLatin1String("h263")) {
        for (const FrameSize& listed : kH263Sizes)
            if (listed == size) return size;
        return nearestListedSize(size);
    }
    if (takesEvenSizesOnly(encoder) && (size.width % 2 || size.height % 2)) {
        // Example: 641x361 for libx264 gives width 640 and height 640 x 361 / 641 = 360.4, cut
        // down to 360.
        const int width = std::max(2, even(size.width));
        const int height = std::max(2, even(int(double(width) * size.height / size.width)));
        return {width, height};
    }
    int stepX = 1, stepY = 1;
    const bool realVideo = isOneOf(encoder, {"rv10", "rv20"});
    if (encoder == QLatin1String("rv10")) stepX = stepY = 16;
    else if (encoder == QLatin1String("rv20")) stepX = stepY = 4;
    // RealMedia packets stop at 64 kB, which key frames of larger pictures exceed: shrink
    // those, proportions kept, to the largest size within the limit.
    if (realVideo && double(size.width) * size.height > kRealMediaMaxArea) {
        const double f = std::sqrt(kRealMediaMaxArea / (double(size.width) * size.height));
        const int w = int(std::floor(size.width * f + 1e-9));
        const int h = int(std::floor(size.height * f + 1e-9));
        return {std::max(stepX, w - w % stepX), std::max(stepY, h - h % stepY)};
    }
    // Otherwise each side rounds to the nearest step, so rv10 turns 100x75 into 96x80. Other
    // encoders keep their size, because their step is 1.
    return {size.width % stepX ? nearestMultiple(size.width, stepX) : size.width,
            size.height % stepY ? nearestMultiple(size.height, stepY) : size.height};
}

}  // namespace qv
