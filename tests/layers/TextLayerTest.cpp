/*
 * Unit tests drive TTextLayer through Draw and AddKey and check the layout arithmetic it passes to
 * a text renderer. Other tests cover the renderer's measuring and clamping, outline fonts,
 * fixed-point arc paths and coverage compositing. Most layout tests swap in RecordingRenderer via
 * setRenderer; it measures text with fixed sizes and logs each draw call, so expected coordinates
 * follow from plain sums. realLayer keeps the layer's own renderer for tests that look at real
 * glyph pixels. Both call setDefaults after construction, since a new layer starts with opacity 0,
 * which draws nothing.
 */
#include "layers/TextLayer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <gtest/gtest.h>
#include <random>
#include <map>

using qv::TTextLayer;

namespace {

// Text services with fixed measures that remember every drawing call, so that the layer's
// placement arithmetic can be checked to the pixel. drawText paints the line's box
// (width × height above the baseline) so that composited modes leave a known picture.
class RecordingRenderer : public qv::TextRenderer {
public:
    // One logged call; kind is "text", "outlined" or "path", and angle is the renderer's angle()
    // at the time of the call.
    struct Call {
        QString kind;
        QSize target;
        double x = 0, y = 0;
        QString line;
        QColor colour, fill;
        int angle = 0;
        qv::FixedPolyline path;
    };
    // Per-line overrides; otherwise textHeight gives 30 for a non-empty line and 0 for an empty
    // one, and textWidth gives 10 pixels per character.
    std::map<QString, int> widths, heights;
    std::vector<Call> calls;

    int textHeight(const QString& line, const qv::OutlineFont&) override
    {
        if (line.isEmpty()) return 0;
        auto it = heights.find(line);
        return it != heights.end() ? it->second : 30;
    }
    int textWidth(const QString& line, const qv::OutlineFont&) override
    {
        auto it = widths.find(line);
        return it != widths.end() ? it->second : 10 * int(line.size());
    }
    void drawText(QImage& target, double x, double y, const QString& line,
                  const qv::OutlineFont& font, const QColor& colour) override
    {
        calls.push_back({"text", target.size(), x, y, line, colour, {}, angle(), {}});
        // y is the baseline: the box reaches textHeight above it, so its top is y minus the
        // height.
        QPainter p(&target);
        p.fillRect(QRectF(x, y - textHeight(line, font), textWidth(line, font),
                          textHeight(line, font)),
                   colour);
    }
    void drawOutlined(QImage& target, double x, double y, const QString& line,
                      const qv::OutlineFont&, int, const QColor& outline,
                      const QColor& fill) override
    {
        // Outlined and path draws are only logged and paint nothing.
        calls.push_back({"outlined", target.size(), x, y, line, outline, fill, angle(), {}});
    }
    void drawOnPath(QImage& target, const qv::FixedPolyline& path, const QString& line,
                    const qv::OutlineFont&, const QColor& colour) override
    {
        calls.push_back({"path", target.size(), 0, 0, line, colour, {}, angle(), path});
    }
};

// Owns a raw TTextLayer and frees it through FreeLayer when the handle goes out of scope; recorder
// does not own the renderer it points at, which was moved into the layer.
struct LayerHandle {
    TTextLayer* layer;
    RecordingRenderer* recorder = nullptr;
    ~LayerHandle() { layer->FreeLayer(); }
    TTextLayer* operator->() const { return layer; }
};

// A plain, left-aligned, opaque layer anchored at 10 % / 10 %.
void setDefaults(qv::TMyTEXT_LAYER& s)
{
    s.X = 10;
    s.Y = 10;
    s.Opacity = 255;
    s.TextColor = 0x0000FF;  // red
    s.FontName = "Arial";
    s.FontSize = 40;
    // Neither axis is stretched, and the first line of each layout starts at the anchor.
    s.ScaleX = s.ScaleY = 100;
    s.AlignLeft = true;
    s.ShadowColor = 0x000000;
}

LayerHandle recordedLayer(const QStringList& lines)
{
    LayerHandle h{new TTextLayer(lines)};
    auto recorder = std::make_unique<RecordingRenderer>();
    // The pointer is taken before the unique_ptr moves into the layer, so the test can still read
    // the log afterwards.
    h.recorder = recorder.get();
    h->setRenderer(std::move(recorder));
    setDefaults(h->Settings);
    return h;
}

LayerHandle realLayer(const QStringList& lines)
{
    LayerHandle h{new TTextLayer(lines)};
    setDefaults(h->Settings);
    return h;
}

QImage greyFrame(int w, int h, QImage::Format format = QImage::Format_RGB32)
{
    QImage frame(w, h, format);
    // Mid grey, so both dark and light paint show up as changed pixels.
    frame.fill(QColor(100, 100, 100));
    return frame;
}

// Bounding box of the pixels that differ between two frames.
QRect changedArea(const QImage& before, const QImage& after)
{
    // Grows by each differing pixel; an empty QRect means the frames are identical.
    QRect area;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) area |= QRect(x, y, 1, 1);
    return area;
}

}  // namespace

