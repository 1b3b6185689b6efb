// Watermark templates: every layer kind with its keys survives a save and a load unchanged;
// malformed, out-of-range and hostile files are refused with the field they fail on; picture
// paths follow the template's folder; the output window takes a template's settings.
#include "core/Profiles.h"
#include "core/Project.h"
#include "core/Template.h"
#include "layers/ImagePictureFrames.h"
#include "layers/LayerLimits.h"
#include "layers/LayerList.h"
#include "output/OutputForm.h"
#include "output/TemplateMenu.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace qv;

// Gives an empty array when the file cannot be opened, so a missing file compares unequal to any
// saved content instead of stopping the test.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A fatal assertion in a void helper returns only from the helper, so a failed open here lets the
// calling test run on with no file written.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every field but the three parameters gets one fixed value, so two records built with different
// keyTime, x and opacity differ only there. The fixed values include a Y with eleven decimals,
// negative Bounds and LineGap, a negative ShadowColor, angles beyond a full turn and a non-ASCII
// font name, which the round-trip test reads back exactly.
TMyTEXT_LAYER textRecord(int64_t keyTime, double x, int opacity)
{
    TMyTEXT_LAYER r;
    r.X = x;
    r.Y = 33.3333333333;
    r.Bounds = {1, -2, 300, 400};
    r.FontRatio = 0.0625;
    r.Opacity = uint8_t(opacity);
    r.TextColor = 0x00FFEEDD;
    r.Angle = 720;
    r.TurnAngle = 360;
    r.FontName = QString::fromUtf8("Liberation Sans Ünïcode");
    r.FontSize = 40;
    r.LineGap = -3;
    r.ScaleX = 100;
    r.ScaleY = 120;
    r.Shadow = true;
    r.ShadowColor = -16;  // a system colour code
    r.ShadowOffset = 2;
    r.ArcFrom = 180;
    r.ArcTo = -179;
    r.ScrollSpeed = 12.5;
    r.KeyTime = keyTime;
    r.SelectedKey = -1;
    return r;
}

// A template with one layer of each kind, keys on all of them, effects and output settings.
WatermarkTemplate sampleTemplate(const QString& folder)
{
    // Relative picture names such as "logo.png" below are resolved against this folder, where the
    // fixture has written an 8×6 logo.png.
    WatermarkTemplate t;
    t.baseFolder = folder;
    TemplateTextLayer text;
    // An empty middle line and a non-ASCII line, so a save and load must keep empty lines and
    // UTF-8 text.
    text.Lines = {"First line", "", QString::fromUtf8("Zweite Zeile ✓")};
    text.Settings = textRecord(0, 10, 255);
    // The first key equals Settings; the second lies later in time, with x 80.5 and opacity 55,
    // the values the round-trip test checks on Keys[1].
    text.Keys = {textRecord(0, 10, 255), textRecord(2'000'000, 80.5, 55)};
    t.layers.emplace_back(text);

    TemplateImageLayer image;
    // Disabled, so both the file round trip and buildLayers are checked for carrying the flag.
    image.Enabled = false;
    image.Picture = "logo.png";
    image.KeepLooping = true;
    image.Settings.X = 5;
    image.Settings.WidthPercent = 150;
    image.Settings.HeightPercent = 50;
    image.Settings.Opacity = 200;
    // The spoiled-template test shows that 9 is refused, so this value sits just below a value
    // that is refused.
    image.Settings.BlendMode = 8;
    // The spoiled-template test refuses 100 for this ratio.
    image.Settings.AutoWidthRatio = 0.1;
    image.Settings.SelectedKey = 1;
    // Two copies of Settings. The second is moved to KeyTime 1,500,000 and turned to -45, so key
    // times increase and the keys differ. Setting keys[0] to 3,000,000 in the spoiled cases makes
    // keys[1] go back in time.
    image.Keys = {image.Settings, image.Settings};
    image.Keys[1].KeyTime = 1'500'000;
    image.Keys[1].Angle = -45;
    t.layers.emplace_back(image);

    TemplateShapeLayer shape;
    shape.ShapeKind = ShapeCurve;
    shape.Settings.Opacity = 128;
    shape.Settings.LineWidth = 3;
    // Coordinates that are not all multiples of 65536, plus a negative one, so the Points equality
    // after reload checks each stored integer exactly.
    shape.Settings.Points = {{0, 0}, {65536 * 10 + 32768, -65536}, {65536 * 300, 65536 * 200}};
    shape.Settings.LineColor = 0x0000FF;
    shape.Settings.Arrow = true;
    shape.Settings.ArrowSize = 12;
    // One key copied from Settings and then given KeyTime 40,000, which the round-trip test reads
    // back.
    shape.Keys = {shape.Settings};
    shape.Keys[0].KeyTime = 40'000;
    t.layers.emplace_back(shape);

    // Non-default effect values; the round trip compares the whole effects value. The spoiled
    // cases show that Blur 11 is out of range.
    t.effects.Lightness = -20;
    t.effects.Blur = 2;
    t.effects.OldFilm = 3;

    // With toNewFolder and the relative "out", destinationFolder() gives the template folder plus
    // "/out", as the relative-path test expects.
    t.output.toNewFolder = true;
    t.output.folder = "out";
    t.output.profile = outputProfile(Profile3gp).item;
    // Each text is picked from the 3GP profile's lists. resolveOutputSettings must find "352x288"
    // at index 2 of the 3GP list, and the spoiled cases refuse "H264" and "1920x1080" for this
    // profile.
    t.output.frameSize = "352x288";
    t.output.videoBitrate = "512";
    t.output.videoEncoder = "H263";
    t.output.frameRate = "15";
    t.output.aspectRatio = "4:3";
    t.output.norm = "PAL";
    t.output.audioChannels = "Mono";
    t.output.audioEncoder = "Auto";
    t.output.audioBitrate = "64";
    t.output.sampleRate = "22050";
    t.output.volume = "150";
    // VBR on, so the output window test can check that the video bitrate box is disabled.
    t.output.vbr = true;
    t.output.subtitles = false;
    return t;
}

