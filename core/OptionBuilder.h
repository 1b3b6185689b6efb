// Turns the output window's settings and one FileList record into the option sets of one
// encoder task. Everything here takes values and returns values; the window only collects them.
#pragma once

#include "core/SourceRecord.h"
#include "engine/EngineApi.h"

#include <QSet>
#include <QString>
#include <functional>

namespace qv {

// One box of the output window: its selected item index and that item's text.
struct BoxChoice {
    int index = 0;
    QString text;
};

// What the output window's setting controls hold.
struct OutputSettings {
    bool toNewFolder = true;  // RadioButton2; RadioButton1 otherwise
    QString folder;           // Edit1
    QString profileItem;      // selected text of ComboBox_format
    BoxChoice frameSize;      // cboFrameSize
    BoxChoice videoBitrate;   // VideoBitrate
    BoxChoice videoEncoder;   // Video_Encoder
    BoxChoice frameRate;      // grpFrameRate
    BoxChoice aspectRatio;    // grpAspectRatio
    BoxChoice norm;           // Norm
    BoxChoice audioChannels;  // grpAudioChannels
    BoxChoice audioEncoder;   // Audio_Encoder
    BoxChoice audioBitrate;   // AudioBitrate
    BoxChoice sampleRate;     // Audio_SampleRate
    BoxChoice volume;         // AudioVolume
    bool vbr = false;         // VBR_CHECK
    bool subtitles = true;    // text_check
};

// The two questions the builder asks the media libraries.
class EncoderQuery {
public:
    virtual ~EncoderQuery() = default;
    // Short name of the encoder the container of fileName uses by default for mediaType
    // ("video" or "audio"); empty when any step finds nothing.
    virtual std::string GuessDefaultEncoder(const std::string& fileName,
                                            const std::string& mediaType) = 0;
    virtual std::string AacEncoderName() = 0;
};

// Asks the loaded engine.
class EngineEncoderQuery final : public EncoderQuery {
public:
    explicit EngineEncoderQuery(IEngine& engine) : engine_(engine) {}
    std::string GuessDefaultEncoder(const std::string& fileName,
                                    const std::string& mediaType) override
    {
        return engine_.GuessDefaultEncoder(fileName, mediaType);
    }
    std::string AacEncoderName() override { return engine_.AacEncoderName(); }

private:
    IEngine& engine_;
};

// Everything besides the window and the record that the option set depends on.
struct BuildEnvironment {
    EncoderQuery* encoders = nullptr;  // nothing found without one
    bool layersEnabled = false;        // at least one layer of the LayerList is enabled
    bool effectsSet = false;           // at least one effect setting is not 0
    int processorCount = 1;
    // Existence test of output names; the file system when not set.
    std::function<bool(const QString&)> fileExists;
    // Output names already given to earlier tasks of the same batch: never given again.
    const QSet<QString>* reservedNames = nullptr;
    // Told, in a sentence for the batch log, of each chosen value changed to one the encoder or
    // the disc format takes.
    std::function<void(const QString&)> note;
};

TOutputOptions BuildOutputOptions(const OutputSettings& settings, const TList_item& source,
                                  const BuildEnvironment& environment);
TInputOptions BuildInputOptions(const TList_item& source);

// General decimal text of x (up to 15 significant digits) with "." as decimal separator,
// whatever the locale: every character after the first that is not a digit becomes ".".
QString DecimalText(double x);

// "pad=W:H:left:top:black" for margins truncated to even numbers, the padded size made even
// (4:2:0 pictures have no odd sizes); empty without any margin.
QString PadFilter(int w, int h, int top, int bottom, int left, int right);

// Edit1's folder text with the separator appended when missing.
QString FolderWithSeparator(const QString& folder);

// The output name for source: Base + "_(new)" + suffix, or the first free "_(new_n)".
QString OutputFileName(const OutputSettings& settings, const TList_item& source,
                       const QString& suffix, const BuildEnvironment& environment);

// The nearest frame size the encoder can take, or size itself when it takes that. H.263 takes
// its five standard sizes; RealVideo 1 multiples of 16, RealVideo 2 multiples of 4, both within
// 1024 x 576 pixels; H.264, Xvid and WMV 1/2 even sizes (an odd size goes down to the even
// width and the height of the same proportions); the others take any size.
struct FrameSize {
    int width = 0;
    int height = 0;
    bool operator==(const FrameSize&) const = default;
};
FrameSize AcceptedFrameSize(const QString& encoder, FrameSize size);

}  // namespace qv