TEST(TextLayer, CreateGivesAZeroRecordAndKindText)
{
    // A new layer keeps its lines, starts with a zeroed Settings record and no keys; AddKey stores
    // a copy, so later edits to Settings do not reach it.
    LayerHandle h{new TTextLayer({"a", "b"})};
    EXPECT_EQ(h->Kind, qv::KindText);
    EXPECT_TRUE(h->Enabled);
    EXPECT_EQ(h->Lines, QStringList({"a", "b"}));
    EXPECT_EQ(h->Settings.Opacity, 0);
    EXPECT_TRUE(h->Keys.empty());
    h->Settings.FontName = "Serif";
    h->AddKey();
    h->Settings.FontName = "Mono";
    ASSERT_EQ(h->Keys.size(), 1u);
    EXPECT_EQ(h->Keys[0]->FontName, "Serif");  // an independent copy
}

TEST(TextLayer, AlignmentOffsetsAgainstTheWidestLine)
{
    struct Case { bool left, center, right; double secondX; };
    const Case cases[] = {
        {true, false, false, 100},
        {false, true, false, 120},   // (100 − 60) div 2
        {false, false, true, 140},
        {false, false, false, 100},  // nothing set: as AlignLeft
    };
    for (const Case& c : cases) {
        LayerHandle h = recordedLayer({"wide", "narrow"});
        // With X = Y = 10 on a 1000-pixel frame the anchor is (100, 100); right and centre offsets
        // are taken against the widest line, 100.
        h.recorder->widths = {{"wide", 100}, {"narrow", 60}};
        h->Settings.AlignLeft = c.left;
        h->Settings.AlignCenter = c.center;
        h->Settings.AlignRight = c.right;
        QImage frame = greyFrame(1000, 1000);
        h->Draw(frame, true, 0);
        ASSERT_EQ(h.recorder->calls.size(), 2u);
        EXPECT_DOUBLE_EQ(h.recorder->calls[0].x, 100);
        EXPECT_DOUBLE_EQ(h.recorder->calls[1].x, c.secondX);
        EXPECT_DOUBLE_EQ(h.recorder->calls[1].y, 100 + 30);  // pitch = LH + gap
        EXPECT_EQ(h->Settings.BlockWidth, 100);
    }
}

TEST(TextLayer, OneLineAlignedRightOrCentreDrawsAsLeft)
{
    QImage left = greyFrame(200, 100);
    {
        LayerHandle h = realLayer({"A"});
        h->Draw(left, true, 0);
    }
    for (int mode = 0; mode < 2; ++mode) {
        LayerHandle h = realLayer({"A"});
        h->Settings.AlignLeft = false;
        (mode ? h->Settings.AlignRight : h->Settings.AlignCenter) = true;
        QImage frame = greyFrame(200, 100);
        h->Draw(frame, true, 0);
        EXPECT_EQ(frame, left);
    }
}

TEST(TextLayer, MeasuresTheBlockAndItsBounds)
{
    LayerHandle h = recordedLayer({"first", "second", "third"});
    h.recorder->widths = {{"first", 80}, {"second", 120}, {"third", 50}};
    h.recorder->heights = {{"first", 20}};
    // LineHeight comes from the first line (20, overriding the default 30), BlockWidth from the
    // widest line, 120, and BlockHeight is 3 × 20 + 2 × (−4) = 52.
    h->Settings.LineGap = -4;
    QImage frame = greyFrame(400, 300);
    h->Draw(frame, true, 0);
    EXPECT_EQ(h->Settings.LineHeight, 20);
    EXPECT_EQ(h->Settings.BlockWidth, 120);
    EXPECT_EQ(h->Settings.BlockHeight, 3 * 20 + 2 * -4);
    // Anchor (40, 30): the box starts one line height above the first baseline.
    EXPECT_EQ(h->Settings.Bounds, (qv::TRect{40, 10, 160, 62}));
    // The third baseline is 30 plus two pitches of 20 − 4 = 16.
    EXPECT_DOUBLE_EQ(h.recorder->calls[2].y, 30 + 2 * 16);
}

