#include "layers/TextLayer.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using qv::TTextLayer;

namespace {

// Text services with fixed measures: every line is 30 pixels high and 10 pixels a character
// wide (or as set), and drawText paints that box above the baseline without antialiasing, so
// that the band and tile pictures, and so the composited frame, are known exactly.
class BoxRenderer : public qv::TextRenderer {
public:
    struct Call {
        QSize target;
        double x = 0, y = 0;
        QString line;
        QColor colour;
    };
    std::map<QString, int> widths;
    std::vector<Call> calls;

    int textHeight(const QString& line, const qv::OutlineFont&) override
    {
        return line.isEmpty() ? 0 : 30;
    }
    int textWidth(const QString& line, const qv::OutlineFont&) override
    {
        auto it = widths.find(line);
        return it != widths.end() ? it->second : 10 * int(line.size());
    }
    void drawText(QImage& target, double x, double y, const QString& line,
                  const qv::OutlineFont& font, const QColor& colour) override
    {
        calls.push_back({target.size(), x, y, line, colour});
        QPainter p(&target);
        p.fillRect(QRectF(x, y - 30, textWidth(line, font), 30), colour);
    }
    void drawOutlined(QImage& target, double x, double y, const QString& line,
                      const qv::OutlineFont& font, int, const QColor& outline,
                      const QColor&) override
    {
        drawText(target, x, y, line, font, outline);
    }
    void drawOnPath(QImage& target, const qv::FixedPolyline&, const QString& line,
                    const qv::OutlineFont&, const QColor& colour) override
    {
        calls.push_back({target.size(), -1, -1, line, colour});
    }

    std::vector<Call> textOn(const QSize& target, const QColor& colour) const
    {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.target == target && c.colour == colour) out.push_back(c);
        return out;
    }
};

struct Layer {
    TTextLayer* layer;
    BoxRenderer* boxes;
    explicit Layer(const QStringList& lines) : layer(new TTextLayer(lines))
    {
        auto r = std::make_unique<BoxRenderer>();
        boxes = r.get();
        layer->setRenderer(std::move(r));
        qv::TMyTEXT_LAYER& s = layer->Settings;
        s.X = 10;
        s.Y = 50;
        s.Opacity = 255;
        s.TextColor = 0x0000FF;
        s.FontName = "Arial";
        s.FontSize = 40;
        s.ScaleX = s.ScaleY = 100;
        s.AlignLeft = true;
    }
    ~Layer() { layer->FreeLayer(); }
    qv::TMyTEXT_LAYER& s() { return layer->Settings; }
};

QImage greyFrame(int w, int h)
{
    QImage frame(w, h, QImage::Format_RGB32);
    frame.fill(QColor(100, 100, 100));
    return frame;
}

const QColor kRed(255, 0, 0);
// Opaque red composited over grey 100 at full opacity: 100 + floor(255 × d / 256).
const QRgb kRedOverGrey = qRgb(254, 0, 0);

qv::WorkBitmap whiteMask(int w, int h)
{
    qv::WorkBitmap b(w, h);
    std::fill(b.bytes.begin(), b.bytes.end(), uint8_t(255));
    return b;
}

}  // namespace

TEST(TextScroll, HorizontalMovesTwentyPixelsASecondAtSpeedFifty)
{
    Layer l({"tick"});
    l.s().Scroll = true;
    l.s().BandLength = 300;
    l.s().ScrollSpeed = 50;
    QImage frame = greyFrame(640, 360);
    std::vector<double> xs;
    for (int64_t t : {1000000, 2000000}) {
        l.boxes->calls.clear();
        l.layer->Draw(frame, true, t);
        const auto text = l.boxes->textOn(QSize(310, 30 + 10 + 11), kRed);
        ASSERT_EQ(text.size(), 1u);
        xs.push_back(text[0].x);
    }
    EXPECT_DOUBLE_EQ(xs[0], 310 - 20);
    EXPECT_DOUBLE_EQ(xs[1] - xs[0], -20);
    // Band bounds: from the anchor (64, 180) one line height up, band-sized.
    EXPECT_EQ(l.s().Bounds, (qv::TRect{64, 150, 64 + 310, 150 + 51}));
}