// PNG chunks carry a CRC-32 of their type and data.
uint32_t pngCrc(const QByteArray& bytes)
{
    // Table-free CRC-32 with the reflected polynomial 0xEDB88320, starting from all ones and
    // inverted at the end. Each byte is folded into the low bits, then shifted out one bit at a
    // time.
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uint8_t(c);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in only for a set bit, with no branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small real PNG whose header is made to claim width × height.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    // The PNG is real: only the size in its header is altered below, and the pixel data still
    // describes 4×4.
    QImage small(4, 4, QImage::Format_ARGB32);
    small.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "PNG");
    }
    // Signature (8), length (4), "IHDR" (4), width and height (4 each).
    QByteArray header = png.mid(12, 17);
    // header spans the chunk type and its 13 data bytes, from offset 12 to 28. Offsets 4 and 8
    // inside it are width and height, written big-endian as PNG requires.
    qToBigEndian(width, header.data() + 4);
    qToBigEndian(height, header.data() + 8);
    // The CRC is recomputed over the altered type and data, so the IHDR chunk's checksum matches
    // the new size. The old CRC fills offsets 29 to 32, which is why the rest is taken from 33 on.
    QByteArray crc(4, 0);
    qToBigEndian(pngCrc(header), crc.data());
    return png.left(12) + header + crc + png.mid(33);
}

// A file as those under /proc look: sequential, of size 0 whatever it holds, handing out at
// most a page a read. It holds head, then spaces up to length bytes (no end when length < 0).
class ZeroSizeFile : public QIODevice {
public:
    // Opened at once and unbuffered, so every read of a caller reaches readData and handedOut
    // counts exactly the bytes produced.
    ZeroSizeFile(QByteArray head, qint64 length) : head_(std::move(head)), length_(length)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // Sequential with a reported size of 0, so code reading it cannot learn the length in advance
    // and must read until readData returns 0.
    bool isSequential() const override { return true; }
    qint64 size() const override { return 0; }
    // The bytes produced so far. Tests use it to bound how far a reader went, above all on an
    // endless device.
    qint64 handedOut() const { return at_; }

protected:
    qint64 readData(char* data, qint64 most) override
    {
        // Each call gives at most 4096 bytes. A non-negative length clips the count to what
        // remains, so the call at the end returns 0. For example, with length 5000 the calls
        // return 4096, 904, then 0. With length < 0 no call ever returns 0.
        qint64 n = std::min<qint64>(most, 4096);
        if (length_ >= 0) n = std::min(n, length_ - at_);
        // Bytes past head are spaces. Padding after a JSON text is whitespace, so a padded
        // template still parses.
        for (qint64 i = 0; i < n; ++i, ++at_) data[i] = at_ < head_.size() ? head_[at_] : ' ';
        return n;
    }
    // Refuses writes with -1, as the device is opened read-only.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray head_;
    qint64 length_;
    qint64 at_ = 0;
};

// The limit the tests expect readTemplateBytes and loadTemplate to enforce. A file of exactly this
// size is taken and one a byte longer is refused, so it must equal that limit.
constexpr qint64 kLargestTemplateBytes = 16 * 1024 * 1024;

class TemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An assertion failing in SetUp stops the test before its body runs.
        ASSERT_TRUE(dir.isValid());
        // Cleaned, so expected paths built as folder + "/…" have no trailing slash or dot parts to
        // differ on.
        folder = QDir::cleanPath(dir.path());
        // The 8×6 half-transparent logo that the sample image layer names. Its width of 8 tells
        // the file apart from the built-in picture in the build test.
        QImage logo(8, 6, QImage::Format_ARGB32);
        logo.fill(QColor(255, 0, 0, 128));
        ASSERT_TRUE(logo.save(folder + "/logo.png"));
    }

    // Removed with everything in it when the fixture is destroyed, so each test starts from an
    // empty folder with only logo.png.
    QTemporaryDir dir;
    QString folder;
};

TEST_F(TemplateTest, EveryLayerKindWithKeysSurvivesSaveAndLoadByteForByte)
{
    const WatermarkTemplate original = sampleTemplate(folder);
    QString error;
    const QString path = folder + "/watermark.json";
    // The message is streamed only on failure, which makes a refusal readable in the test log.
    ASSERT_TRUE(saveTemplate(original, path, error)) << error.toStdString();
    // The saved bytes are kept for the byte-for-byte comparison after a second save.
    const QByteArray saved = readAll(path);

    WatermarkTemplate loaded;
    ASSERT_TRUE(loadTemplate(path, loaded, error)) << error.toStdString();
    ASSERT_EQ(loaded.layers.size(), 3u);
    // std::get throws if layer 0 is not a text layer, which fails the test, so layer order is
    // checked too.
    const auto& text = std::get<TemplateTextLayer>(loaded.layers[0]);
    EXPECT_EQ(text.Lines, std::get<TemplateTextLayer>(original.layers[0]).Lines);
    ASSERT_EQ(text.Keys.size(), 2u);
    EXPECT_EQ(text.Keys[1].X, 80.5);
    EXPECT_EQ(text.Keys[1].Opacity, 55);
    EXPECT_EQ(text.Settings.Y, 33.3333333333);
    EXPECT_EQ(text.Settings.ShadowColor, -16);
    EXPECT_EQ(text.Settings.FontName, QString::fromUtf8("Liberation Sans Ünïcode"));
    const auto& image = std::get<TemplateImageLayer>(loaded.layers[1]);
    EXPECT_FALSE(image.Enabled);
    EXPECT_TRUE(image.KeepLooping);
    EXPECT_EQ(image.Keys[1].Angle, -45);
    // The relative "logo.png" resolves to the file in the template's folder.
    EXPECT_EQ(loaded.picturePath(image), folder + "/logo.png");
    const auto& shape = std::get<TemplateShapeLayer>(loaded.layers[2]);
    EXPECT_EQ(shape.ShapeKind, ShapeCurve);
    EXPECT_EQ(shape.Settings.Points, std::get<TemplateShapeLayer>(original.layers[2]).Settings.Points);
    EXPECT_EQ(shape.Keys[0].KeyTime, 40'000);
    EXPECT_EQ(loaded.effects, original.effects);
    EXPECT_EQ(loaded.output.norm, "PAL");
    EXPECT_FALSE(loaded.output.subtitles);

    // Saving the loaded value must give the same bytes. The writer is deterministic, and loading
    // keeps everything it writes.
    ASSERT_TRUE(saveTemplate(loaded, path, error));
    EXPECT_EQ(readAll(path), saved);
}

TEST_F(TemplateTest, LayersBuiltFromATemplateAndCapturedAgainGiveTheSameTemplate)
{
    const WatermarkTemplate original = sampleTemplate(folder);
    LayerList list;
    // The layers come out in template order: text, image, shape.
    buildLayers(original, list);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.At(0)->Kind, KindText);
    EXPECT_EQ(list.At(2)->Kind, KindShape);
    EXPECT_FALSE(list.At(1)->Enabled);
    // The static_cast relies on the second layer being the image layer, as in the template's
    // order.
    EXPECT_EQ(static_cast<TImageLayer*>(list.At(1))->Picture.width, 8);  // the file, not the built-in

    // A copy of the original with only the layers replaced, so the JSON comparison tests the
    // layers while effects and output stay equal by construction.
    WatermarkTemplate captured = original;
    captured.layers = captureLayers(list);
    EXPECT_EQ(templateJson(captured, folder), templateJson(original, folder));
}