TEST(TextLayer, EmptyFirstLineTakesTheHeightOfASpace)
{
    LayerHandle h = recordedLayer({"", "x"});
    // An empty first line is measured as a single space, here 17 pixels high.
    h.recorder->heights = {{" ", 17}};
    QImage frame = greyFrame(400, 300);
    h->Draw(frame, true, 0);
    EXPECT_EQ(h->Settings.LineHeight, 17);

    LayerHandle real = realLayer({"", "B"});
    real->Draw(frame, true, 0);
    // With a real size-40 font the space gives a height between 10 and 40.
    EXPECT_GT(real->Settings.LineHeight, 10);
    EXPECT_LT(real->Settings.LineHeight, 40);
}

TEST(TextLayer, FullTurnTurnsStartsAndBoundsButZeroDoesNot)
{
    // A 90 × 33 box at (100, 67): turning its corners with rounded distances and directions
    // moves the top edge by one pixel even for a full turn.
    struct Case { int64_t angle; qv::TRect bounds; };
    const Case cases[] = {
        {0, {100, 67, 190, 100}},
        {360, {100, 68, 190, 100}},
        {90, {129, 38, 161, 128}},
    };
    for (const Case& c : cases) {
        LayerHandle h = recordedLayer({"line"});
        h.recorder->widths = {{"line", 90}};
        h.recorder->heights = {{"line", 33}};
        h->Settings.Angle = c.angle;
        QImage frame = greyFrame(1000, 1000);
        h->Draw(frame, true, 0);
        EXPECT_EQ(h->Settings.Bounds, c.bounds) << c.angle;
        const auto& call = h.recorder->calls.at(0);
        // The renderer receives the angle after normalisedAngle, while Bounds and the start
        // position come from the layer's own turning.
        EXPECT_EQ(call.angle, qv::normalisedAngle(c.angle));
        if (c.angle == 0) {
            EXPECT_EQ(call.x, 100.0);
            EXPECT_EQ(call.y, 100.0);
        } else if (c.angle == 360) {
            EXPECT_NE(call.x, 100.0);  // turned, by a full turn of the approximate pi
            EXPECT_NEAR(call.x, 100.0, 1e-3);
            EXPECT_NEAR(call.y, 100.0, 1e-3);
        } else {
            // The start (100, 100) turns a quarter counter-clockwise about (145, 83.5).
            EXPECT_NEAR(call.x, 145 + 16.5, 1e-3);
            EXPECT_NEAR(call.y, 83.5 + 45, 1e-3);
        }
    }
}

TEST(TextLayer, ShadowSitsAtTheOffsetWithHalfOpacity)
{
    LayerHandle h = recordedLayer({"shade"});
    h->Settings.Shadow = true;
    h->Settings.ShadowOffset = -3;
    h->Settings.ShadowColor = 0x00FF00;
    h->Settings.Opacity = 255;
    QImage frame = greyFrame(1000, 1000);
    h->Draw(frame, true, 0);
    ASSERT_EQ(h.recorder->calls.size(), 2u);
    const auto& shadow = h.recorder->calls[0];
    EXPECT_DOUBLE_EQ(shadow.x, 97);
    EXPECT_DOUBLE_EQ(shadow.y, 97);
    EXPECT_EQ(shadow.colour, QColor(0, 255, 0, 128));  // Round(127.5) = 128
    EXPECT_EQ(h.recorder->calls[1].colour, QColor(255, 0, 0, 255));
}

