/*
 * Reads and writes watermark templates as a JSON document with format, version, layers, effects
 * and output, and converts between templates, LayerList objects and resolved output settings. Each
 * record's fields are listed once in visit functions. Reader applies them with range checks and
 * rejects unknown fields, and Writer applies them to build JSON, so both directions keep the same
 * names. Loading checks size, structure, per-layer and whole-template budgets, picture files, and
 * that every output box text is offered by the chosen profile. Saving builds the JSON, parses it
 * back without reading pictures, and only then writes the file.
 */
#include "core/Template.h"

#include "core/FileClaim.h"
#include "core/Profiles.h"
#include "layers/DefaultPicture.h"
#include "layers/ImagePictureFrames.h"
#include "layers/LayerLimits.h"
#include "layers/LayerList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <cmath>
#include <limits>

namespace qv {
namespace {

// The top-level "format" field must equal this text exactly.
const QString kFormatName = QStringLiteral("quorvel-template");
// Input and output are both capped at 16 MiB: readTemplateBytes stops one byte past the cap, and
// saveTemplate refuses larger JSON.
constexpr qint64 kLargestFileBytes = 16 * 1024 * 1024;

// The layers' shared limits keep every value drawable in bounded time and memory.
using namespace qv::limits;
constexpr int64_t kInt32Min = Int32Min;
constexpr int64_t kInt32Max = Int32Max;
constexpr int64_t kLargestTime = LargestTime;
constexpr int64_t kLargestAngle = LargestAngle;
constexpr double kLargestPosition = LargestPosition;
constexpr int64_t kLargestPixels = LargestPixels;
constexpr int64_t kLargestColour = LargestColour;
constexpr double kLargestRatio = LargestRatio;
constexpr int kMostKeys = MostKeys;
constexpr int kMostLines = MostLines;
constexpr int kMostPoints = MostPoints;
constexpr int kLongestText = LongestText;

// Seventeen significant digits print any double exactly, so range messages show the true bounds.
QString numberText(double value) { return QString::number(value, 'g', 17); }

// Reads one JSON object field by field. The first problem found is kept, with the path of the
// field; later calls do nothing. Fields the visit did not ask for are unknown.
class Reader {
public:
    // error is a reference shared by a Reader and all its inner Readers. One failure anywhere
    // therefore makes every later read do nothing.
    Reader(const QJsonObject& object, QString path, QString& error)
        : object_(object), path_(std::move(path)), error_(error)
    {
    }

    bool failed() const { return !error_.isEmpty(); }
    QString fieldPath(const QString& name) const
    {
        return path_.isEmpty() ? name : path_ + QLatin1Char('.') + name;
    }
    void fail(const QString& field, const QString& problem)
    {
        // Only the first message is kept; later calls leave it unchanged.
        if (!failed()) error_ = field + QStringLiteral(": ") + problem;
    }

    // The value of a field that must be present; null when it is not (the error is set).
    std::optional<QJsonValue> take(const char* name)
    {
        // After a failure, nothing more is read or marked seen.
        if (failed()) return std::nullopt;
        const QString key = QString::fromLatin1(name);
        // The field is marked seen before the lookup, so a missing field is not reported as
        // unknown by finish as well.
        seen_.insert(key);
        const auto it = object_.constFind(key);
        if (it == object_.constEnd()) {
            fail(fieldPath(key), QStringLiteral("missing"));
            return std::nullopt;
        }
        return it.value();
    }

    void real(const char* name, double& v, double lo, double hi)
    {
        const auto value = take(name);
        if (!value) return;
        const QString field = fieldPath(QString::fromLatin1(name));
        // A JSON number is required; a string such as "1.5" is refused.
        if (!value->isDouble()) return fail(field, QStringLiteral("expected a number"));
        const double d = value->toDouble();
        // Both bounds are valid values. Non-finite numbers fail together with out-of-range ones.
        if (!std::isfinite(d) || d < lo || d > hi)
            return fail(field, QStringLiteral("expected a number from %1 to %2")
                                   .arg(numberText(lo), numberText(hi)));
        // v is changed only after every check passed; on failure it keeps its previous value.
        v = d;
    }

    template <class I>
    void integer(const char* name, I& v, int64_t lo, int64_t hi)
    {
        const auto value = take(name);
        if (!value) return;
        const QString field = fieldPath(QString::fromLatin1(name));
        const QString expected = QStringLiteral("expected a whole number from %1 to %2").arg(lo).arg(hi);
        if (!value->isDouble()) return fail(field, expected);
        const double d = value->toDouble();
        // JSON numbers arrive as double, so a value counts as whole when it equals its truncation:
        // 3.0 passes and 3.5 fails.
        if (!std::isfinite(d) || d != std::trunc(d) || d < double(lo) || d > double(hi))
            return fail(field, expected);
        // The value is converted through int64_t to the field's own type. The range test above is
        // what keeps it within that type.
        v = I(int64_t(d));
    }

    void boolean(const char* name, bool& v)
    {
        const auto value = take(name);
        if (!value) return;
        if (!value->isBool())
            return fail(fieldPath(QString::fromLatin1(name)), QStringLiteral("expected true or false"));
        v = value->toBool();
    }

    void text(const char* name, QString& v)
    {
        const auto value = take(name);
        if (!value) return;
        const QString field = fieldPath(QString::fromLatin1(name));
        if (!value->isString()) return fail(field, QStringLiteral("expected a text"));
        // The length is QString::size, counted in UTF-16 code units.
        if (value->toString().size() > kLongestText) return fail(field, QStringLiteral("text too long"));
        v = value->toString();
    }

    // A colour may be any negative int32 but is capped above at LargestColour.
    void colour(const char* name, int32_t& v) { integer(name, v, kInt32Min, kLargestColour); }