TEST_F(TemplateTest, RelativePicturesFollowTheTemplateFolderAndStayFoundWhenSavedElsewhere)
{
    // The template is saved two levels below the folder that holds logo.png.
    QDir(folder).mkpath("sub/deeper");
    const WatermarkTemplate original = sampleTemplate(folder);
    QString error;
    ASSERT_TRUE(saveTemplate(original, folder + "/sub/deeper/moved.json", error)) << error.toStdString();
    WatermarkTemplate moved;
    ASSERT_TRUE(loadTemplate(folder + "/sub/deeper/moved.json", moved, error)) << error.toStdString();
    // The loaded path still resolves to folder/logo.png. A reference left as a plain "logo.png"
    // would point into sub/deeper, where there is no such file.
    EXPECT_EQ(moved.picturePath(std::get<TemplateImageLayer>(moved.layers[1])), folder + "/logo.png");
    // The relative output folder keeps pointing beside the original template, not beside
    // moved.json.
    EXPECT_EQ(moved.destinationFolder(), folder + "/out");

    // A picture inside the template's folder is written relative to it.
    WatermarkTemplate captured = original;
    // An absolute path inside the template's folder; the written field must drop the folder part.
    std::get<TemplateImageLayer>(captured.layers[1]).Picture = folder + "/logo.png";
    const QJsonObject root = QJsonDocument::fromJson(templateJson(captured, folder)).object();
    EXPECT_EQ(root["layers"].toArray()[1].toObject()["picture"].toString(), "logo.png");
}

// Each case spoils one thing of a valid template; the message must name the field.
struct SpoiledCase {
    // Shown by the test when a case fails.
    const char* name;
    std::function<void(QJsonObject&)> spoil;
    // The prefix the error message must start with.
    const char* field;
};

// Applies change to the record at settings (key < 0) or keys[key] of layer index.
std::function<void(QJsonObject&)> inRecord(int index, int key,
                                           std::function<void(QJsonObject&)> change)
{
    // QJsonObject and QJsonArray hand out copies. Each level is taken out, changed, then written
    // back from the inside out; without the write-backs the change would be lost. A negative key
    // picks "settings", otherwise keys[key].
    return [=](QJsonObject& root) {
        QJsonArray layers = root["layers"].toArray();
        QJsonObject layer = layers[index].toObject();
        if (key < 0) {
            QJsonObject settings = layer["settings"].toObject();
            change(settings);
            layer["settings"] = settings;
        } else {
            QJsonArray keys = layer["keys"].toArray();
            QJsonObject record = keys[key].toObject();
            change(record);
            keys[key] = record;
            layer["keys"] = keys;
        }
        layers[index] = layer;
        root["layers"] = layers;
    };
}

std::function<void(QJsonObject&)> inLayer(int index, std::function<void(QJsonObject&)> change)
{
    // Same copy-and-write-back pattern as inRecord, one level up: the layer object itself.
    return [=](QJsonObject& root) {
        QJsonArray layers = root["layers"].toArray();
        QJsonObject layer = layers[index].toObject();
        change(layer);
        layers[index] = layer;
        root["layers"] = layers;
    };
}

std::function<void(QJsonObject&)> inObject(const char* name, std::function<void(QJsonObject&)> change)
{
    // Changes a top-level object such as "effects" or "output" by copy and write-back.
    return [=](QJsonObject& root) {
        QJsonObject inner = root[name].toObject();
        change(inner);
        root[name] = inner;
    };
}