TEST(TextLayer, OutlineColoursWithAndWithoutFill)
{
    // With Outline set both shadow and text go through drawOutlined; the fill's alpha is 0 unless
    // OutlineFill is on, and the shadow's alphas are half of Opacity 101.
    for (bool fill : {false, true}) {
        LayerHandle h = recordedLayer({"ring"});
        h->Settings.Outline = true;
        h->Settings.OutlineFill = fill;
        h->Settings.FillColor = 0xFF0000;  // blue
        h->Settings.Shadow = true;
        h->Settings.ShadowOffset = 2;
        h->Settings.Opacity = 101;
        QImage frame = greyFrame(1000, 1000);
        h->Draw(frame, true, 0);
        ASSERT_EQ(h.recorder->calls.size(), 2u);
        const auto& shadow = h.recorder->calls[0];
        const auto& text = h.recorder->calls[1];
        EXPECT_EQ(shadow.kind, "outlined");
        EXPECT_EQ(shadow.colour.alpha(), 50);  // Round(50.5) = 50
        EXPECT_EQ(shadow.fill.alpha(), fill ? 50 : 0);
        EXPECT_EQ(text.colour, QColor(255, 0, 0, 101));
        EXPECT_EQ(text.fill.alpha(), fill ? 101 : 0);
        EXPECT_EQ(text.fill.blue(), 255);
    }
}

TEST(TextLayer, ArcTextRunsClockwiseFromArcFrom)
{
    // Arc text draws each line with drawOnPath along an ellipse arc about the anchor; the
    // renderer's angle stays 0 and Settings.Angle turns the path instead.
    LayerHandle h = recordedLayer({"around", "inner"});
    h->Settings.ArcText = true;
    h->Settings.ArcRadiusX = 200;
    h->Settings.ArcRadiusY = 100;
    h->Settings.ArcFrom = 180;
    h->Settings.ArcTo = -179;
    h->Settings.Angle = 15;
    QImage frame = greyFrame(1000, 1000);  // anchor (100, 100)
    h->Draw(frame, true, 0);
    ASSERT_EQ(h.recorder->calls.size(), 2u);
    const qv::FixedPolyline& outer = h.recorder->calls[0].path;
    ASSERT_GT(outer.size(), 8u);
    // Glyphs are not turned by the renderer; the path is, about the anchor.
    EXPECT_EQ(h.recorder->calls[0].angle, 0);
    // The box is the anchor (100, 100) minus the radii 200 and 100; the arc from −179 to 180 is
    // reversed so the text starts at ArcFrom and runs clockwise, then turned 15° about the anchor.
    qv::FixedPolyline expected = qv::arcPoints(QRectF(-100, 0, 400, 200), -179, 180);
    qv::reversePoints(expected);
    qv::turnPoints(expected, 100, 100, 15);
    EXPECT_EQ(outer, expected);
    // Unturned, the first point is the leftmost one and the path rises from it.
    qv::FixedPolyline plain = qv::arcPoints(QRectF(-100, 0, 400, 200), -179, 180);
    qv::reversePoints(plain);
    EXPECT_NEAR(qv::fromFixed(plain.front().x), -100, 1e-3);
    EXPECT_NEAR(qv::fromFixed(plain.front().y), 100, 1e-3);
    EXPECT_LT(plain[plain.size() / 4].y, plain.front().y);
    // The second line lies on the ellipse shrunk by one pitch (30).
    const qv::FixedPolyline& inner = h.recorder->calls[1].path;
    // Both radii shrink by the pitch 30, so the box is inset by 30 on every side.
    qv::FixedPolyline shrunk = qv::arcPoints(QRectF(-70, 30, 340, 140), -179, 180);
    qv::reversePoints(shrunk);
    qv::turnPoints(shrunk, 100, 100, 15);
    EXPECT_EQ(inner, shrunk);
    // Bounds are the unturned outer ellipse box.
    EXPECT_EQ(h->Settings.Bounds, (qv::TRect{-100, 0, 300, 200}));
}