    void rect(const char* name, TRect& v)
    {
        const auto value = take(name);
        if (!value) return;
        const QString field = fieldPath(QString::fromLatin1(name));
        if (!value->isObject()) return fail(field, QStringLiteral("expected an object"));
        // The inner reader reports paths such as "Bounds.Left" under this field's own path and
        // shares the same error text.
        Reader inner(value->toObject(), field, error_);
        inner.integer("Left", v.Left, kInt32Min, kInt32Max);
        inner.integer("Top", v.Top, kInt32Min, kInt32Max);
        inner.integer("Right", v.Right, kInt32Min, kInt32Max);
        inner.integer("Bottom", v.Bottom, kInt32Min, kInt32Max);
        // Extra fields inside the rectangle are refused.
        inner.finish();
    }

    // Vertices as [x, y] pairs of pixels.
    void points(const char* name, TArrayOfFixedPoint& v)
    {
        const auto value = take(name);
        if (!value) return;
        const QString field = fieldPath(QString::fromLatin1(name));
        if (!value->isArray()) return fail(field, QStringLiteral("expected a list of [x, y] pairs"));
        const QJsonArray list = value->toArray();
        // The count is checked before any pair is read.
        if (list.size() > kMostPoints) return fail(field, QStringLiteral("too many points"));
        TArrayOfFixedPoint points;
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString at = field + QStringLiteral("[%1]").arg(i);
            const QJsonArray pair = list.at(i).toArray();
            // A non-array element is caught by both isArray and the size test. Each coordinate
            // must be a JSON number.
            if (!list.at(i).isArray() || pair.size() != 2 || !pair.at(0).isDouble()
                || !pair.at(1).isDouble())
                return fail(at, QStringLiteral("expected [x, y]"));
            const double x = pair.at(0).toDouble(), y = pair.at(1).toDouble();
            const double limit = double(kLargestPixels);
            // Each coordinate must lie within plus or minus LargestPixels before it is turned into
            // a fixed point.
            if (!(std::abs(x) <= limit) || !(std::abs(y) <= limit))
                return fail(at, QStringLiteral("expected pixels from -%1 to %1").arg(kLargestPixels));
            points.push_back(toFixedPoint(QPointF(x, y)));
        }
        // The list replaces v only when every pair passed.
        v = std::move(points);
    }

    void finish()
    {
        // Unknown fields are looked for only when no earlier field failed, so the message names
        // the first real problem.
        if (failed()) return;
        for (auto it = object_.constBegin(); it != object_.constEnd(); ++it)
            if (!seen_.contains(it.key())) return fail(fieldPath(it.key()), QStringLiteral("unknown field"));
    }

private:
    QJsonObject object_;
    QString path_;
    QString& error_;
    QSet<QString> seen_;
};

// Writes the same fields the Reader reads, from the same visits.
class Writer {
public:
    // Writer ignores the bounds and writes values as they are; the reload in saveTemplate is where
    // a written value meets the limits.
    QJsonObject object;