TEST(TextScroll, VerticalStartsOneLineBelowTheBand)
{
    Layer l({"roll"});
    l.s().Scroll = true;
    l.s().ScrollDirection = 1;
    l.s().BandLength = 200;
    l.s().ScrollSpeed = 10;
    l.s().KeyTime = 5000000;
    l.layer->AddKey();
    QImage frame = greyFrame(640, 360);
    const QImage blank = frame;
    l.layer->Draw(frame, true, 5000000);
    const int bandHeight = 200 + 11 + 10, bandWidth = 3 + 40 + 10;
    // Only the part of the band on the frame is drawn: the band's top is at 180 − 30 − 5, so
    // its last 6 rows would fall below the frame.
    const auto text = l.boxes->textOn(QSize(bandWidth, 360 - (180 - 30 - 5)), kRed);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_DOUBLE_EQ(text[0].y, bandHeight + 30);
    EXPECT_DOUBLE_EQ(text[0].x, 5);
    EXPECT_EQ(frame, blank);  // nothing inside the band yet

    // 100 pixels later (1 s at 10 ms a pixel) the box has risen into the band.
    l.layer->Draw(frame, true, 6000000);
    const QPoint anchor(64, 180), bandTopLeft(anchor.x(), anchor.y() - 30 - 5);
    const int baseline = bandHeight + 30 - 100;
    EXPECT_EQ(frame.pixel(bandTopLeft + QPoint(5 + 1, baseline - 1)), kRedOverGrey);
    EXPECT_EQ(frame.pixel(bandTopLeft + QPoint(5 + 1, baseline + 1)), blank.pixel(0, 0));
}

TEST(TextScroll, WithoutLoopOnlyTheBandRemains)
{
    Layer l({"once"});
    l.s().Scroll = true;
    l.s().BandLength = 100;
    l.s().ScrollSpeed = 10;
    QImage frame = greyFrame(320, 240);
    const QImage blank = frame;
    l.layer->Draw(frame, true, 60000000);  // long gone
    EXPECT_TRUE(l.boxes->calls.empty());
    EXPECT_EQ(frame, blank);

    // In an editor's preview the band's dashed edge stays: only the band's rim changes.
    l.layer->Draw(frame, false, 60000000);
    const qv::TRect band = l.s().Bounds;
    const QRect rim(band.Left, band.Top - 5, band.Right - band.Left, band.Bottom - band.Top);
    bool rimChanged = false;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const bool onRim = (x == rim.left() || x == rim.right() || y == rim.top() ||
                                y == rim.bottom()) &&
                               rim.contains(x, y);
            if (!onRim) {
                ASSERT_EQ(frame.pixel(x, y), blank.pixel(x, y)) << x << "," << y;
            }
            rimChanged = rimChanged || (onRim && frame.pixel(x, y) != blank.pixel(x, y));
        }
    EXPECT_TRUE(rimChanged);
}

TEST(TextScroll, ArcTextWithScrollShowsNothingButTheBand)
{
    Layer l({"arc"});
    l.s().Scroll = true;
    l.s().ArcText = true;
    l.s().ArcRadiusX = l.s().ArcRadiusY = 50;
    l.s().BandLength = 100;
    l.s().ScrollSpeed = 10;
    QImage frame = greyFrame(320, 240);
    const QImage blank = frame;
    l.layer->Draw(frame, true, 500000);
    EXPECT_TRUE(l.boxes->calls.empty());
    EXPECT_EQ(frame, blank);
}