TEST(TextLayer, KeysDecidePositionOpacityAndAngle)
{
    LayerHandle h = recordedLayer({"k"});
    // Each call sets the values and saves them as a key at the given time.
    auto key = [&](int64_t time, double x, uint8_t opacity, int64_t angle) {
        h->Settings.KeyTime = time;
        h->Settings.X = x;
        h->Settings.Opacity = opacity;
        h->Settings.Angle = angle;
        h->AddKey();
    };
    key(1000000, 10, 255, 0);
    key(3000000, 30, 0, 90);
    const qv::TRect untouched{1, 2, 3, 4};
    h->Settings.Bounds = untouched;
    QImage frame = greyFrame(1000, 1000);
    const QImage blank = frame;

    // Before the first key nothing is drawn, and Bounds and LastTime keep their values.
    h->Draw(frame, true, 999999);  // before the first key
    EXPECT_TRUE(h.recorder->calls.empty());
    EXPECT_EQ(h->Settings.Bounds, untouched);
    EXPECT_EQ(h->LastTime, 0);

    h->Draw(frame, true, 2000000);
    EXPECT_DOUBLE_EQ(h->Settings.X, 20);
    EXPECT_EQ(h->Settings.Opacity, 127);  // 255 − Round(127.5)
    EXPECT_EQ(h->Settings.Angle, 45);
    EXPECT_EQ(h->LastTime, 2000000);
    ASSERT_EQ(h.recorder->calls.size(), 1u);

    frame = blank;
    h.recorder->calls.clear();
    h->Settings.Bounds = untouched;
    for (int64_t t : {3000000, 9000000}) {
        // At and past the last key its values hold, and its opacity 0 means no call, no paint and
        // unchanged Bounds.
        h->Draw(frame, true, t);  // the last key: opacity 0, nothing drawn
        EXPECT_EQ(h->Settings.Opacity, 0);
        EXPECT_DOUBLE_EQ(h->Settings.X, 30);
    }
    EXPECT_TRUE(h.recorder->calls.empty());
    EXPECT_EQ(h->Settings.Bounds, untouched);
    EXPECT_EQ(frame, blank);
}

TEST(TextLayer, NothingToDrawLeavesFrameAndBounds)
{
    const qv::TRect untouched{5, 6, 7, 8};
    QImage frame = greyFrame(64, 48);
    const QImage blank = frame;
    {
        LayerHandle none{new TTextLayer({})};
        setDefaults(none->Settings);
        none->Settings.Bounds = untouched;
        none->Draw(frame, true, 0);
        EXPECT_EQ(none->Settings.Bounds, untouched);
    }
    LayerHandle clear = realLayer({"x"});
    clear->Settings.Opacity = 0;
    clear->Settings.Bounds = untouched;
    clear->Draw(frame, true, 0);
    EXPECT_EQ(clear->Settings.Bounds, untouched);
    EXPECT_EQ(frame, blank);
}

TEST(TextLayer, DrawsGlyphsInsideItsBoundsKeepingTheFrameFormat)
{
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
        LayerHandle h = realLayer({"Wave", "ii"});
        h->Settings.X = 25;
        h->Settings.Y = 50;
        QImage frame = greyFrame(320, 240, format);
        const QImage blank = frame;
        h->Draw(frame, true, 0);
        EXPECT_EQ(frame.format(), format);
        EXPECT_EQ(frame.size(), blank.size());
        const QRect ink = changedArea(blank, frame);
        const qv::TRect& b = h->Settings.Bounds;
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GE(ink.left(), b.Left - 2);
        EXPECT_GE(ink.top(), b.Top - 2);
        EXPECT_LE(ink.right(), b.Right + 2);
        EXPECT_LE(ink.bottom(), b.Bottom + 12);  // descender room below the last baseline
        // Near the bottom edge, in the ink's middle column, the frame keeps its background grey.
        EXPECT_EQ(frame.pixel(ink.center().x(), 230), blank.pixel(0, 230));
    }
}

TEST(TextLayer, FontSizeIsTheCellHeight)
{
    const qv::OutlineFont font("Arial", 100, false, false);
    QFont check("Arial");
    check.setPixelSize(int(std::nearbyint(font.emPixels() * 10)));
    const QFontMetricsF metrics(check);
    EXPECT_NEAR((metrics.ascent() + metrics.descent()) / 10, 100, 1.0);
    EXPECT_LT(font.emPixels(), 95);  // the em is smaller than the cell

    const qv::OutlineFont missing("No Such Face 4711", 100, false, false);
    // An unknown family falls back to Arial and then measures exactly as Arial does.
    EXPECT_EQ(missing.family(), "Arial");
    qv::OutlineTextRenderer r;
    EXPECT_EQ(r.textWidth("Fallback", missing), r.textWidth("Fallback", font));
}