    void real(const char* name, double v, double, double) { object.insert(QLatin1String(name), v); }
    template <class I>
    void integer(const char* name, I v, int64_t, int64_t)
    {
        object.insert(QLatin1String(name), qint64(v));
    }
    void boolean(const char* name, bool v) { object.insert(QLatin1String(name), v); }
    void text(const char* name, const QString& v) { object.insert(QLatin1String(name), v); }
    // The bounds are not used when writing, hence the zeros.
    void colour(const char* name, int32_t v) { integer(name, v, 0, 0); }
    void rect(const char* name, const TRect& v)
    {
        object.insert(QLatin1String(name),
                      QJsonObject{{"Left", v.Left}, {"Top", v.Top}, {"Right", v.Right},
                                  {"Bottom", v.Bottom}});
    }
    void points(const char* name, const TArrayOfFixedPoint& v)
    {
        QJsonArray list;
        for (const TFixedPoint& p : v)
            list.append(QJsonArray{pixelsFromFixed(p.X), pixelsFromFixed(p.Y)});
        object.insert(QLatin1String(name), list);
    }
};

// One list of fields per record: reading and writing cannot drift apart. The placement every
// kind's record shares (layers/LayerPlacement.h) first, then the kind's own fields.
template <class V, class P>
void visitPlacement(V& v, P& r)
{
    // The same function serves Reader with a mutable record and Writer with a const one. The call
    // order here is the order of fields in each written record.
    v.real("X", r.X, -kLargestPosition, kLargestPosition);
    v.real("Y", r.Y, -kLargestPosition, kLargestPosition);
    v.integer("Opacity", r.Opacity, 0, 255);
    v.integer("Angle", r.Angle, -kLargestAngle, kLargestAngle);
    v.integer("TurnAngle", r.TurnAngle, 0, 360);
    v.integer("KeyTime", r.KeyTime, 0, kLargestTime);
    v.integer("SelectedKey", r.SelectedKey, -1, kMostKeys);
}

// The third parameter is a null pointer of the record type; it only picks the overload for that
// record kind.
template <class V, class R>
void visitRecord(V& v, R& r, const TMyTEXT_LAYER*)
{
    visitPlacement(v, r);
    v.rect("Bounds", r.Bounds);
    v.boolean("AutoSize", r.AutoSize);
    v.real("FontRatio", r.FontRatio, 0, kLargestRatio);
    v.real("GapRatio", r.GapRatio, -kLargestRatio, kLargestRatio);
    v.integer("BlockWidth", r.BlockWidth, kInt32Min, kInt32Max);
    v.integer("BlockHeight", r.BlockHeight, kInt32Min, kInt32Max);
    v.integer("LineHeight", r.LineHeight, kInt32Min, kInt32Max);
    v.colour("TextColor", r.TextColor);
    v.boolean("Tile", r.Tile);
    v.integer("TileGap", r.TileGap, 0, LargestTileGap);
    v.boolean("Scroll", r.Scroll);
    // -1: a direction typed into the editor's box that is none of its items; drawn as vertical.
    v.integer("ScrollDirection", r.ScrollDirection, -1, 1);
    v.real("BandLength", r.BandLength, 0, double(kLargestPixels));
    v.real("ScrollSpeed", r.ScrollSpeed, 0, LargestScrollSpeed);
    v.boolean("ScrollLoop", r.ScrollLoop);
    v.boolean("FadeIn", r.FadeIn);
    v.boolean("FadeOut", r.FadeOut);
    v.boolean("Bold", r.Bold);
    v.boolean("Italic", r.Italic);
    v.text("FontName", r.FontName);
    v.integer("FontSize", r.FontSize, 0, LargestFontSize);
    v.integer("LineGap", r.LineGap, -LargestLineGap, LargestLineGap);
    v.integer("CharSpacing", r.CharSpacing, -LargestCharSpacing, LargestCharSpacing);
    v.boolean("AlignLeft", r.AlignLeft);
    v.boolean("AlignCenter", r.AlignCenter);
    v.boolean("AlignRight", r.AlignRight);
    v.integer("ScaleX", r.ScaleX, 0, LargestScale);
    v.integer("ScaleY", r.ScaleY, 0, LargestScale);
    v.boolean("Shadow", r.Shadow);
    v.colour("ShadowColor", r.ShadowColor);
    v.integer("ShadowOffset", r.ShadowOffset, -LargestShadowOffset, LargestShadowOffset);
    v.boolean("Outline", r.Outline);
    v.integer("OutlineWidth", r.OutlineWidth, 0, LargestOutlineWidth);
    v.boolean("OutlineFill", r.OutlineFill);
    v.colour("FillColor", r.FillColor);
    v.boolean("ArcText", r.ArcText);
    v.integer("ArcRadiusX", r.ArcRadiusX, 0, kLargestPixels);
    v.integer("ArcRadiusY", r.ArcRadiusY, 0, kLargestPixels);
    // Arc ends allow up to ten full turns either way.
    v.integer("ArcFrom", r.ArcFrom, -3600, 3600);
    v.integer("ArcTo", r.ArcTo, -3600, 3600);
}

template <class V, class R>
void visitRecord(V& v, R& r, const TMyImage_LAYER*)
{
    visitPlacement(v, r);
    v.integer("WidthPercent", r.WidthPercent, 0, LargestPercent);
    v.integer("HeightPercent", r.HeightPercent, 0, LargestPercent);
    v.rect("Bounds", r.Bounds);
    // BlendMode must be a whole number from 0 to 8.
    v.integer("BlendMode", r.BlendMode, 0, 8);
    v.boolean("Tile", r.Tile);
    v.integer("TileGap", r.TileGap, 0, LargestTileGap);
    v.boolean("AutoSize", r.AutoSize);
    v.real("AutoWidthRatio", r.AutoWidthRatio, 0, kLargestRatio);
    v.real("AutoHeightRatio", r.AutoHeightRatio, 0, kLargestRatio);
    v.integer("DrawnWidth", r.DrawnWidth, kInt32Min, kInt32Max);
    v.integer("DrawnHeight", r.DrawnHeight, kInt32Min, kInt32Max);
}

template <class V, class R>
void visitRecord(V& v, R& r, const TMySign_LAYER*)
{
    visitPlacement(v, r);
    // AppliedAngle shares the placement's angle range.
    v.integer("AppliedAngle", r.AppliedAngle, -kLargestAngle, kLargestAngle);
    v.integer("LineWidth", r.LineWidth, 0, LargestLineWidth);
    v.points("Points", r.Points);
    v.colour("LineColor", r.LineColor);
    v.colour("FillColor", r.FillColor);
    v.boolean("Arrow", r.Arrow);
    v.integer("ArrowSize", r.ArrowSize, 0, LargestArrowSize);
    v.boolean("Closed", r.Closed);
    v.boolean("Filled", r.Filled);
}

template <class V, class E>
void visitEffects(V& v, E& e)
{
    // Eleven effect values. Flips are 0 or 1, colour adjustments run from -255 to 255, and the
    // rest start at 0.
    v.integer("FlipHorizontal", e.FlipHorizontal, 0, 1);
    v.integer("FlipVertical", e.FlipVertical, 0, 1);
    v.integer("Lightness", e.Lightness, -255, 255);
    v.integer("Contrast", e.Contrast, -255, 255);
    v.integer("Saturation", e.Saturation, -255, 255);
    v.integer("Mosaic", e.Mosaic, 0, 100);
    v.integer("Blur", e.Blur, 0, 10);
    v.integer("Sharpen", e.Sharpen, 0, 10);
    v.integer("Emboss", e.Emboss, 0, 10);
    v.integer("Noise", e.Noise, 0, 255);
    v.integer("OldFilm", e.OldFilm, 0, 10);
}

// The boxes of the output window by their field names, in window order.
struct BoxField {
    const char* name;
    QString TemplateOutput::*text;
    BoxChoice OutputSettings::*choice;
};
// Each name is also the box key that boxItems understands.
const BoxField kBoxFields[] = {
    {"frameSize", &TemplateOutput::frameSize, &OutputSettings::frameSize},
    {"videoBitrate", &TemplateOutput::videoBitrate, &OutputSettings::videoBitrate},
    {"videoEncoder", &TemplateOutput::videoEncoder, &OutputSettings::videoEncoder},
    {"frameRate", &TemplateOutput::frameRate, &OutputSettings::frameRate},
    {"aspectRatio", &TemplateOutput::aspectRatio, &OutputSettings::aspectRatio},
    {"norm", &TemplateOutput::norm, &OutputSettings::norm},
    {"audioChannels", &TemplateOutput::audioChannels, &OutputSettings::audioChannels},
    {"audioEncoder", &TemplateOutput::audioEncoder, &OutputSettings::audioEncoder},
    {"audioBitrate", &TemplateOutput::audioBitrate, &OutputSettings::audioBitrate},
    {"sampleRate", &TemplateOutput::sampleRate, &OutputSettings::sampleRate},
    {"volume", &TemplateOutput::volume, &OutputSettings::volume},
};

const QString kNewFolder = QStringLiteral("new folder");
const QString kOriginalFolders = QStringLiteral("original folders");

// Returns the position in profileItems, which equals the profile index, or -1 for an unknown text.
int profileIndexOf(const QString& item) { return profileItems().indexOf(item); }

QString quotedItems(const QStringList& items)
{
    QStringList quoted;
    // Example: the list PAL, NTSC becomes the text "PAL", "NTSC" used in error messages.
    for (const QString& item : items) quoted << QLatin1Char('"') + item + QLatin1Char('"');
    return quoted.join(QStringLiteral(", "));
}

// The box's item index of text, or a message naming the field.
bool findItem(const QString& profile, const BoxField& box, const QString& text, int& index,
              QString& error)
{
    const QStringList items = boxItems(profile, QString::fromLatin1(box.name));
    // Matching is exact and case-sensitive, so "auto" does not match "Auto".
    index = items.indexOf(text);
    if (index >= 0) return true;
    // The message goes straight into error, without a Reader, because the caller returns false at
    // once.
    error = QStringLiteral("output.%1: \"%2\" is not offered for this profile; choose one of %3")
                .arg(QString::fromLatin1(box.name), text, quotedItems(items));
    return false;
}

void readOutput(Reader& r, TemplateOutput& o)
{
    QString destination;
    r.text("destination", destination);
    // Only the two fixed texts are accepted. toNewFolder is true only for "new folder", including
    // when reading failed and destination stayed empty.
    if (!r.failed() && destination != kNewFolder && destination != kOriginalFolders)
        r.fail(r.fieldPath(QStringLiteral("destination")),
               QStringLiteral("expected \"%1\" or \"%2\"").arg(kNewFolder, kOriginalFolders));
    o.toNewFolder = destination == kNewFolder;
    r.text("folder", o.folder);
    r.text("profile", o.profile);
    // The profile is checked by exact item text, so an unknown profile fails before any box is
    // read.
    if (!r.failed() && profileIndexOf(o.profile) < 0)
        r.fail(r.fieldPath(QStringLiteral("profile")),
               QStringLiteral("\"%1\" is not a profile; choose one of %2")
                   .arg(o.profile, quotedItems(profileItems())));
    // Box texts are read only as texts here. Whether each is an item of the profile is checked
    // later by resolveOutputSettings.
    for (const BoxField& box : kBoxFields) r.text(box.name, o.*box.text);
    r.boolean("vbr", o.vbr);
    r.boolean("subtitles", o.subtitles);
    r.finish();
}

// folder arrives already rewritten by pathForFile, so it can differ from o.folder.
QJsonObject writeOutput(const TemplateOutput& o, const QString& folder)
{
    Writer w;
    w.text("destination", o.toNewFolder ? kNewFolder : kOriginalFolders);
    w.text("folder", folder);
    w.text("profile", o.profile);
    for (const BoxField& box : kBoxFields) w.text(box.name, o.*box.text);
    w.boolean("vbr", o.vbr);
    w.boolean("subtitles", o.subtitles);
    return w.object;
}

template <class Record>
void readKeys(Reader& r, std::vector<Record>& keys, QString& error)
{
    // keys must be present, even as an empty list.
    const auto value = r.take("keys");
    if (!value) return;
    const QString field = r.fieldPath(QStringLiteral("keys"));
    if (!value->isArray()) return r.fail(field, QStringLiteral("expected a list"));
    const QJsonArray list = value->toArray();
    if (list.size() > kMostKeys) return r.fail(field, QStringLiteral("too many keys"));
    std::vector<Record> read;
    // The loop stops at the first failure in any key.
    for (qsizetype i = 0; i < list.size() && !r.failed(); ++i) {
        const QString at = field + QStringLiteral("[%1]").arg(i);
        if (!list.at(i).isObject()) return r.fail(at, QStringLiteral("expected an object"));
        Record key;
        Reader inner(list.at(i).toObject(), at, error);
        visitRecord(inner, key, static_cast<const Record*>(nullptr));
        inner.finish();
        // Drawing walks the keys in order and relies on their times never going back.
        if (!inner.failed() && !read.empty() && key.KeyTime < read.back().KeyTime)
            inner.fail(at + QStringLiteral(".KeyTime"),
                       QStringLiteral("keys must stand in ascending KeyTime order"));
        read.push_back(key);
    }
    // keys is replaced only when every key read and passed the order check; a failed key pushed
    // above is thrown away with read.
    if (!r.failed()) keys = std::move(read);
}

template <class Record>
void readSettings(Reader& r, Record& settings, QString& error)
{
    const auto value = r.take("settings");
    if (!value) return;
    const QString field = r.fieldPath(QStringLiteral("settings"));
    if (!value->isObject()) return r.fail(field, QStringLiteral("expected an object"));
    Reader inner(value->toObject(), field, error);
    // Fields go straight into settings, which can leave it partly filled on failure. readLayer
    // then drops the whole layer.
    visitRecord(inner, settings, static_cast<const Record*>(nullptr));
    inner.finish();
}

template <class Record>
QJsonObject writeRecord(const Record& record)
{
    Writer w;
    visitRecord(w, record, static_cast<const Record*>(nullptr));
    return w.object;
}

template <class Record>
QJsonArray writeKeys(const std::vector<Record>& keys)
{
    QJsonArray list;
    for (const Record& key : keys) list.append(writeRecord(key));
    return list;
}

QString absoluteFrom(const QString& baseFolder, const QString& path)
{
    // An empty path, meaning the built-in picture or no folder, stays empty. A relative path is
    // taken from baseFolder, and cleanPath removes "." and ".." steps.
    if (path.isEmpty()) return {};
    return QDir::cleanPath(QDir(baseFolder).absoluteFilePath(path));
}

// The path as the template at templateFolder writes it: unchanged when it already leads there
// from templateFolder, relative when it lies inside templateFolder, absolute otherwise.
QString pathForFile(const QString& written, const QString& baseFolder, const QString& templateFolder)
{
    if (written.isEmpty()) return written;
    const QString absolute = absoluteFrom(baseFolder, written);
    // A relative path that resolves to the same file from the template's folder is kept exactly as
    // written.
    if (QDir::isRelativePath(written) && absoluteFrom(templateFolder, written) == absolute)
        return written;
    // Example: base /a, template folder /a/t. "t/logo.png" becomes "logo.png". "logo.png" resolves
    // to /a/logo.png, its relative form "../logo.png" starts with "..", so the absolute path is
    // written.
    const QString relative = QDir(templateFolder).relativeFilePath(absolute);
    // relativeFilePath can return an absolute path when no relative one exists, such as on another
    // drive, hence the isRelativePath test.
    if (!relative.startsWith(QLatin1String("..")) && QDir::isRelativePath(relative)) return relative;
    return absolute;
}

void readLines(Reader& r, QStringList& lines)
{
    const auto value = r.take("lines");
    if (!value) return;
    const QString field = r.fieldPath(QStringLiteral("lines"));
    if (!value->isArray()) return r.fail(field, QStringLiteral("expected a list of texts"));
    const QJsonArray list = value->toArray();
    if (list.size() > kMostLines) return r.fail(field, QStringLiteral("too many lines"));
    QStringList read;
    qsizetype characters = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Each line is limited on its own here; the total over all lines is limited afterwards.
        if (!list.at(i).isString() || list.at(i).toString().size() > kLongestText)
            return r.fail(field + QStringLiteral("[%1]").arg(i), QStringLiteral("expected a text"));
        read << list.at(i).toString();
        characters += read.back().size();
    }
    // The whole-layer total is checked only after every line passed.
    if (characters > LongestLayerText)
        return r.fail(field, QStringLiteral("too much text (%1 characters; at most %2)")
                                 .arg(characters)
                                 .arg(LongestLayerText));
    lines = read;
}