TEST_F(TemplateTest, SpoiledTemplatesAreRefusedNamingTheField)
{
    // Several cases depend on the sample's values. "version as text" shows that the text "1" is
    // refused where the number is not. "keys going back in time" sets image keys[0] past keys[1]'s
    // 1,500,000, so keys[1] is the key named. "picture not a picture" names watermark.json, which
    // exists because it is written below.
    const SpoiledCase cases[] = {
        {"unknown version", [](QJsonObject& r) { r["version"] = 2; }, "version:"},
        {"version as text", [](QJsonObject& r) { r["version"] = "1"; }, "version:"},
        {"another format", [](QJsonObject& r) { r["format"] = "something-else"; }, "format:"},
        {"missing effects", [](QJsonObject& r) { r.remove("effects"); }, "effects: missing"},
        {"unknown top field", [](QJsonObject& r) { r["extra"] = 1; }, "extra: unknown field"},
        {"opacity as text", inRecord(0, -1, [](QJsonObject& s) { s["Opacity"] = "full"; }),
         "layers[0].settings.Opacity:"},
        {"opacity above 255", inRecord(0, -1, [](QJsonObject& s) { s["Opacity"] = 256; }),
         "layers[0].settings.Opacity:"},
        {"huge key time", inRecord(0, 1, [](QJsonObject& s) { s["KeyTime"] = 1e300; }),
         "layers[0].keys[1].KeyTime:"},
        {"fractional font size", inRecord(0, -1, [](QJsonObject& s) { s["FontSize"] = 12.5; }),
         "layers[0].settings.FontSize:"},
        {"huge font size", inRecord(0, -1, [](QJsonObject& s) { s["FontSize"] = 2147483647; }),
         "layers[0].settings.FontSize:"},
        {"missing font name", inRecord(0, -1, [](QJsonObject& s) { s.remove("FontName"); }),
         "layers[0].settings.FontName: missing"},
        {"misspelt field", inRecord(1, 0, [](QJsonObject& s) { s["Opacty"] = 1; }),
         "layers[1].keys[0].Opacty: unknown field"},
        {"bounds not a rectangle", inRecord(1, -1, [](QJsonObject& s) { s["Bounds"] = 5; }),
         "layers[1].settings.Bounds:"},
        {"picture a hundred frames wide",
         inRecord(1, -1, [](QJsonObject& s) { s["AutoWidthRatio"] = 100; }), "layers[1].settings.AutoWidthRatio:"},
        {"blend mode 9", inRecord(1, -1, [](QJsonObject& s) { s["BlendMode"] = 9; }),
         "layers[1].settings.BlendMode:"},
        {"keys going back in time",
         inRecord(1, 0, [](QJsonObject& s) { s["KeyTime"] = 3000000; }), "layers[1].keys[1].KeyTime:"},
        {"point not a pair",
         inRecord(2, -1, [](QJsonObject& s) { s["Points"] = QJsonArray{QJsonArray{1, 2, 3}}; }),
         "layers[2].settings.Points[0]:"},
        {"point far off", inRecord(2, -1, [](QJsonObject& s) {
             // A pair of numbers, so the shape is right, but the first coordinate 1e12 is refused
             // for its size.
             s["Points"] = QJsonArray{QJsonArray{1e12, 2}};
         }),
         "layers[2].settings.Points[0]:"},
        {"picture missing", inLayer(1, [](QJsonObject& l) { l["picture"] = "../nowhere/gone.png"; }),
         "layers[1].picture: no such file"},
        {"picture not a picture", inLayer(1, [](QJsonObject& l) { l["picture"] = "watermark.json"; }),
         "layers[1].picture: not a picture"},
        {"unknown layer kind", inLayer(0, [](QJsonObject& l) { l["kind"] = "video"; }), "layers[0].kind:"},
        {"shape kind 4", inLayer(2, [](QJsonObject& l) { l["shapeKind"] = 4; }), "layers[2].shapeKind:"},
        {"line not a text", inLayer(0, [](QJsonObject& l) { l["lines"] = QJsonArray{"a", 7}; }),
         "layers[0].lines[1]:"},
        {"keys not a list", inLayer(0, [](QJsonObject& l) { l["keys"] = QJsonObject(); }), "layers[0].keys:"},
        {"layer not an object", [](QJsonObject& r) { r["layers"] = QJsonArray{42}; }, "layers[0]:"},
        {"effect out of range", inObject("effects", [](QJsonObject& e) { e["Blur"] = 11; }), "effects.Blur:"},
        {"flag not a boolean", inObject("output", [](QJsonObject& o) { o["vbr"] = 1; }), "output.vbr:"},
        {"profile unknown", inObject("output", [](QJsonObject& o) { o["profile"] = "MP4"; }),
         "output.profile:"},
        {"encoder the profile does not offer",
         inObject("output", [](QJsonObject& o) { o["videoEncoder"] = "H264"; }), "output.videoEncoder:"},
        {"size from another profile's list",
         inObject("output", [](QJsonObject& o) { o["frameSize"] = "1920x1080"; }), "output.frameSize:"},
        {"destination mode unknown",
         inObject("output", [](QJsonObject& o) { o["destination"] = "elsewhere"; }), "output.destination:"},
    };
    const WatermarkTemplate valid = sampleTemplate(folder);
    // Written so that the "picture not a picture" case finds an existing file that is not an
    // image, and is refused for that reason and not for a missing file.
    writeAll(folder + "/watermark.json", templateJson(valid, folder));
    const QJsonObject root = QJsonDocument::fromJson(templateJson(valid, folder)).object();
    for (const SpoiledCase& c : cases) {
        // Each case spoils a fresh copy of the valid root, so exactly one thing is wrong at a
        // time.
        QJsonObject spoiled = root;
        c.spoil(spoiled);
        WatermarkTemplate out;
        // A marker value: after a refusal it must still be there, which shows that a failed parse
        // leaves the output argument untouched.
        out.output.profile = "untouched";
        QString error;
        // Serialised to text, so parseTemplate is fed bytes as a file would give them.
        EXPECT_FALSE(parseTemplate(QJsonDocument(spoiled).toJson(), folder, out, error)) << c.name;
        // startsWith and not contains: the field path must lead the message.
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.field)))
            << c.name << ": " << error.toStdString();
        EXPECT_EQ(out.output.profile, "untouched") << c.name;
    }
}

// The shape layers' points together, each layer's weighted by its pen and counted from the
// settings or the key that holds the most, stay within one budget: at it the template is read,
// past it the layer where the budget runs out is named.
TEST_F(TemplateTest, ShapePointsOfAllLayersAreHeldToOneBudgetWeightedByThePen)
{
    // One shape layer to build. points fills Settings.Points, width its LineWidth, and keyPoints
    // adds a second key.
    struct Shape {
        int points;
        int width;
        int keyPoints = 0;  // a key with this many points, when not 0
    };
    const int64_t budget = limits::ShapePointBudget, per = limits::PenWidthPerPoint;
    // Two layers of most and rest points come to exactly the budget with a pen of 0, while no
    // single layer holds more than most.
    const int most = limits::MostPoints, rest = int(budget) - most;  // a layer holds at most `most`
    // The cases are consistent with each point counting (per + width) / per times. Two layers of
    // budget/4 points at width per each weigh budget/2, together exactly the budget. Adding one to
    // one pen tips it over, and it is named at layers[2], where the budget runs out.
    const struct {
        const char* name;
        std::vector<Shape> shapes;
        const char* field;  // nullptr: read
    } cases[] = {
        {"exactly the budget with a pen of nothing", {{most, 0}, {rest, 0}}, nullptr},
        {"exactly the budget with wide pens", {{int(budget / 4), int(per)}, {int(budget / 4), int(per)}}, nullptr},
        {"one point over", {{most, 0}, {rest, 0}, {1, 0}}, "layers[3].settings.Points:"},
        {"the pen makes it too much", {{int(budget / 4), int(per) + 1}, {int(budget / 4), int(per)}},
         "layers[2].settings.Points:"},
        {"the widest pen", {{int(budget * per / (per + limits::LargestLineWidth)) + 1, limits::LargestLineWidth}},
         "layers[1].settings.Points:"},
        {"a key holds the most", {{most, 0}, {rest, 0}, {0, 0, 1}}, "layers[3].keys[1].Points:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WatermarkTemplate t = sampleTemplate(folder);
        // The text layer is kept at index 0, so shapes start at layers[1]. "one point over"
        // therefore names layers[3].
        t.layers.resize(1);  // a text layer first: the index named counts every kind
        for (const Shape& shape : c.shapes) {
            TemplateShapeLayer layer;
            layer.Settings.LineWidth = shape.width;
            // All points are equal; only their count matters to the budget.
            layer.Settings.Points.assign(size_t(shape.points), TFixedPoint{65536, 65536});
            if (shape.keyPoints) {
                // Settings with 0 points and a second key with 1. The layer is counted by its key,
                // and the message names keys[1].
                layer.Keys = {layer.Settings, layer.Settings};
                layer.Keys[1].KeyTime = 1000;
                layer.Keys[1].Points.assign(size_t(shape.keyPoints), TFixedPoint{65536, 65536});
            }
            t.layers.emplace_back(layer);
        }
        WatermarkTemplate out;
        QString error;
        const bool read = parseTemplate(templateJson(t, folder), folder, out, error);
        if (!c.field) {
            EXPECT_TRUE(read) << error.toStdString();
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.field))) << error.toStdString();
        // The message must give the budget itself, so the user learns the number to stay under.
        EXPECT_TRUE(error.contains(QString::number(budget))) << error.toStdString();
    }
}