TEST(TextLayer, AutoSizeFollowsTheFrameWidth)
{
    // FontRatio was captured on a 640-pixel frame, so with AutoSize the 640 frame gives size 18
    // and the 1920 frame 54, tripling the line height; without AutoSize the frame width changes
    // nothing.
    auto lineHeight = [](int width, bool autoSize) {
        LayerHandle h = realLayer({"Hd"});
        h->Settings.FontSize = 18;
        h->Settings.AutoSize = autoSize;
        h->Settings.FontRatio = 18.0 / 640;  // captured on a 640-pixel frame
        QImage frame = greyFrame(width, width * 9 / 16);
        h->Draw(frame, true, 0);
        return h->Settings.LineHeight;
    };
    EXPECT_EQ(lineHeight(320, false), lineHeight(1920, false));
    const int small = lineHeight(640, true), large = lineHeight(1920, true);
    EXPECT_GT(small, 8);
    EXPECT_NEAR(large, 3 * small, 2);
}

TEST(TextRenderer, ClampsItsSettings)
{
    // setAngle wraps (190 → −170, −540 → −180), setScale limits factors to 0.001 and 200 here, and
    // setSpacing to −5 and 20.
    RecordingRenderer r;
    r.setAngle(190);
    EXPECT_EQ(r.angle(), -170);
    r.setAngle(-540);
    EXPECT_EQ(r.angle(), -180);
    r.setScale(0, 500);
    EXPECT_DOUBLE_EQ(r.scaleX(), 0.001);
    EXPECT_DOUBLE_EQ(r.scaleY(), 200);
    r.setSpacing(-9);
    EXPECT_EQ(r.spacing(), -5);
    r.setSpacing(30);
    EXPECT_EQ(r.spacing(), 20);
}

TEST(TextRenderer, MeasuresWithScaleAndSpacing)
{
    const qv::OutlineFont font("Arial", 60, false, false);
    qv::OutlineTextRenderer r;
    const int width = r.textWidth("Measure", font), height = r.textHeight("Measure", font);
    r.setScale(2.0, 0.5);
    EXPECT_NEAR(r.textWidth("Measure", font), 2 * width, 1);
    EXPECT_NEAR(r.textHeight("Measure", font), height / 2.0, 1);
    r.setScale(1, 1);
    r.setSpacing(10);
    EXPECT_NEAR(r.textWidth("Measure", font), width + 6 * 10, 1);  // between 7 letters
    r.setSpacing(0);
    r.setAngle(90);
    EXPECT_NEAR(r.textWidth("Measure", font), height, 1);  // on its side
}

TEST(FixedPolyline, ArcAndPointOperations)
{
    // Equal angles give the whole ellipse; angles count counter-clockwise from the right, so 0
    // starts at (100, 25) and 90 ends at the top (50, 0).
    const qv::FixedPolyline whole = qv::arcPoints(QRectF(0, 0, 100, 50), 30, 30);
    EXPECT_EQ(whole.front(), whole.back());  // equal angles: the whole ellipse
    const qv::FixedPolyline quarter = qv::arcPoints(QRectF(0, 0, 100, 50), 0, 90);
    EXPECT_EQ(quarter.front(), (qv::FixedPoint{qv::toFixed(100), qv::toFixed(25)}));
    EXPECT_EQ(quarter.back(), (qv::FixedPoint{qv::toFixed(50), qv::toFixed(0)}));  // top
    qv::FixedPolyline p{{qv::toFixed(10), qv::toFixed(0)}};
    qv::turnPoints(p, 0, 0, 90);  // counter-clockwise on the frame: right goes up
    EXPECT_EQ(p.front(), (qv::FixedPoint{0, qv::toFixed(-10)}));
    // Offsets in pixels are converted to fixed units: (0, −10) becomes (1.5, −12).
    qv::offsetPoints(p, 1.5, -2);
    EXPECT_EQ(p.front(), (qv::FixedPoint{qv::toFixed(1.5), qv::toFixed(-12)}));
}