TEST(TextScroll, CopiesFollowEachOtherWhileLooping)
{
    // Horizontal: every block width, from the first copy still (partly) visible.
    EXPECT_EQ(qv::horizontalCopies(-250, true, 300, 100, 0),
              (std::vector<double>{-50, 50, 150, 250}));
    EXPECT_EQ(qv::horizontalCopies(-250, false, 300, 100, 0), std::vector<double>{});
    EXPECT_EQ(qv::horizontalCopies(20, false, 300, 100, 0), std::vector<double>{20});
    // Vertical, two lines of pitch 40 (gap 10): the copies of one line follow every 80.
    EXPECT_EQ(qv::verticalCopies(-200, 0, true, 150, 2, 40, 10, 0),
              (std::vector<double>{-40, 40, 120}));
    EXPECT_EQ(qv::verticalCopies(30, 0, false, 150, 2, 40, 10, 0), std::vector<double>{30});
    EXPECT_EQ(qv::verticalCopies(-5, -15, false, 150, 2, 40, 10, 0), std::vector<double>{-5});
    // A block that does not advance (zero width, or lines squeezed to no pitch) is not
    // repeated for ever.
    EXPECT_EQ(qv::horizontalCopies(-50, true, 300, 0, 0), std::vector<double>{});
    EXPECT_EQ(qv::verticalCopies(-50, 0, true, 300, 2, 0, -30, 0), std::vector<double>{});
}

TEST(TextScroll, SpeedZeroDoesNotMove)
{
    EXPECT_EQ(qv::scrollShift(9000000, 0, 0), 0);
    EXPECT_EQ(qv::scrollShift(9000000, 0, -5), 0);
    EXPECT_DOUBLE_EQ(qv::scrollShift(1500000, 500000, 50), 20);
    EXPECT_DOUBLE_EQ(qv::scrollShift(0, 500000, 50), -10);
}

TEST(TextScroll, BandLayout)
{
    struct Case {
        bool vertical, shadow;
        int offset;
        int width, height;
        double sx, sy;
    };
    // LH 30, BW 120, 2 lines, gap 4, band 200: descent room Round(11.4) = 11.
    const Case cases[] = {
        {false, false, 0, 210, 85, 210, 85 - 5 - 34},
        {false, true, 3, 213, 88, 213, 35},
        {false, true, -3, 213, 88, 213, 88 - 5 - 34},
        {true, false, 0, 133, 221, 5, 251},
        {true, true, -4, 137, 225, 9, 255},
        {true, true, 4, 137, 225, 5, 255},
    };
    for (const Case& c : cases) {
        const qv::BandLayout b = qv::bandLayout(c.vertical, 30, 120, 2, 4, 200, c.shadow, c.offset);
        EXPECT_EQ(b.width, c.width);
        EXPECT_EQ(b.height, c.height);
        EXPECT_DOUBLE_EQ(b.startX, c.sx);
        EXPECT_DOUBLE_EQ(b.startY, c.sy) << c.vertical << c.shadow << c.offset;
        if (!c.vertical) {
            EXPECT_LE(b.startY + 34, b.height - 5);  // every line in the band
        }
    }
}

TEST(TextScroll, FadesDarkenTheEdgesOfA200PixelBand)
{
    // F = 50, s = 5.1. Entry edge: the last 51 rows by 5.1, 10.2 … 260.1; exit edge: the
    // first 49 by 255, 249.9 …
    struct Row { int r; int in, out; };
    const Row rows[] = {
        {1, 255, 0}, {2, 255, 5}, {3, 255, 10}, {25, 255, 122}, {49, 255, 245}, {50, 255, 255},
        {149, 255, 255}, {150, 250, 255}, {151, 245, 255}, {160, 199, 255}, {175, 122, 255},
        {199, 0, 255}, {200, 0, 255},
    };
    for (bool vertical : {true, false}) {
        const int w = vertical ? 3 : 200, h = vertical ? 200 : 3;
        qv::WorkBitmap in = whiteMask(w, h), out = whiteMask(w, h);
        qv::fadeIn(in, vertical);
        qv::fadeOut(out, vertical);
        for (const Row& row : rows) {
            const int x = vertical ? 1 : row.r - 1, y = vertical ? row.r - 1 : 1;
            EXPECT_EQ(in.pixel(x, y)[2], row.in) << "entry " << row.r << " vertical " << vertical;
            EXPECT_EQ(out.pixel(x, y)[0], row.out) << "exit " << row.r << " vertical " << vertical;
        }
    }
}