// Text and picture layers with Tile on, in their settings or only in a key, weigh together
// against one budget: at it the template is read, past it the layer over it is named at the
// field that tiles it.
TEST_F(TemplateTest, TiledLayersOfAllKindsAreHeldToOneBudget)
{
    // A picture outweighs a text, and at least one tiled picture fits; the cases below rely on
    // both.
    static_assert(limits::TiledPictureWeight > limits::TiledTextWeight &&
                  limits::TiledPictureWeight <= limits::TiledLayerBudget);
    // The number of tiled texts that fit; one more is over, and it is named at index most.
    const int most = limits::TiledLayerBudget / limits::TiledTextWeight;
    const int pictures = limits::TiledLayerBudget / limits::TiledPictureWeight;
    // t: text tiled in its settings, k: text tiled only in its second key, p: picture tiled,
    // n: text not tiled.
    const struct {
        // The string gives the kinds in order, one letter per layer, as decoded in the loop.
        const char* name;
        QString layers;
        const char* field;  // nullptr: read
        // Substituted for %1 in field. For "a picture weighs more than a text" the texts take
        // indexes 0 to most - TiledPictureWeight, the untiled layer comes next, and the picture at
        // most - TiledPictureWeight + 2 is named.
        int over = 0;       // the index of the layer named
    } cases[] = {
        {"as many text tiles as a template holds", QString(most, 't'), nullptr},
        {"as many picture tiles", QString(pictures, 'p'), nullptr},
        {"untiled layers do not count", "n" + QString(most, 't') + "nn", nullptr},
        {"one text tile too many", QString(most + 1, 't'), "layers[%1].settings.Tile:", most},
        {"a picture weighs more than a text", QString(most - limits::TiledPictureWeight + 1, 't') + "np",
         "layers[%1].settings.Tile:", most - limits::TiledPictureWeight + 2},
        {"a key tiles the layer over", QString(pictures, 'p') + "k", "layers[%1].keys[1].Tile:", pictures},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WatermarkTemplate sample = sampleTemplate(folder);
        WatermarkTemplate t = sample;
        t.layers.clear();
        for (const QChar kind : c.layers) {
            if (kind == 'p') {
                // Tiled in both Settings and its second key. "as many picture tiles" reads exactly
                // `pictures` of them, which holds only if a layer tiled in several places is
                // counted once.
                auto picture = std::get<TemplateImageLayer>(sample.layers[1]);
                picture.Settings.Tile = true;
                picture.Keys[1].Tile = true;
                t.layers.emplace_back(picture);
                continue;
            }
            auto text = std::get<TemplateTextLayer>(sample.layers[0]);
            // The sample text must start untiled, otherwise the 'n' and 'k' layers would tile
            // where the case says they do not.
            ASSERT_FALSE(text.Settings.Tile || text.Keys[1].Tile);
            // 't' tiles Settings and the second key, 'k' only the key, 'n' neither. A 'k' layer
            // past the budget is therefore named at keys[1].Tile.
            text.Settings.Tile = kind == 't';
            text.Keys[1].Tile = kind == 't' || kind == 'k';
            t.layers.emplace_back(text);
        }
        WatermarkTemplate out;
        QString error;
        const bool read = parseTemplate(templateJson(t, folder), folder, out, error);
        if (!c.field) {
            EXPECT_TRUE(read) << error.toStdString();
            continue;
        }
        EXPECT_FALSE(read);
        const QString field = QString::fromUtf8(c.field).arg(c.over);
        EXPECT_TRUE(error.startsWith(field)) << error.toStdString();
        // The message must state the budget as "at most N".
        EXPECT_TRUE(error.contains(QStringLiteral("at most %1").arg(limits::TiledLayerBudget))) << error.toStdString();
    }
}

TEST_F(TemplateTest, FilesThatAreNoTemplatesAreRefusedWithAMessage)
{
    // Empty input, cut-off JSON, a top-level array, an object with no format field, and a hundred
    // thousand unclosed brackets. Each must end in the message given, not in a crash or a partial
    // read.
    const std::pair<QByteArray, const char*> cases[] = {
        {"", "not valid JSON"},
        {"{\"format\": ", "not valid JSON"},
        {"[1, 2]", "expected a JSON object"},
        {"{}", "format: missing"},
        {QByteArray(100000, '['), "not valid JSON"},
    };
    for (const auto& [bytes, message] : cases) {
        WatermarkTemplate out;
        QString error;
        EXPECT_FALSE(parseTemplate(bytes, folder, out, error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(message))) << error.toStdString();
    }
    WatermarkTemplate out;
    QString error;
    // A missing file fails with its name in the message.
    EXPECT_FALSE(loadTemplate(folder + "/absent.json", out, error));
    EXPECT_TRUE(error.contains("absent.json")) << error.toStdString();
    // A folder path must be refused too, not read as an empty file.
    EXPECT_FALSE(loadTemplate(folder, out, error));  // a folder
}