TEST(TextRenderer, CoverageBlendsSourceOver)
{
    // compositeCoverage blends a colour through an Alpha8 mask placed at an offset, source over,
    // leaving pixels outside the mask and the frame's format alone.
    QImage coverage(3, 1, QImage::Format_Alpha8);
    uchar* c = coverage.scanLine(0);
    c[0] = 0;
    c[1] = 255;
    c[2] = 128;
    struct Case { QColor colour; QRgb left, middle, right; };
    // Half coverage of white over black gives 128; colour alpha 128 halves (200, 100, 0) to (100,
    // 50, 0), and coverage 128 halves it again to (50, 25, 0).
    const Case cases[] = {
        {QColor(255, 255, 255, 255), qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(128, 128, 128)},
        {QColor(200, 100, 0, 128), qRgb(0, 0, 0), qRgb(100, 50, 0), qRgb(50, 25, 0)},
    };
    for (const Case& k : cases)
        for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32,
                                      QImage::Format_ARGB32_Premultiplied}) {
        QImage frame(4, 2, format);
        frame.fill(Qt::black);
        qv::compositeCoverage(frame, coverage, QPoint(1, 1), k.colour);
        EXPECT_EQ(frame.pixel(0, 1), qRgb(0, 0, 0));
        EXPECT_EQ(frame.pixel(1, 1), k.left);
        EXPECT_EQ(frame.pixel(2, 1), k.middle);
        EXPECT_EQ(frame.pixel(3, 1), k.right);
        EXPECT_EQ(frame.pixel(2, 0), qRgb(0, 0, 0));
        EXPECT_EQ(frame.format(), format);
    }

    // Over a transparent pixel of a straight-alpha picture the colour stays the colour.
    QImage clear(3, 1, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    qv::compositeCoverage(clear, coverage, QPoint(0, 0), QColor(200, 100, 0, 128));
    EXPECT_EQ(clear.pixel(1, 0), qRgba(200, 100, 0, 128));
    // Zero coverage leaves the transparent pixel as it was.
    EXPECT_EQ(clear.pixel(0, 0), qRgba(0, 0, 0, 0));
}

// Rows of coverage are blended four pixels at a time on 32-bit frames: every coverage and
// colour alpha gives the bytes the one-pixel blend gives (the straight-alpha picture over
// opaque pixels takes that one).
TEST(TextRenderer, WideCoverageBlendsAsPixelByPixel)
{
    // A fixed seed keeps picture and mask the same on every run; about a third of the mask is 0, a
    // third 255 and the rest random, so empty, full and partial runs all occur.
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> byte(0, 255);
    QImage coverage(37, 5, QImage::Format_Alpha8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 37; ++x) {
            const int pick = byte(rng);
            coverage.scanLine(y)[x] = uchar(pick < 80 ? 0 : pick < 160 ? 255 : byte(rng));
        }
    // The picture is larger than the mask at offset (2, 1), so some pixels stay outside the mask;
    // every pixel is opaque.
    QImage picture(41, 7, QImage::Format_ARGB32);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 41; ++x) picture.setPixel(x, y, qRgba(byte(rng), byte(rng), byte(rng), 255));
    for (int alpha : {255, 128, 1, 77}) {
        const QColor colour(200, 30, 90, alpha);
        // The straight-alpha ARGB32 copy is the one-pixel reference the 32-bit formats are
        // compared with.
        QImage onePixel = picture;
        qv::compositeCoverage(onePixel, coverage, QPoint(2, 1), colour);
        for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
            QImage fourPixels = picture.convertToFormat(format);
            qv::compositeCoverage(fourPixels, coverage, QPoint(2, 1), colour);
            EXPECT_EQ(fourPixels.convertToFormat(QImage::Format_ARGB32), onePixel)
                << "alpha " << alpha << " format " << format;
        }
        // Ensures each colour alpha actually changed something.
        EXPECT_NE(onePixel, picture);
    }
}

TEST(TextRenderer, ReusedCoverageDrawsTheSamePixels)
{
    // The first draw rasterises the outlines, later ones reuse them: frames must not differ,
    // and a whole-pixel move moves the pixels exactly.
    const qv::OutlineFont font("Arial", 40, true, false);
    qv::OutlineTextRenderer r;
    r.setAngle(20);
    QImage first(200, 100, QImage::Format_RGB32), again(200, 100, QImage::Format_RGB32),
        moved(200, 100, QImage::Format_RGB32);
    first.fill(Qt::black);
    again.fill(Qt::black);
    moved.fill(Qt::black);
    r.drawOutlined(first, 20.3, 70.6, "Reuse", font, 2, Qt::red, Qt::white);
    r.drawOutlined(again, 20.3, 70.6, "Reuse", font, 2, Qt::red, Qt::white);
    // Moved by (+3, −2) whole pixels with the same fractions .3 and .6, so the pixels must shift
    // exactly: first at (x, y) equals moved at (x + 3, y − 2).
    r.drawOutlined(moved, 23.3, 68.6, "Reuse", font, 2, Qt::red, Qt::white);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first.copy(0, 2, 190, 98), moved.copy(3, 0, 190, 98));
}