TEST(TextTile, GridOfBlocksWithGaps)
{
    // One line "T", 40 × 30: block picture 46 × 36 with the box at (3..42, 3..32). The 2W × 2W
    // texture is centred: its corner at (100 − 200, 50 − 200).
    Layer l({"T"});
    l.s().Tile = true;
    l.boxes->widths = {{"T", 40}};
    const qv::TRect untouched{9, 9, 9, 9};
    l.s().Bounds = untouched;
    for (int gap : {0, 100}) {
        l.s().TileGap = gap;
        QImage frame = greyFrame(200, 100);
        const QImage blank = frame;
        l.layer->Draw(frame, true, 0);
        const int cellW = 46 + gap, cellH = 36 + gap;
        for (int v = 0; v < 100; ++v)
            for (int u = 0; u < 200; ++u) {
                const int cx = (u + 100) % cellW, cy = (v + 150) % cellH;
                const bool text = cx >= 3 && cx < 43 && cy >= 3 && cy < 33;
                ASSERT_EQ(frame.pixel(u, v), text ? kRedOverGrey : blank.pixel(u, v))
                    << "gap " << gap << " at " << u << "," << v;
            }
    }
    EXPECT_EQ(l.s().Bounds, untouched);
}

TEST(TextTile, TurnedGridTurnsClockwiseAboutTheCentre)
{
    auto tiled = [](int64_t angle) {
        Layer l({"Tile", "grid"});
        l.s().Tile = true;
        l.s().TileGap = 7;
        l.s().Angle = angle;
        QImage frame = greyFrame(200, 100);
        l.layer->Draw(frame, true, 0);
        return frame;
    };
    const QImage straight = tiled(0), turned = tiled(90);
    // A quarter turn clockwise about (100, 50): frame pixel (u, v) shows what the straight
    // grid shows at (v + 50, 149 − u).
    int differing = 0;
    for (int v = 0; v < 100; ++v)
        for (int u = 50; u < 150; ++u) {
            ASSERT_EQ(turned.pixel(u, v), straight.pixel(v + 50, 149 - u)) << u << "," << v;
            differing += turned.pixel(u, v) != straight.pixel(u, v);
        }
    EXPECT_GT(differing, 100);
}

// A turned grid is sampled once and kept when no key can turn it, or once its angle holds for a
// second frame; else it is turned straight onto each frame. Every way gives the same frames.
TEST(TextTile, TurnedGridKeptOrNotDrawsTheSameFrames)
{
    auto frames = [](bool keyed, int count) {
        Layer l({"Tile", "grid"});
        l.s().Tile = true;
        l.s().TileGap = 3;
        l.s().Angle = 30;
        l.s().Opacity = 200;
        if (keyed) {
            l.s().KeyTime = 0;
            l.layer->AddKey();
            l.s().Angle = 90;
            l.s().KeyTime = 2'000'000;
            l.layer->AddKey();
        }
        std::vector<QImage> out;
        for (int i = 0; i < count; ++i) {
            QImage frame = greyFrame(200, 100);
            l.layer->Draw(frame, true, 1'000'000);  // halfway: 60 degrees with the keys
            out.push_back(frame);
        }
        return out;
    };
    const std::vector<QImage> kept = frames(false, 3), keyed = frames(true, 3);
    for (size_t i = 1; i < kept.size(); ++i) EXPECT_EQ(kept[i], kept[0]) << i;
    // Keyed: turned straight on, then kept once the angle held; 60 degrees as an unkeyed layer.
    Layer sixty({"Tile", "grid"});
    sixty.s().Tile = true;
    sixty.s().TileGap = 3;
    sixty.s().Angle = 60;
    sixty.s().Opacity = 200;
    QImage expected = greyFrame(200, 100);
    sixty.layer->Draw(expected, true, 0);
    for (size_t i = 0; i < keyed.size(); ++i) EXPECT_EQ(keyed[i], expected) << i;
    EXPECT_NE(kept[0], expected);
}