// Files that report size 0 (under /proc, some network and fuse file systems) are read to
// their end or to the largest template, never further, and one over it is refused.
TEST_F(TemplateTest, ATemplateIsReadWithALimitWhateverSizeItsFileReports)
{
    // The sample template's exact bytes. Padding after them is spaces from ZeroSizeFile.
    const QByteArray json = templateJson(sampleTemplate(folder), folder);
    const struct {
        const char* name;
        qint64 length;
        bool taken;
    } cases[] = {
        {"the template alone", json.size(), true},
        {"padded to the largest template", kLargestTemplateBytes, true},
        {"a byte over it", kLargestTemplateBytes + 1, false},
        {"no end at all", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZeroSizeFile file(json, c.length);
        QByteArray content;
        QString error;
        EXPECT_EQ(readTemplateBytes(file, content, error), c.taken);
        // Reading may overshoot the limit by a bounded amount, here up to 64 KiB. Even the endless
        // device must be given up on soon after the limit.
        EXPECT_LE(file.handedOut(), kLargestTemplateBytes + 64 * 1024);
        if (!c.taken) {
            EXPECT_TRUE(error.contains("too large")) << error.toStdString();
            continue;
        }
        // Padding is kept, not trimmed: the content is exactly the bytes the device gave.
        EXPECT_EQ(content.size(), c.length);
        WatermarkTemplate read;
        // A template padded to 16 MiB with spaces still parses.
        EXPECT_TRUE(parseTemplate(content, folder, read, error)) << error.toStdString();
    }
    // A real file a byte over the largest template.
    writeAll(folder + "/large.json", json + QByteArray(kLargestTemplateBytes + 1 - json.size(), ' '));
    // Here the file reports its real size, a byte over the limit, and the message names the file.
    WatermarkTemplate read;
    QString error;
    EXPECT_FALSE(loadTemplate(folder + "/large.json", read, error));
    EXPECT_TRUE(error.contains("large.json: the template file is too large")) << error.toStdString();
    QFile::remove(folder + "/large.json");
}

// Pictures are read by what their header says, not by the size the file reports: a picture
// from a file of size 0 is read whole, and one claiming more pixels than a layer takes is
// refused all the same.
TEST_F(TemplateTest, APictureIsReadAsWellFromAFileThatReportsSizeZero)
{
    // Every pixel differs in colour and alpha, so a picture read short or lossily compares
    // unequal. The channels stay in range: x*6 reaches 234, y*8 reaches 232, and 255 - x is at
    // least 216.
    QImage striped(40, 30, QImage::Format_ARGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) striped.setPixel(x, y, qRgba(x * 6, y * 8, 90, 255 - x));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(striped.save(&buffer, "PNG"));
    }
    // The device ends exactly after the PNG while still reporting size 0.
    ZeroSizeFile whole(png, png.size());
    QImageReader reader(&whole, "png");
    QImage image;
    QString reason;
    ASSERT_TRUE(readLayerPicture(reader, image, reason)) << reason.toStdString();
    // Converted first, as the reader may give another pixel format than the one saved.
    EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32), striped);

    // A 4×4 PNG whose header claims 30000×30000, on a device that never ends.
    const QByteArray claiming = pngClaiming(30000, 30000);
    ZeroSizeFile huge(claiming, -1);
    QImageReader hugeReader(&huge, "png");
    EXPECT_FALSE(readLayerPicture(hugeReader, image, reason));
    EXPECT_TRUE(reason.contains("too large: 30000×30000")) << reason.toStdString();
    // Refused from the header alone. Fewer than 1 MiB handed out shows that the reader did not go
    // on reading the endless padding.
    EXPECT_LT(huge.handedOut(), 1024 * 1024);
}

TEST_F(TemplateTest, SavingWritesTheTemplateFileOnlyAndNoFoldersOnFailure)
{
    const WatermarkTemplate t = sampleTemplate(folder);
    QString error;
    QDir(folder).mkpath("target");
    // The target folder exists and is empty, so any extra file such as a temporary copy would show
    // in the listing below.
    ASSERT_TRUE(saveTemplate(t, folder + "/target/t.json", error));
    EXPECT_EQ(QDir(folder + "/target").entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"t.json"});
    // Three missing folder levels: saving fails, and none of them may be created.
    EXPECT_FALSE(saveTemplate(t, folder + "/no/such/folder/t.json", error));
    EXPECT_TRUE(error.contains("cannot write")) << error.toStdString();
    EXPECT_FALSE(QDir(folder + "/no").exists());
}

