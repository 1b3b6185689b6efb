// Watermark templates: the layers, the effect values and the output settings of a batch kept in
// a JSON file, so that the same watermark can be put on other files later, by the desktop program
// or by quorvel-cli. The format is described in docs/template-format.md.
#pragma once

#include "core/Effects.h"
#include "core/OptionBuilder.h"
#include "layers/ImageLayer.h"
#include "layers/SignLayer.h"
#include "layers/TextLayer.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <variant>
#include <vector>

namespace qv {

class LayerList;

struct TemplateTextLayer {
    bool Enabled = true;
    QStringList Lines;
    TMyTEXT_LAYER Settings;
    std::vector<TMyTEXT_LAYER> Keys;
};

struct TemplateImageLayer {
    bool Enabled = true;
    // As written in the file: relative paths are taken from the template's folder. Empty: the
    // built-in picture.
    QString Picture;
    bool KeepLooping = false;
    TMyImage_LAYER Settings;
    std::vector<TMyImage_LAYER> Keys;
};

struct TemplateShapeLayer {
    bool Enabled = true;
    int32_t ShapeKind = ShapeLine;
    TMySign_LAYER Settings;
    std::vector<TMySign_LAYER> Keys;
};

using TemplateLayer = std::variant<TemplateTextLayer, TemplateImageLayer, TemplateShapeLayer>;

// The output window's settings by the texts of the chosen items, since the item lists change
// with the profile.
struct TemplateOutput {
    bool toNewFolder = true;
    QString folder;  // as written; relative folders are taken from the template's folder
    QString profile;
    QString frameSize;
    QString videoBitrate;
    bool vbr = false;
    QString videoEncoder;
    QString frameRate;
    QString aspectRatio;
    QString norm;
    QString audioChannels;
    QString audioEncoder;
    QString audioBitrate;
    QString sampleRate;
    QString volume;
    bool subtitles = true;

    friend bool operator==(const TemplateOutput&, const TemplateOutput&) = default;
};

struct WatermarkTemplate {
    static constexpr int FormatVersion = 1;

    std::vector<TemplateLayer> layers;  // LayerList order: index 0 is the top
    EffectSettings effects;
    TemplateOutput output;
    // Folder relative picture paths and the relative output folder are taken from: the folder
    // of the file the template was read from.
    QString baseFolder;

    // Absolute path of an image layer's picture (empty for the built-in picture).
    QString picturePath(const TemplateImageLayer& layer) const;
    QString destinationFolder() const;
};

// Reading. Every check names the field it failed on, as "layers[1].keys[0].Opacity: ...". A
// template is taken whole or not at all: on failure out is left unchanged.
bool parseTemplate(const QByteArray& json, const QString& baseFolder, WatermarkTemplate& out,
                   QString& error);
bool loadTemplate(const QString& path, WatermarkTemplate& out, QString& error);
// The bytes of a template file, read to its end but no further than the largest template
// (16 MB): files under /proc and other devices report size 0 whatever they hold, so the size
// the file system reports is not asked. False, with the reason, when more follows or reading
// fails.
bool readTemplateBytes(QIODevice& device, QByteArray& content, QString& error);

// Writing. Pictures and the output folder inside the template's folder are written relative
// to it. saveTemplate replaces path as a whole or leaves it as it was, and writes nothing else.
QByteArray templateJson(const WatermarkTemplate& t, const QString& templateFolder);
bool saveTemplate(const WatermarkTemplate& t, const QString& path, QString& error);

// The layers as new objects, in the same order, appended below the list's layers. Each call
// makes an independent set: runs on several threads each draw their own.
void buildLayers(const WatermarkTemplate& t, LayerList& list);
// The layers of a list as template data, pictures with their absolute paths.
std::vector<TemplateLayer> captureLayers(const LayerList& list);
bool anyLayerEnabled(const WatermarkTemplate& t);

// The output window's settings for the template: item indexes looked up by text in the lists
// the profile's boxes hold. False, naming the field, when a box does not offer a text.
bool resolveOutputSettings(const WatermarkTemplate& t, OutputSettings& out, QString& error);
TemplateOutput templateOutput(const OutputSettings& settings);
// The first profile with the first item of every box, written beside the sources.
TemplateOutput defaultTemplateOutput();

// The items each box of the output window holds once profile is chosen; empty for an unknown
// profile.
QStringList boxItems(const QString& profile, const QString& box);

}  // namespace qv