namespace {

// Boxes that follow the scale and have soft edges, as glyphs do: a grey fringe under every
// sample that straddles an edge. Independent of the fonts installed.
class SoftBoxRenderer : public BoxRenderer {
public:
    int textHeight(const QString& line, const qv::OutlineFont&) override
    {
        return line.isEmpty() ? 0 : int(std::lround(17 * scaleY()));
    }
    int textWidth(const QString& line, const qv::OutlineFont&) override
    {
        return int(std::lround(7.5 * double(line.size()) * scaleX()));
    }
    void drawText(QImage& target, double x, double y, const QString& line,
                  const qv::OutlineFont& font, const QColor& colour) override
    {
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        const double h = textHeight(line, font), w = textWidth(line, font);
        // Two strokes a glyph cell: a soft-edged bar and a thin one.
        for (double at = 0; at + 3 < w; at += 7.5 * scaleX()) {
            p.fillRect(QRectF(x + at + 0.35, y - h + 0.6, 2.6 * scaleX(), h - 1.2), colour);
            p.fillRect(QRectF(x + at + 3.9 * scaleX(), y - h * 0.55, 2.2 * scaleX(), 1.3), colour);
        }
    }
};

struct Tiled {
    int64_t angle;
    int gap;
    int scale;
    bool shadow;
};

// A tiled text layer of soft boxes, drawn once on a grey 200 × 100 frame.
QImage drawTiled(const Tiled& t)
{
    Layer l({"Tile gyp", "grid"});
    l.layer->setRenderer(std::make_unique<SoftBoxRenderer>());
    l.s().Tile = true;
    l.s().TileGap = t.gap;
    l.s().ScaleX = l.s().ScaleY = t.scale;
    l.s().Angle = t.angle;
    l.s().Opacity = 230;
    l.s().Shadow = t.shadow;
    l.s().ShadowOffset = 3;
    l.s().ShadowColor = 0x203040;
    QImage frame = greyFrame(200, 100);
    l.layer->Draw(frame, true, 0);
    return frame;
}

uint64_t fnv1a(const QImage& frame)
{
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < frame.height(); ++y) {
        const uchar* row = frame.constScanLine(y);
        for (int x = 0; x < frame.width() * 4; ++x) h = (h ^ row[x]) * 1099511628211ull;
    }
    return h;
}

}  // namespace

// Turned tile grids drawn as the tiled text drew them before its turned grids were sampled
// only where their inked rows can land: the checksums are of frames drawn by that earlier code.
TEST(TextTile, TurnedGridsDrawTheBytesTheyDrewBefore)
{
    const struct {
        Tiled tiled;
        uint64_t checksum;
    } cases[] = {
        {{0, 0, 100, false}, 0x80c30c3d4ab42c2dull},     {{1, 0, 100, false}, 0x2217e4a223759f0bull},
        {{30, 0, 100, false}, 0x48b0f136f9f23f5bull},    {{45, 7, 100, false}, 0xdf96bab894cfa75cull},
        {{90, 0, 100, false}, 0x6c5d63d66493a7eaull},    {{135, 7, 250, false}, 0x1babf73366b3b685ull},
        {{200, 0, 250, false}, 0x247d9adbc250f6b9ull},   {{359, 3, 60, false}, 0x6cce88ddaf58ff04ull},
        {{3617, 0, 100, false}, 0xb439e46459bf2cbeull},  {{64, 0, 2000, false}, 0xc9bb257fb021b8caull},
        {{30, 0, 100, true}, 0x70b0909c15be069aull},     {{45, 7, 250, true}, 0x515e4f3877d0f181ull},
    };
    for (const auto& c : cases) {
        const Tiled& t = c.tiled;
        EXPECT_EQ(fnv1a(drawTiled(t)), c.checksum)
            << std::hex << "0x" << fnv1a(drawTiled(t)) << std::dec << " angle " << t.angle << " gap "
            << t.gap << " scale " << t.scale << " shadow " << t.shadow;
    }
}