// The editors can make more than a template takes; such a template would be written and then
// refused by Load Template, so it is not written at all.
TEST_F(TemplateTest, AWatermarkATemplateCannotHoldIsNotSavedAndTheFieldIsNamed)
{
    // A text layer with a set font size, built for the LayerList cases.
    const auto text = [](const QStringList& lines) {
        auto* layer = new TTextLayer(lines);
        layer->Settings.FontSize = 20;
        return layer;
    };
    const struct {
        const char* name;
        std::function<void(LayerList&)> make;
        const char* field;
    } cases[] = {
        {"too many layers",
         [&](LayerList& l) {
             // i runs from 0 to MostLayers inclusive, which adds one layer more than the limit.
             for (int i = 0; i <= limits::MostLayers; ++i) l.Add(text({"x"}));
         },
         "layers:"},
        {"too many lines", [&](LayerList& l) { l.Add(text(QStringList(limits::MostLines + 1, "x"))); },
         "layers[0].lines:"},
        {"too much text",
         [&](LayerList& l) {
             // The long line alone is at the limit, and "short" puts the layer five characters
             // over it.
             l.Add(text({"short", QString(limits::LongestLayerText, QLatin1Char('x'))}));
         },
         "layers[0].lines:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayerList layers;
        c.make(layers);
        Project project;
        QString error;
        const QString path = folder + "/too-much.json";
        // No output window is passed. The refusal must come from the layers, and no file may be
        // left behind.
        EXPECT_FALSE(saveProgramTemplate(path, {layers, project, nullptr}, error));
        EXPECT_TRUE(error.contains(c.field)) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    // At the limits it is saved, and loads again.
    LayerList layers;
    // Exactly MostLines lines must save and load back as one layer, so the limit itself is
    // allowed.
    layers.Add(text(QStringList(limits::MostLines, "x")));
    Project project;
    QString error;
    ASSERT_TRUE(saveProgramTemplate(folder + "/most.json", {layers, project, nullptr}, error)) << error.toStdString();
    LayerList loaded;
    EXPECT_TRUE(loadProgramTemplate(folder + "/most.json", {loaded, project, nullptr}, error)) << error.toStdString();
    EXPECT_EQ(loaded.Count(), 1);
}

TEST_F(TemplateTest, OutputSettingsResolveToTheIndexesOfTheProfilesBoxes)
{
    const WatermarkTemplate t = sampleTemplate(folder);
    OutputSettings s;
    QString error;
    ASSERT_TRUE(resolveOutputSettings(t, s, error)) << error.toStdString();
    // Indexes and texts are looked up in the chosen profile's own lists.
    EXPECT_EQ(s.frameSize.index, 2);  // "352x288" in the 3GP list, not the standard one
    EXPECT_EQ(s.frameSize.text, "352x288");
    EXPECT_EQ(s.videoEncoder.index, 1);
    EXPECT_EQ(s.norm.index, 1);
    EXPECT_EQ(s.volume.index, 5);
    // The relative "out" is resolved to an absolute folder beside the template.
    EXPECT_EQ(s.folder, folder + "/out");
    EXPECT_TRUE(s.vbr);
    EXPECT_FALSE(s.subtitles);
    // Converting the resolved settings back gives the template's texts again.
    EXPECT_EQ(templateOutput(s).frameRate, "15");
}

TEST_F(TemplateTest, TheOutputWindowTakesATemplatesSettingsAndGivesThemBack)
{
    AppFolders folders;
    folders.programFolder = folder + "/program/";
    folders.userDataFolder = folder + "/data/";
    folders.fallbackFolder = folder + "/fallback/";
    // Only the program folder is created; the data and fallback folders are left absent.
    QDir().mkpath(folders.programFolder);
    TOutPut_form form{Settings(folders)};
    WatermarkTemplate t = sampleTemplate(folder);
    QString error;
    ASSERT_TRUE(applyTemplateOutput(t, form, error)) << error.toStdString();
    // Applying the template switched the window to 3GP, whose frame-size list now fills the box.
    EXPECT_EQ(form.frameSizeBox->count(), threeGppFrameSizes().size());
    EXPECT_FALSE(form.videoBitrateBox->isEnabled());  // VBR ticked
    EXPECT_EQ(form.folderEdit->text(), folder + "/out");

    TemplateOutput back = templateOutput(form);
    // The window gives back an absolute folder, so the expected output is set to the same absolute
    // path before comparing.
    t.output.folder = folder + "/out";
    // Both sides are written as templates with no layers or effects and then parsed, so only the
    // output settings are compared, as JSON values.
    EXPECT_EQ(QJsonDocument::fromJson(templateJson(WatermarkTemplate{{}, {}, back, folder}, folder)),
              QJsonDocument::fromJson(templateJson(WatermarkTemplate{{}, {}, t.output, folder}, folder)));
}

}  // namespace

namespace {

using namespace qv;

// Adds the application folders that an output window needs, all under the temporary folder.
class ProgramTemplateTest : public TemplateTest {
protected:
    void SetUp() override
    {
        // Runs the base SetUp first, so folder is set before the paths below are built from it.
        TemplateTest::SetUp();
        folders.programFolder = folder + "/program/";
        folders.userDataFolder = folder + "/data/";
        folders.fallbackFolder = folder + "/fallback/";
        QDir().mkpath(folders.programFolder);
    }
    AppFolders folders;
};

TEST_F(ProgramTemplateTest, TheProgramsLayersEffectsAndOutputSettingsComeBackFromASavedTemplate)
{
    LayerList layers;
    buildLayers(sampleTemplate(folder), layers);
    EffectSettings effects;
    effects.Blur = 2;
    effects.FlipVertical = 1;
    Project project;
    project.setEffects(effects);
    TOutPut_form form{Settings(folders)};
    // From here on the project follows the window's edits, as the next test checks edit by edit.
    followOutputSettings(form, project);
    form.profileBox->setCurrentIndex(ProfileMkv);
    form.profileChanged(ProfileMkv);
    // setCurrentText picks only an entry the box already holds, so the encoder is chosen after the
    // profile has been changed to MKV.
    form.videoEncoderBox->setCurrentText("AVC1");
    form.folderEdit->setText(folder + "/out");

    QString error;
    const QString path = folder + "/program.json";
    ASSERT_TRUE(saveProgramTemplate(path, {layers, project, &form}, error)) << error.toStdString();

    LayerList otherLayers;
    // The target holds a different layer and default settings. A load that appended, or left
    // anything behind, would fail the comparisons below.
    otherLayers.Add(new TSignLayer(ShapeCircle));
    Project otherProject;
    TOutPut_form otherForm{Settings(folders)};
    followOutputSettings(otherForm, otherProject);
    ASSERT_TRUE(loadProgramTemplate(path, {otherLayers, otherProject, &otherForm}, error))
        << error.toStdString();
    WatermarkTemplate before{captureLayers(layers), {}, {}, folder};
    WatermarkTemplate after{captureLayers(otherLayers), {}, {}, folder};
    // The whole layer list, captured as JSON, must match: the circle layer is gone and the three
    // sample layers are back.
    EXPECT_EQ(templateJson(after, folder), templateJson(before, folder));
    // What the drawing threads get is the loaded template too, not what was there before.
    const SnapshotPtr published = otherProject.snapshot();
    // The published snapshot is checked on its own, since it is what the drawing threads read.
    WatermarkTemplate drawn{published->layers, {}, {}, published->baseFolder};
    EXPECT_EQ(templateJson(drawn, folder), templateJson(before, folder));
    EXPECT_EQ(published->effects, effects);
    EXPECT_EQ(otherProject.effects(), effects);
    EXPECT_EQ(otherForm.profileBox->currentIndex(), int(ProfileMkv));
    EXPECT_EQ(otherForm.videoEncoderBox->currentText(), "AVC1");
    EXPECT_EQ(otherForm.folderEdit->text(), folder + "/out");
}

// Parsed objects are compared, so whitespace and key order do not matter.
QJsonObject jsonOf(const QByteArray& bytes) { return QJsonDocument::fromJson(bytes).object(); }

TEST_F(ProgramTemplateTest, TheProjectFollowsEveryEditOfTheOutputWindowAndSaveWritesTheProject)
{
    Project project;
    TOutPut_form form{Settings(folders)};
    followOutputSettings(form, project);
    // The project holds the window's settings from the moment it starts following.
    EXPECT_TRUE(project.output() == templateOutput(form));  // what the window shows from the start
    const struct {
        const char* name;
        std::function<void()> edit;
    } edits[] = {
        {"profile", [&] { form.profileBox->setCurrentIndex(ProfileMkv); }},
        {"video encoder", [&] { form.videoEncoderBox->setCurrentText("AVC1"); }},
        {"volume", [&] { form.volumeBox->setCurrentIndex(3); }},
        {"vbr", [&] { form.vbrCheck->click(); }},
        {"subtitles", [&] { form.subtitlesCheck->click(); }},
        {"destination", [&] { form.originalFoldersRadio->click(); }},
        {"folder", [&] { form.folderEdit->setText(folder + "/elsewhere"); }},
    };
    // Each edit must change the project's output and leave it equal to what the window shows, so
    // no edit is missed or applied half.
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        const TemplateOutput before = project.output();
        e.edit();
        EXPECT_FALSE(project.output() == before);
        EXPECT_TRUE(project.output() == templateOutput(form));
    }

    // A layer an editor made is published into the project by the save, and the file is the
    // project's value.
    LayerList layers;
    // The layer exists only in the editor list until the save publishes it into the project.
    layers.Add(new TSignLayer(ShapeRectangle));
    project.setEffect(EffectBlur, 4);
    QString error;
    ASSERT_TRUE(saveProgramTemplate(folder + "/saved.json", {layers, project, &form}, error)) << error.toStdString();
    ASSERT_EQ(project.layerCount(), 1);
    EXPECT_EQ(project.snapshot()->layers.size(), 1u);
    // The file must hold exactly the project's template, not a separate capture from the list.
    EXPECT_EQ(jsonOf(readAll(folder + "/saved.json")), jsonOf(templateJson(project.toTemplate(), folder)));
    WatermarkTemplate read;
    ASSERT_TRUE(loadTemplate(folder + "/saved.json", read, error)) << error.toStdString();
    // The edits above read back: a relative "elsewhere", original folders instead of a new one,
    // and VBR ticked by its single click, so it started unticked.
    EXPECT_TRUE(read.output.folder == "elsewhere" && !read.output.toNewFolder && read.output.vbr);
    EXPECT_EQ(read.effects.Blur, 4);
}

TEST_F(ProgramTemplateTest, ATemplateTheProgramLoadsSavesBackAsTheSameValue)
{
    // A variant with no output folder at all, to show that the empty case also comes back
    // unchanged.
    WatermarkTemplate noFolder = sampleTemplate(folder);
    noFolder.output.toNewFolder = false;
    noFolder.output.folder.clear();
    WatermarkTemplate demo;
    QString error;
    // The demo template and its logo come from the source tree's data folder. The logo is copied
    // beside the template so its relative picture name resolves.
    const QString data = qEnvironmentVariable("QV_SOURCE_DIR") + "/data/";
    ASSERT_TRUE(QFile::copy(data + "demo-logo.png", folder + "/demo-logo.png"));
    ASSERT_TRUE(parseTemplate(readAll(data + "demo-template.json"), folder, demo, error)) << error.toStdString();
    const struct {
        const char* name;
        WatermarkTemplate given;
    } cases[] = {{"every layer kind", sampleTemplate(folder)}, {"no output folder", noFolder}, {"demo", demo}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString given = folder + "/given.json", again = folder + "/again.json";
        ASSERT_TRUE(saveTemplate(c.given, given, error)) << error.toStdString();
        LayerList layers;
        Project project;
        TOutPut_form form{Settings(folders)};
        followOutputSettings(form, project);
        // The window's own folder is set first; the load must replace it with the file's value.
        form.folderEdit->setText(folder + "/the-windows-own");
        ASSERT_TRUE(loadProgramTemplate(given, {layers, project, &form}, error)) << error.toStdString();
        // The file's settings, not the window's passing states while its boxes were set.
        EXPECT_TRUE(project.output() == c.given.output);
        // Saving straight after the load must write the same template value that was loaded.
        ASSERT_TRUE(saveProgramTemplate(again, {layers, project, &form}, error)) << error.toStdString();
        EXPECT_EQ(jsonOf(readAll(again)), jsonOf(readAll(given)));
    }
}

// Each of these used to be accepted and drawn as the built-in badge.
TEST_F(TemplateTest, PicturesTheLayerCannotReadAreRefusedNamingTheFieldAndTheReason)
{
    // Varied colours and alpha make a PNG large enough that half of it is clearly cut off.
    QImage striped(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) striped.setPixel(x, y, qRgba(x * 4, y * 4, (x ^ y) * 4, 200));
    QByteArray whole;
    {
        QBuffer buffer(&whole);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(striped.save(&buffer, "PNG"));
    }
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"truncated.png", whole.left(whole.size() / 2), "damaged or incomplete"},
        {"empty-size.png", pngClaiming(0, 0), "damaged or incomplete"},
        {"claims-30000.png", pngClaiming(30000, 30000), "too large: 30000×30000"},
        {"not-a-picture.png", QByteArray("just some text"), "not a picture this program can read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each file is written under its case name, and that name must appear in the error.
        writeAll(folder + "/" + c.name, c.bytes);
        WatermarkTemplate t = sampleTemplate(folder);
        std::get<TemplateImageLayer>(t.layers[1]).Picture = c.name;
        WatermarkTemplate read;
        QString error;
        EXPECT_FALSE(parseTemplate(templateJson(t, folder), folder, read, error));
        EXPECT_TRUE(error.startsWith("layers[1].picture: ")) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        EXPECT_TRUE(error.contains(c.name)) << error.toStdString();
    }
}