// Pictures are read when a template is loaded; a template being saved is checked without them.
enum class Pictures { Read, Skip };

void checkPicture(Reader& r, const QString& written, const QString& baseFolder, Pictures pictures)
{
    // Nothing is checked after an earlier failure, for the built-in picture (empty text), or when
    // a save is checked with Pictures::Skip.
    if (r.failed() || written.isEmpty() || pictures == Pictures::Skip) return;
    const QString field = r.fieldPath(QStringLiteral("picture"));
    const QString path = absoluteFrom(baseFolder, written);
    const QFileInfo info(path);
    if (!info.exists()) return r.fail(field, QStringLiteral("no such file: ") + path);
    // Read as the layer will read it: a picture the layer cannot use would be drawn as the
    // built-in badge instead.
    QString reason = QStringLiteral("not a picture this program can read");
    // A directory at the path fails with the default reason. Otherwise checkPictureFile may set
    // reason to its own text.
    if (!info.isFile() || !checkPictureFile(path, reason)) r.fail(field, reason + QStringLiteral(": ") + path);
}

std::optional<TemplateLayer> readLayer(const QJsonValue& value, const QString& at,
                                       const QString& baseFolder, Pictures pictures, QString& error)
{
    if (!value.isObject()) {
        error = at + QStringLiteral(": expected an object");
        return std::nullopt;
    }
    Reader r(value.toObject(), at, error);
    QString kind;
    // kind is read first because its value decides which fields are read next.
    r.text("kind", kind);
    std::optional<TemplateLayer> layer;
    if (kind == QLatin1String("text")) {
        TemplateTextLayer t;
        r.boolean("enabled", t.Enabled);
        readLines(r, t.Lines);
        readSettings(r, t.Settings, error);
        readKeys(r, t.Keys, error);
        layer = std::move(t);
    } else if (kind == QLatin1String("image")) {
        TemplateImageLayer t;
        r.boolean("enabled", t.Enabled);
        r.text("picture", t.Picture);
        // The picture is checked right after its field, so a bad picture is reported before that
        // layer's settings.
        checkPicture(r, t.Picture, baseFolder, pictures);
        r.boolean("keepLooping", t.KeepLooping);
        readSettings(r, t.Settings, error);
        readKeys(r, t.Keys, error);
        layer = std::move(t);
    } else if (kind == QLatin1String("shape")) {
        TemplateShapeLayer t;
        r.boolean("enabled", t.Enabled);
        // shapeKind must lie from ShapeLine to ShapeCircle.
        r.integer("shapeKind", t.ShapeKind, ShapeLine, ShapeCircle);
        readSettings(r, t.Settings, error);
        readKeys(r, t.Keys, error);
        layer = std::move(t);
    } else if (!r.failed()) {
        r.fail(r.fieldPath(QStringLiteral("kind")), QStringLiteral("expected \"text\", \"image\" or \"shape\""));
    }
    // finish runs after the kind's fields, so a field of another kind, such as picture on a text
    // layer, is reported as unknown.
    r.finish();
    if (r.failed()) return std::nullopt;
    return layer;
}