// Keys that turn the grid on every frame draw each frame as a fresh layer turned to that
// frame's angle draws it (kept grid on one side, turned straight onto the frame on the other).
TEST(TextTile, KeysThatTurnTheGridEveryFrameDrawWhatAFreshLayerDrawsAtEachAngle)
{
    for (bool shadow : {false, true}) {
        Layer keyed({"Tile gyp", "grid"});
        keyed.layer->setRenderer(std::make_unique<SoftBoxRenderer>());
        keyed.s().Tile = true;
        keyed.s().TileGap = 2;
        keyed.s().Opacity = 230;
        keyed.s().Shadow = shadow;
        keyed.s().ShadowOffset = 3;
        keyed.s().ShadowColor = 0x203040;
        keyed.s().Angle = 1;
        keyed.s().KeyTime = 0;
        keyed.layer->AddKey();
        keyed.s().Angle = 1 + 3600;  // ten turns in ten seconds
        keyed.s().KeyTime = 10'000'000;
        keyed.layer->AddKey();
        int64_t lastAngle = -1;
        for (int frame = 0; frame < 12; ++frame) {
            QImage drawn = greyFrame(200, 100);
            keyed.layer->Draw(drawn, true, 500'000 + frame * 40'000);
            const int64_t angle = keyed.s().Angle;
            EXPECT_NE(angle, lastAngle);
            lastAngle = angle;
            EXPECT_EQ(drawn, drawTiled({angle, 2, 100, shadow})) << "angle " << angle << " shadow " << shadow;
        }
    }
}

TEST(TextLayerRecords, AbsurdValuesNeitherHangNorBreakTheFrame)
{
    struct Case {
        const char* what;
        void (*set)(qv::TMyTEXT_LAYER&);
    };
    const Case cases[] = {
        {"band of a billion pixels", [](qv::TMyTEXT_LAYER& s) {
             s.Scroll = true;
             s.BandLength = 1e12;
             s.ScrollSpeed = 10;
         }},
        {"speed zero, looping", [](qv::TMyTEXT_LAYER& s) {
             s.Scroll = true;
             s.ScrollLoop = true;
             s.BandLength = 200;
             s.ScrollSpeed = 0;
         }},
        {"lines squeezed to no pitch, looping", [](qv::TMyTEXT_LAYER& s) {
             s.Scroll = true;
             s.ScrollDirection = 1;
             s.ScrollLoop = true;
             s.BandLength = 200;
             s.ScrollSpeed = 1;
             s.LineGap = -500;
         }},
        {"huge font", [](qv::TMyTEXT_LAYER& s) { s.FontSize = 20000; }},
        {"huge arc", [](qv::TMyTEXT_LAYER& s) {
             s.ArcText = true;
             s.ArcRadiusX = s.ArcRadiusY = 100000000;
         }},
        {"negative tile gap and font", [](qv::TMyTEXT_LAYER& s) {
             s.Tile = true;
             s.TileGap = -50;
             s.FontSize = -30;
             s.Angle = 45;
         }},
    };
    for (const Case& c : cases) {
        TTextLayer* layer = new TTextLayer({"Absurd", "values"});
        qv::TMyTEXT_LAYER& s = layer->Settings;
        s.X = 10;
        s.Y = 50;
        s.Opacity = 255;
        s.FontName = "Arial";
        s.FontSize = 30;
        s.ScaleX = s.ScaleY = 100;
        c.set(s);
        QImage frame = greyFrame(160, 120);
        layer->Draw(frame, false, 3000000);
        EXPECT_EQ(frame.size(), QSize(160, 120)) << c.what;
        EXPECT_EQ(frame.format(), QImage::Format_RGB32) << c.what;
        layer->FreeLayer();
    }
}