TEST_F(ProgramTemplateTest, APictureThatCannotBeReadIsNamedToTheUser)
{
    // A PNG whose header claims 0×0, which the picture check refuses.
    writeAll(folder + "/half.png", pngClaiming(0, 0));
    WatermarkTemplate t = sampleTemplate(folder);
    std::get<TemplateImageLayer>(t.layers[1]).Picture = "half.png";
    QString error;
    // Saving does not check the picture; only loading it fails.
    ASSERT_TRUE(saveTemplate(t, folder + "/t.json", error)) << error.toStdString();
    LayerList layers;
    Project project;
    EXPECT_FALSE(loadProgramTemplate(folder + "/t.json", {layers, project, nullptr}, error));
    EXPECT_TRUE(error.contains("layers[1].picture:")) << error.toStdString();
    // The user is given the absolute path of the picture, not only the field name.
    EXPECT_TRUE(error.contains(folder + "/half.png")) << error.toStdString();
    // A refused load leaves the layer list empty.
    EXPECT_EQ(layers.Count(), 0);
}

TEST_F(ProgramTemplateTest, ASettingNoTemplateCouldLoadIsRefusedAndABrokenTemplateChangesNothing)
{
    LayerList layers;
    layers.Add(new TSignLayer(ShapeRectangle));
    Project project;
    project.setEffect(EffectNoise, 9);
    // The snapshot published before, to check that a failed load publishes nothing new.
    const SnapshotPtr published = project.snapshot();
    TOutPut_form form{Settings(folders)};
    followOutputSettings(form, project);
    // Before the profile is first chosen the audio box offers "FLAC", which AVI does not.
    form.audioEncoderBox->setCurrentText("FLAC");
    QString error;
    // A setting no template could load is refused when saving, naming the field, and no file is
    // written.
    EXPECT_FALSE(saveProgramTemplate(folder + "/flac.json", {layers, project, &form}, error));
    EXPECT_TRUE(error.startsWith("output.audioEncoder:")) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + "/flac.json"));

    // Format, version and layers are valid, but effects is missing.
    writeAll(folder + "/broken.json", R"({"format": "quorvel-template", "version": 1, "layers": []})");
    EXPECT_FALSE(loadProgramTemplate(folder + "/broken.json", {layers, project, &form}, error));
    EXPECT_TRUE(error.contains("effects: missing")) << error.toStdString();
    // The refused load changed nothing: the layer, the effect value and the published snapshot are
    // all as before.
    EXPECT_EQ(layers.Count(), 1);
    EXPECT_EQ(project.effects().Noise, 9);
    EXPECT_EQ(project.snapshot(), published);  // nothing published either
}

}  // namespace