QJsonObject writeLayer(const TemplateLayer& layer, const QString& baseFolder,
                       const QString& templateFolder)
{
    QJsonObject o;
    // The field names match what readLayer takes, so a written layer reads back.
    if (const auto* t = std::get_if<TemplateTextLayer>(&layer)) {
        o.insert("kind", "text");
        o.insert("enabled", t->Enabled);
        o.insert("lines", QJsonArray::fromStringList(t->Lines));
        o.insert("settings", writeRecord(t->Settings));
        o.insert("keys", writeKeys(t->Keys));
    } else if (const auto* i = std::get_if<TemplateImageLayer>(&layer)) {
        o.insert("kind", "image");
        o.insert("enabled", i->Enabled);
        // The picture path is rewritten for the template's folder by pathForFile.
        o.insert("picture", pathForFile(i->Picture, baseFolder, templateFolder));
        o.insert("keepLooping", i->KeepLooping);
        o.insert("settings", writeRecord(i->Settings));
        o.insert("keys", writeKeys(i->Keys));
    } else if (const auto* s = std::get_if<TemplateShapeLayer>(&layer)) {
        o.insert("kind", "shape");
        o.insert("enabled", s->Enabled);
        o.insert("shapeKind", s->ShapeKind);
        o.insert("settings", writeRecord(s->Settings));
        o.insert("keys", writeKeys(s->Keys));
    }
    return o;
}

// The points of all shape layers together, weighted by their pens, within the budget; past it,
// the points of the layer where the budget runs out are named.
void checkShapePointBudget(Reader& r, const std::vector<TemplateLayer>& layers)
{
    int64_t total = 0;
    // The total runs over shape layers in list order. The first layer that pushes it past
    // ShapePointBudget is the one reported.
    for (size_t i = 0; i < layers.size() && !r.failed(); ++i) {
        const auto* shape = std::get_if<TemplateShapeLayer>(&layers[i]);
        if (!shape) continue;
        const int64_t weight = weightedShapePoints(shape->Settings, shape->Keys);
        total += weight;
        if (total <= ShapePointBudget) continue;
        QString field = QStringLiteral("layers[%1].settings.Points").arg(i);
        // The field names the first key holding the largest point list when that key has more
        // points than the settings; otherwise it names the settings.
        const size_t most = mostShapePoints(shape->Settings, shape->Keys);
        for (size_t k = 0; k < shape->Keys.size(); ++k)
            if (shape->Keys[k].Points.size() == most && shape->Settings.Points.size() < most) {
                field = QStringLiteral("layers[%1].keys[%2].Points").arg(i).arg(k);
                break;
            }
        r.fail(field, QStringLiteral("too many shape points: %1 points at line width %2 weigh %3, "
                                     "and the shape layers up to this one weigh %4; a template holds "
                                     "at most %5 (each point weighs 1 + line width / %6)")
                          .arg(most)
                          .arg(shape->Settings.LineWidth)
                          .arg(weight)
                          .arg(total)
                          .arg(ShapePointBudget)
                          .arg(PenWidthPerPoint));
    }
}

// Text and picture layers with Tile on, weighted by kind, within TiledLayerBudget; the one past
// it is named at its settings' Tile, or at the first key that turns Tile on when its settings do
// not.
template <class Layer>
QString tileField(const Layer& layer, size_t index)
{
    if (!layer.Settings.Tile)
        for (size_t k = 0; k < layer.Keys.size(); ++k)
            if (layer.Keys[k].Tile) return QStringLiteral("layers[%1].keys[%2].Tile").arg(index).arg(k);
    return QStringLiteral("layers[%1].settings.Tile").arg(index);
}

void checkTiledLayers(Reader& r, const std::vector<TemplateLayer>& layers)
{
    int weight = 0;
    for (size_t i = 0; i < layers.size() && !r.failed(); ++i) {
        QString field;
        // A text or picture layer counts when its settings or any of its keys turns Tile on. Shape
        // layers never count.
        if (const auto* t = std::get_if<TemplateTextLayer>(&layers[i]); t && anyTiled(t->Settings, t->Keys)) {
            field = tileField(*t, i);
            weight += TiledTextWeight;
        } else if (const auto* p = std::get_if<TemplateImageLayer>(&layers[i]); p && anyTiled(p->Settings, p->Keys)) {
            field = tileField(*p, i);
            weight += TiledPictureWeight;
        }
        // Layers that are not tiled leave field empty and are skipped. A tiled layer fails once
        // the running weight exceeds the budget.
        if (field.isEmpty() || weight <= TiledLayerBudget) continue;
        r.fail(field, QStringLiteral("too many tiled layers: the tiled layers up to this one weigh %1; a "
                                     "template holds at most %2 (a tiled text weighs %3, a tiled picture %4)")
                          .arg(weight)
                          .arg(TiledLayerBudget)
                          .arg(TiledTextWeight)
                          .arg(TiledPictureWeight));
    }
}

bool readDocument(const QJsonObject& root, const QString& baseFolder, Pictures pictures,
                  WatermarkTemplate& t, QString& error)
{
    // The root reader has an empty path, so its fields appear without a prefix, as in
    // "layers[2].kind".
    Reader r(root, QString(), error);
    QString format;
    r.text("format", format);
    if (!r.failed() && format != kFormatName)
        r.fail(QStringLiteral("format"), QStringLiteral("expected \"%1\"").arg(kFormatName));
    int version = 0;
    r.integer("version", version, kInt32Min, kInt32Max);
    // Only FormatVersion itself is accepted; older and newer versions both fail.
    if (!r.failed() && version != WatermarkTemplate::FormatVersion)
        r.fail(QStringLiteral("version"),
               QStringLiteral("version %1 is not supported (this program reads version %2)")
                   .arg(version)
                   .arg(WatermarkTemplate::FormatVersion));
    if (const auto layers = r.take("layers")) {
        if (!layers->isArray()) {
            r.fail(QStringLiteral("layers"), QStringLiteral("expected a list"));
        } else {
            const QJsonArray list = layers->toArray();
            // Too many layers fails before any layer is read, and the loop below then does
            // nothing.
            if (list.size() > MostLayers)
                r.fail(QStringLiteral("layers"), QStringLiteral("too many layers (%1; at most %2)")
                                                     .arg(list.size())
                                                     .arg(MostLayers));
            for (qsizetype i = 0; i < list.size() && !r.failed(); ++i) {
                // readLayer writes into the same error text, so a failed layer stops this loop
                // through r.failed().
                auto layer = readLayer(list.at(i), QStringLiteral("layers[%1]").arg(i), baseFolder, pictures, error);
                if (layer) t.layers.push_back(std::move(*layer));
            }
            // The budgets run after all layers are read and do nothing after an earlier failure.
            checkShapePointBudget(r, t.layers);
            checkTiledLayers(r, t.layers);
        }
    }
    if (const auto effects = r.take("effects")) {
        if (!effects->isObject()) {
            r.fail(QStringLiteral("effects"), QStringLiteral("expected an object"));
        } else {
            Reader inner(effects->toObject(), QStringLiteral("effects"), error);
            visitEffects(inner, t.effects);
            inner.finish();
        }
    }
    if (const auto output = r.take("output")) {
        if (!output->isObject()) {
            r.fail(QStringLiteral("output"), QStringLiteral("expected an object"));
        } else {
            Reader inner(output->toObject(), QStringLiteral("output"), error);
            // readOutput calls finish on the inner reader itself.
            readOutput(inner, t.output);
        }
    }
    // Top-level fields other than format, version, layers, effects and output are refused here.
    r.finish();
    if (r.failed()) return false;
    OutputSettings resolved;
    // The output box texts are matched against the profile's items only here. resolved is
    // discarded; only success and the message matter.
    return resolveOutputSettings(t, resolved, error);
}

}  // namespace

QString WatermarkTemplate::picturePath(const TemplateImageLayer& layer) const
{
    return absoluteFrom(baseFolder, layer.Picture);
}

QString WatermarkTemplate::destinationFolder() const
{
    return absoluteFrom(baseFolder, output.folder);
}

namespace {

bool parseTemplateJson(const QByteArray& json, const QString& baseFolder, Pictures pictures,
                       WatermarkTemplate& out, QString& error)
{
    // error is cleared first, so a non-empty error after the call always means this call failed.
    error.clear();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("not valid JSON at character %1: %2")
                    .arg(parseError.offset)
                    .arg(parseError.errorString());
        return false;
    }
    if (!document.isObject()) {
        error = QStringLiteral("expected a JSON object at the top");
        return false;
    }
    WatermarkTemplate read;
    // The base folder is made absolute and clean first, so every picture and folder path resolves
    // against the same form.
    read.baseFolder = QDir::cleanPath(QDir(baseFolder).absolutePath());
    if (!readDocument(document.object(), read.baseFolder, pictures, read, error)) {
        // A fallback message in case a failure left no message.
        if (error.isEmpty()) error = QStringLiteral("not a template");
        return false;
    }
    // out is replaced only on success; on failure it keeps its earlier value.
    out = std::move(read);
    return true;
}

}  // namespace

bool parseTemplate(const QByteArray& json, const QString& baseFolder, WatermarkTemplate& out,
                   QString& error)
{
    return parseTemplateJson(json, baseFolder, Pictures::Read, out, error);
}

bool readTemplateBytes(QIODevice& device, QByteArray& content, QString& error)
{
    content.clear();
    constexpr qint64 kPiece = 64 * 1024;
    QByteArray piece(kPiece, Qt::Uninitialized);
    for (;;) {
        // room allows one byte beyond the cap. A file of exactly kLargestFileBytes succeeds at the
        // next read of 0, while one byte more fails without reading the rest.
        const qint64 room = kLargestFileBytes + 1 - content.size();
        const qint64 got = device.read(piece.data(), std::min(kPiece, room));
        if (got < 0) {
            content.clear();
            error = QStringLiteral("cannot read the template file: ") + device.errorString();
            return false;
        }
        // A read of 0 bytes ends the input.
        if (got == 0) return true;
        content.append(piece.constData(), got);
        if (content.size() > kLargestFileBytes) {
            content.clear();
            error = QStringLiteral("the template file is too large (over %1 MB)")
                        .arg(kLargestFileBytes >> 20);
            return false;
        }
    }
}

bool loadTemplate(const QString& path, WatermarkTemplate& out, QString& error)
{
    QFile file(path);
    const QFileInfo info(path);
    // A directory, a missing file and an unopenable file all get the same message.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        error = path + QStringLiteral(": cannot read the template file");
        return false;
    }
    QByteArray content;
    if (!readTemplateBytes(file, content, error)) {
        error = path + QStringLiteral(": ") + error;
        return false;
    }
    // Relative picture and folder paths in the file are taken from the template file's own folder.
    if (!parseTemplate(content, info.absolutePath(), out, error)) {
        error = path + QStringLiteral(": ") + error;
        return false;
    }
    return true;
}

QByteArray templateJson(const WatermarkTemplate& t, const QString& templateFolder)
{
    // The template folder is made absolute and clean so that pathForFile compares like with like.
    const QString folder = QDir::cleanPath(QDir(templateFolder).absolutePath());
    QJsonArray layers;
    for (const TemplateLayer& layer : t.layers) layers.append(writeLayer(layer, t.baseFolder, folder));
    Writer effects;
    visitEffects(effects, t.effects);
    QJsonObject root;
    root.insert("format", kFormatName);
    root.insert("version", WatermarkTemplate::FormatVersion);
    root.insert("layers", layers);
    root.insert("effects", effects.object);
    // The output folder is rewritten the same way as picture paths.
    root.insert("output", writeOutput(t.output, pathForFile(t.output.folder, t.baseFolder, folder)));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool saveTemplate(const WatermarkTemplate& t, const QString& path, QString& error)
{
    // Whole or not at all, and a link at the name is replaced rather than written through.
    const QFileInfo info(path);
    // Paths are written for the folder the file is saved into.
    const QByteArray json = templateJson(t, info.absolutePath());
    // A template that would not load again is not written: the editors can make layers beyond
    // what a template holds (more layers, lines or text than it takes).
    if (json.size() > kLargestFileBytes) {
        error = QStringLiteral("Not saved: the template would be larger than a template may be");
        return false;
    }
    WatermarkTemplate again;
    // The reload checks structure, ranges, budgets and output items. Picture files need not exist
    // for this check.
    if (!parseTemplateJson(json, info.absolutePath(), Pictures::Skip, again, error)) {
        error.prepend(QStringLiteral("Not saved: the template could not be loaded again: "));
        return false;
    }
    return writeWholeFile(info.absoluteFilePath(), json, &error);
}

void buildLayers(const WatermarkTemplate& t, LayerList& list)
{
    // Add puts a layer on top: add from the bottom up.
    for (auto it = t.layers.rbegin(); it != t.layers.rend(); ++it) {
        TLayer* made = nullptr;
        if (const auto* d = std::get_if<TemplateTextLayer>(&*it)) {
            auto* layer = new TTextLayer(d->Lines);
            layer->Settings = d->Settings;
            // Text keys are copied into separately allocated records, while image and shape layers
            // take their key vectors as they are.
            for (const TMyTEXT_LAYER& key : d->Keys)
                layer->Keys.push_back(std::make_unique<TMyTEXT_LAYER>(key));
            made = layer;
        } else if (const auto* i = std::get_if<TemplateImageLayer>(&*it)) {
            // t.picturePath gives an absolute path, or an empty one for the built-in picture.
            auto* layer = new TImageLayer(DefaultPicture(), t.picturePath(*i), DefaultMask());
            layer->KeepLooping = i->KeepLooping;
            layer->Settings = i->Settings;
            layer->Keys = i->Keys;
            made = layer;
        } else if (const auto* s = std::get_if<TemplateShapeLayer>(&*it)) {
            auto* layer = new TSignLayer(s->ShapeKind);
            layer->Settings = s->Settings;
            layer->Keys = s->Keys;
            made = layer;
        }
        // Enabled is set from the template record after construction, whichever kind was built.
        made->Enabled = std::visit([](const auto& d) { return d.Enabled; }, *it);
        list.Add(made);
    }
    // No layer is selected after building.
    list.SelectedLayer = -1;
}

std::vector<TemplateLayer> captureLayers(const LayerList& list)
{
    std::vector<TemplateLayer> layers;
    for (int index = 0; index < list.Count(); ++index) {
        TLayer* layer = list.At(index);
        // Layers of any other Kind are not captured.
        if (layer->Kind == KindText) {
            const auto* text = static_cast<const TTextLayer*>(layer);
            TemplateTextLayer d{text->Enabled, text->Lines, text->Settings, {}};
            for (const auto& key : text->Keys) d.Keys.push_back(*key);
            layers.emplace_back(std::move(d));
        } else if (layer->Kind == KindImage) {
            const auto* image = static_cast<const TImageLayer*>(layer);
            const QString picture =
                image->FileName.isEmpty() ? QString() : QFileInfo(image->FileName).absoluteFilePath();
            layers.emplace_back(TemplateImageLayer{image->Enabled, picture, image->KeepLooping,
                                                   image->Settings, image->Keys});
        } else if (layer->Kind == KindShape) {
            const auto* shape = static_cast<const TSignLayer*>(layer);
            layers.emplace_back(
                TemplateShapeLayer{shape->Enabled, shape->ShapeKind, shape->Settings, shape->Keys});
        }
    }
    return layers;
}

bool anyLayerEnabled(const WatermarkTemplate& t)
{
    for (const TemplateLayer& layer : t.layers)
        if (std::visit([](const auto& d) { return d.Enabled; }, layer)) return true;
    return false;
}

QStringList boxItems(const QString& profileItem, const QString& box)
{
    const int index = profileIndexOf(profileItem);
    // An unknown profile gives an empty list, and so does an unknown box name further down.
    // findItem then reports such a box as offering no items.
    if (index < 0) return {};
    const OutputProfile& profile = outputProfile(index);
    const QStringList autoOnly{QStringLiteral("Auto")};
    if (box == QLatin1String("frameSize")) {
        // VCD and DVD offer only Auto as a frame size, 3GP its own four sizes, and every other
        // profile the standard list.
        if (profile.sizes == ProfileSizes::AutoOnly) return autoOnly;
        return profile.sizes == ProfileSizes::ThreeGpp ? threeGppFrameSizes() : standardFrameSizes();
    }
    if (box == QLatin1String("frameRate")) return profile.frameRateAutoOnly ? autoOnly : frameRates();
    if (box == QLatin1String("videoBitrate")) return videoBitrates();
    if (box == QLatin1String("videoEncoder")) return profile.videoEncoders;
    if (box == QLatin1String("aspectRatio")) return aspectRatios();
    if (box == QLatin1String("norm")) return profile.norms;
    if (box == QLatin1String("audioChannels")) return audioChannelChoices();
    if (box == QLatin1String("audioEncoder")) return profile.audioEncoders;
    if (box == QLatin1String("audioBitrate")) return audioBitrates();
    if (box == QLatin1String("sampleRate")) return sampleRates();
    if (box == QLatin1String("volume")) return volumes();
    return {};
}

bool resolveOutputSettings(const WatermarkTemplate& t, OutputSettings& out, QString& error)
{
    const TemplateOutput& o = t.output;
    if (profileIndexOf(o.profile) < 0) {
        error = QStringLiteral("output.profile: \"%1\" is not a profile; choose one of %2")
                    .arg(o.profile, quotedItems(profileItems()));
        return false;
    }
    OutputSettings s;
    s.toNewFolder = o.toNewFolder;
    // An empty folder stays empty; any other is resolved against the template's base folder.
    s.folder = o.folder.isEmpty() ? QString() : t.destinationFolder();
    s.profileItem = o.profile;
    for (const BoxField& box : kBoxFields) {
        int index = 0;
        // The first box whose text is not offered stops resolution with its message. out is
        // assigned only after every box passed.
        if (!findItem(o.profile, box, o.*box.text, index, error)) return false;
        // BoxChoice keeps both the item index in that box and the text.
        s.*box.choice = BoxChoice{index, o.*box.text};
    }
    s.vbr = o.vbr;
    s.subtitles = o.subtitles;
    out = s;
    return true;
}

TemplateOutput templateOutput(const OutputSettings& s)
{
    TemplateOutput o;
    o.toNewFolder = s.toNewFolder;
    o.folder = s.folder;
    o.profile = s.profileItem;
    // This is the reverse of resolveOutputSettings: only each choice's text goes back, and the
    // folder is copied as it stands.
    for (const BoxField& box : kBoxFields) o.*box.text = (s.*box.choice).text;
    o.vbr = s.vbr;
    o.subtitles = s.subtitles;
    return o;
}

TemplateOutput defaultTemplateOutput()
{
    TemplateOutput o;
    o.toNewFolder = false;
    // The defaults are the first profile and each box's first item. value(0) would give an empty
    // text for a box with no items.
    o.profile = profileItems().first();
    for (const BoxField& box : kBoxFields)
        o.*box.text = boxItems(o.profile, QString::fromLatin1(box.name)).value(0);
    return o;
}

}  // namespace qv
