// The rows a layer reports it can change at a time: every row its draw changes lies inside, for
// each kind over a table of placements, keys and options; asking changes nothing the draws give;
// the layers a caller can leave most of the frame to say so.
#include "layers/DefaultPicture.h"
#include "layers/ImageLayer.h"
#include "layers/LayerList.h"
#include "layers/ShapeGeometry.h"
#include "layers/SignLayer.h"
#include "layers/TextLayer.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using qv::RowReach;
using qv::TLayer;

// Deleter that releases a layer through its own FreeLayer instead of delete, so every layer a case
// makes is released when its LayerPtr goes, also when an ASSERT leaves checkCases early.
struct FreeLayer {
    void operator()(TLayer* layer) const { layer->FreeLayer(); }
};
using LayerPtr = std::unique_ptr<TLayer, FreeLayer>;

// Every case draws on a frame of this size; rowsInFrame and the Bands expectation measure against
// kHeight.
constexpr int kWidth = 320, kHeight = 240;

// A frame with texture, so that any blend (a dark shadow too) changes the pixels it reaches.
QImage texturedFrame()
{
    // Each channel is 60 plus a remainder below 140, so every value lies in 60..199: white text, a
    // black shadow or a multiply all change a pixel they reach. At (0,0) the pixel is (60, 60, 60)
    // and at (1,0) it is (67, 65, 60).
    QImage frame(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            frame.setPixel(x, y, qRgb(60 + (x * 7 + y * 3) % 140, 60 + (x * 5 + y * 11) % 140, 60 + (y * 9) % 140));
    return frame;
}

// A band holds rows from top up to but not including bottom: {10, 20} holds rows 10..19. A reach
// of every row holds any y.
bool inReach(const RowReach& reach, int y)
{
    if (reach.allRows()) return true;
    for (const qv::FrameRows& rows : reach.bands())
        if (y >= rows.top && y < rows.bottom) return true;
    return false;
}

// Each band is cut to 0..kHeight before it is counted, and a band wholly outside adds zero through
// the max: {-5, 10} counts 10 and {230, 300} counts 10. Bands of one reach stay apart (see the
// RowReach test), so no row is counted twice.
int rowsInFrame(const RowReach& reach)
{
    if (reach.allRows()) return kHeight;
    int rows = 0;
    for (const qv::FrameRows& r : reach.bands()) rows += std::max(0, std::min(r.bottom, kHeight) - std::max(r.top, 0));
    return rows;
}

// Bands: fewer rows than the frame's; EveryRow: all rows; Wide: the drawing may cover the frame.
enum class Expect { Bands, EveryRow, Wide };

// make is called twice per case so both copies start alike; times are drawn in the listed order,
// so keyed and scrolling layers are checked as they move.
struct Case {
    std::string name;
    std::function<LayerPtr()> make;
    std::vector<int64_t> times;  // drawn one after another
    Expect expect = Expect::Bands;
};

// Two copies of the layer draw the times in turn, one asked for its reach before each draw: the
// frames are the same, and every row the draw changed lies in the reach.
void checkCases(const std::vector<Case>& cases)
{
    // Counts the cases whose draws changed at least one row at some time. The check after the loop
    // wants more than three quarters of them: with the 20 text cases, drawnCases × 4 must pass 60,
    // so at least 16 must draw, which leaves room for the far-off cases that draw nothing.
    int drawnCases = 0;
    for (const Case& c : cases) {
        // Only `asked` is queried; if rowReach altered a layer's state, its later draws would part
        // from those of `plain` and the frame check below would fail.
        LayerPtr asked = c.make(), plain = c.make();
        bool drewSomething = false;
        for (int64_t t : c.times) {
            const std::string at = c.name + " at " + std::to_string(t) + " µs";
            // Each time starts from a fresh frame, so a changed row is judged against this draw
            // alone and not against what earlier times left.
            const QImage before = texturedFrame();
            QImage withReach = before, without = before;
            // The reach is taken before the draw at the same time, so it has to foresee the rows
            // the draw will change.
            const RowReach reach = asked->rowReach(t, kWidth, kHeight);
            asked->Draw(withReach, true, t);
            plain->Draw(without, true, t);
            ASSERT_EQ(withReach, without) << at << ": asking changed what is drawn";
            for (int y = 0; y < kHeight; ++y) {
                // Rows are compared as kWidth × 4 bytes, one Format_RGB32 pixel per four bytes;
                // any change in a row counts, whatever the channel.
                const bool changed = std::memcmp(before.constScanLine(y), withReach.constScanLine(y),
                                                 size_t(kWidth) * 4) != 0;
                drewSomething = drewSomething || changed;
                ASSERT_TRUE(!changed || inReach(reach, y)) << at << ": row " << y << " changed out of reach";
            }
            // Wide cases get neither check here: only that the reach holds every changed row.
            if (c.expect == Expect::EveryRow) {
                EXPECT_TRUE(reach.allRows()) << at;
            } else if (c.expect == Expect::Bands) {
                EXPECT_FALSE(reach.allRows()) << at;
                // A Bands reach must also leave some row of the frame out once cut to the frame.
                EXPECT_LT(rowsInFrame(reach), kHeight) << at << ": reaches the whole frame";
            }
        }
        drawnCases += drewSomething;
    }
    // The fixtures are on the frame for the most part: the checks above are not empty.
    EXPECT_GT(drawnCases * 4, int(cases.size()) * 3);
}

// ---- text ----------------------------------------------------------------------------------

qv::TMyTEXT_LAYER textSettings(double x, double y)
{
    // Base style for every text case; the key fixtures in the text test reuse it whole, so each
    // key starts from the same look as the layer and differs only where the lambda sets it.
    qv::TMyTEXT_LAYER s;
    s.X = x;
    s.Y = y;
    s.Opacity = 230;
    s.TextColor = 0xFFFFFF;
    s.FontName = "Liberation Sans";
    s.FontSize = 28;
    s.ScaleX = s.ScaleY = 100;
    s.AlignLeft = true;
    s.OutlineWidth = 1;
    return s;
}

// Returns a factory rather than a layer, so checkCases can build the two copies it compares. The
// order is fixed: settings at (10, 50), then the case's style, then one key per entry.
std::function<LayerPtr()> text(QStringList lines, std::function<void(qv::TMyTEXT_LAYER&)> style,
                               std::vector<std::function<void(qv::TMyTEXT_LAYER&)>> keys = {})
{
    // Captures by copy, so the factory still works after text() returns and each call builds a
    // fresh layer.
    return [=] {
        auto* layer = new qv::TTextLayer(lines);
        layer->Settings = textSettings(10, 50);
        style(layer->Settings);
        for (const auto& key : keys) {
            layer->AddKey();
            // Keys of a text layer are reached through a pointer here, unlike the picture and
            // shape layers below.
            key(*layer->Keys.back());
        }
        return LayerPtr(layer);
    };
}

}  // namespace

TEST(LayerReach, TextRowsHoldEveryRowItsDrawChanges)
{
    const QStringList one{"Quorvel demo"}, three{"First line", "Wg second ÄÉ", "third, the longest line"};
    // Two times for layers that do not move, so each is asked and drawn twice and a second draw is
    // checked as well as the first.
    const std::vector<int64_t> still{0, 40000};
    const std::vector<Case> cases = {
        {"caption with shadow", text(one, [](auto& s) { s.X = 2; s.Y = 90; s.Shadow = true; s.ShadowOffset = 3; }), still},
        {"outline and far shadow, centred lines",
         text(three, [](auto& s) { s.AlignLeft = false; s.AlignCenter = true; s.Outline = true; s.OutlineWidth = 5;
                                   s.OutlineFill = true; s.FillColor = 0x0000FF; s.Shadow = true; s.ShadowOffset = 9; }),
         still},
        {"shadow up and left", text(three, [](auto& s) { s.Shadow = true; s.ShadowOffset = -7; s.Y = 30; }), still},
        {"turned 30, right-aligned, italic",
         text(three, [](auto& s) { s.Angle = 30; s.AlignLeft = false; s.AlignRight = true; s.Italic = true; s.Y = 40; }), still},
        {"turned 300 with outline", text(three, [](auto& s) { s.Angle = 300; s.Outline = true; s.OutlineWidth = 3; s.X = 30; }), still},
        {"stretched and spaced", text(one, [](auto& s) { s.ScaleX = 250; s.ScaleY = 40; s.CharSpacing = 12; s.X = 0; }), still},
        {"tall and bold", text(one, [](auto& s) { s.ScaleY = 300; s.Bold = true; s.Y = 70; }), still},
        {"sized by the frame", text(three, [](auto& s) { s.AutoSize = true; s.FontRatio = 0.06; s.GapRatio = 0.02; }), still},
        {"line gap", text(three, [](auto& s) { s.LineGap = 25; s.Y = 20; }), still},
        {"partly over the top edge", text(three, [](auto& s) { s.Y = 4; s.X = 70; s.Shadow = true; s.ShadowOffset = 4; }), still},
        {"partly over the bottom edge", text(three, [](auto& s) { s.Y = 97; s.Outline = true; s.OutlineWidth = 4; }), still},
        {"far off the frame", text(one, [](auto& s) { s.X = 400; s.Y = -300; }), still},
        {"arc", text(one, [](auto& s) { s.ArcText = true; s.ArcRadiusX = 80; s.ArcRadiusY = 50; s.ArcFrom = 180; s.ArcTo = 0;
                                         s.X = 50; s.Y = 60; s.Shadow = true; s.ShadowOffset = 4; }), still},
        {"arc of three lines turned 45", text(three, [](auto& s) { s.ArcText = true; s.ArcRadiusX = 90; s.ArcRadiusY = 60;
                                                                   // The only Wide text case: its reach is checked for
                                                                   // holding the changed rows, not for leaving rows
                                                                   // out.
                                                                   s.ArcFrom = 180; s.ArcTo = -179; s.Angle = 45; s.X = 50; s.Y = 50; }),
         still, Expect::Wide},
        {"arc partly off the frame", text(one, [](auto& s) { s.ArcText = true; s.ArcRadiusX = 60; s.ArcRadiusY = 60;
                                                            s.ArcFrom = 90; s.ArcTo = 270; s.X = 50; s.Y = 5; }), still},
        {"scrolling sideways with shadow",
         text(three, [](auto& s) { s.Scroll = true; s.BandLength = 200; s.ScrollSpeed = 5; s.ScrollLoop = true; s.Shadow = true;
                                   // Scrolling cases are drawn at several times up to two seconds,
                                   // so the reach is checked as the text moves through its band,
                                   // including after the loop restarts.
                                   s.ShadowOffset = 3; s.Y = 60; }),
         {0, 400000, 900000, 2000000}},
        {"scrolling up with fades and outline",
         text(three, [](auto& s) { s.Scroll = true; s.ScrollDirection = 1; s.BandLength = 120; s.ScrollSpeed = 3;
                                   s.FadeIn = true; s.FadeOut = true; s.Outline = true; s.OutlineWidth = 2; s.Y = 30; }),
         {0, 300000, 700000}},
        {"moved and turned by keys",
         text(one, [](auto&) {},
              {[](auto& k) { k = textSettings(5, 20); k.KeyTime = 0; },
               [](auto& k) { k = textSettings(60, 85); k.Angle = 40; k.KeyTime = 1000000; }}),
         {0, 250000, 500000, 999000, 1500000}},
        {"tiled", text(one, [](auto& s) { s.Tile = true; s.TileGap = 10; }), still, Expect::EveryRow},
        {"tiled and turned", text(one, [](auto& s) { s.Tile = true; s.Angle = 30; }), still, Expect::EveryRow},
    };
    // Tiled cases expect every row; the others, far off the frame included, expect bands.
    checkCases(cases);
}

namespace {

// ---- pictures ------------------------------------------------------------------------------

qv::WorkBitmap ramp(int w, int h, bool mask)
{
    // The picture's channels come from x and y and wrap through uint8_t; the mask is grey, 120 +
    // (x × 3 + y) % 136, so it runs from 120 to 255 and no pixel is fully clear: at (0,0) it is
    // 120, at (45,0) it is 255.
    qv::WorkBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.pixel(x, y);
            if (mask) p[0] = p[1] = p[2] = uint8_t(120 + (x * 3 + y) % 136);
            else {
                p[0] = uint8_t(x * 5);
                p[1] = uint8_t(y * 7);
                p[2] = uint8_t(200 - x);
            }
        }
    return b;
}

std::function<LayerPtr()> picture(int w, int h, std::function<void(qv::TMyImage_LAYER&)> place,
                                  std::vector<std::function<void(qv::TMyImage_LAYER&)>> keys = {})
{
    return [=] {
        // Picture and mask are built at the same size, with an empty path, so no file is read.
        auto* layer = new qv::TImageLayer(ramp(w, h, false), QString(), ramp(w, h, true));
        qv::TMyImage_LAYER& s = layer->Settings;
        s.X = 10;
        s.Y = 20;
        s.Opacity = 255;
        s.WidthPercent = s.HeightPercent = 100;
        place(s);
        // Each key is added and then edited through Keys.back(), a value here rather than a
        // pointer as in the text layer.
        for (const auto& key : keys) {
            layer->AddKey();
            key(layer->Keys.back());
        }
        return LayerPtr(layer);
    };
}

}  // namespace

TEST(LayerReach, PictureRowsHoldEveryRowItsDrawChanges)
{
    const std::vector<int64_t> still{0, 40000};
    // Applied first in each key so that a key sets opacity and size as picture() sets them on the
    // layer itself.
    const auto base = [](qv::TMyImage_LAYER& s) { s.Opacity = 255; s.WidthPercent = s.HeightPercent = 100; };
    const std::vector<Case> cases = {
        {"plain", picture(60, 40, [](auto&) {}), still},
        {"scaled", picture(60, 40, [](auto& s) { s.WidthPercent = 150; s.HeightPercent = 60; }), still},
        {"enlarged past 100", picture(30, 20, [](auto& s) { s.WidthPercent = 180; s.HeightPercent = 190; }), still},
        {"sized by the frame", picture(60, 40, [](auto& s) { s.AutoSize = true; s.AutoWidthRatio = 0.3; }), still},
        {"multiplied", picture(60, 40, [](auto& s) { s.BlendMode = 3; s.Opacity = 128; }), still},
        {"turned 30", picture(80, 30, [](auto& s) { s.Angle = 30; s.X = 40; s.Y = 40; }), still},
        {"turned 135", picture(80, 30, [](auto& s) { s.Angle = 135; s.X = 40; s.Y = 40; }), still},
        {"turned 270 at the top", picture(80, 30, [](auto& s) { s.Angle = 270; s.X = 60; s.Y = 0; }), still},
        {"turned 719", picture(50, 50, [](auto& s) { s.Angle = 719; s.X = 20; s.Y = 70; }), still},
        {"partly off the bottom right", picture(80, 60, [](auto& s) { s.X = 90; s.Y = 85; }), still},
        {"partly off the top left", picture(80, 60, [](auto& s) { s.X = -10; s.Y = -15; }), still},
        {"far off the frame", picture(80, 60, [](auto& s) { s.X = 300; s.Y = 900; }), still},
        {"larger than the frame, turned",
         picture(300, 120, [](auto& s) { s.WidthPercent = 200; s.HeightPercent = 200; s.Angle = 10; s.X = -60; s.Y = 30; }), still,
         Expect::Wide},
        {"larger than the frame", picture(300, 200, [](auto& s) { s.WidthPercent = 200; s.HeightPercent = 110; s.X = -30; s.Y = 60; }),
         still},
        {"faded in and moved by keys",
         picture(60, 40, [](auto&) {},
                 {[=](auto& k) { base(k); k.X = 0; k.Y = 0; k.Opacity = 0; k.KeyTime = 0; },
                  [=](auto& k) { base(k); k.X = 70; k.Y = 80; k.Angle = 20; k.WidthPercent = 150; k.KeyTime = 1000000; }}),
         {0, 300000, 700000, 1200000}},
        {"tiled", picture(40, 30, [](auto& s) { s.Tile = true; s.TileGap = 5; }), still, Expect::EveryRow},
    };
    checkCases(cases);
}

namespace {

// ---- shapes --------------------------------------------------------------------------------

qv::TFixedPoint at(double x, double y) { return {qv::fixedFromPixels(x), qv::fixedFromPixels(y)}; }

// The style lambda gets the whole layer rather than its settings, so a case can set Drawing, which
// belongs to the layer. The defaults above are set first and the style may override them.
std::function<LayerPtr()> shape(int kind, qv::TArrayOfFixedPoint points, std::function<void(qv::TSignLayer&)> style,
                                std::vector<std::function<void(qv::TMySign_LAYER&)>> keys = {})
{
    return [=] {
        auto* layer = new qv::TSignLayer(kind);
        qv::TMySign_LAYER& s = layer->Settings;
        s.Points = points;
        s.Opacity = 255;
        s.LineWidth = 3;
        s.LineColor = 0x0000FF;
        s.FillColor = 0x00FF00;
        style(*layer);
        for (const auto& key : keys) {
            layer->AddKey();
            key(layer->Keys.back());
        }
        return LayerPtr(layer);
    };
}

}  // namespace

TEST(LayerReach, ShapeRowsHoldEveryRowItsDrawChanges)
{
    using qv::ShapeLine, qv::ShapeCurve, qv::ShapeRectangle, qv::ShapeCircle;
    const std::vector<int64_t> still{0, 40000};
    // Four points given in pixels and turned into fixed point by at(); several cases and the first
    // key share them.
    const qv::TArrayOfFixedPoint zigzag{at(20, 60), at(120, 90), at(200, 70), at(260, 120)};
    const std::vector<Case> cases = {
        {"wide line", shape(ShapeLine, zigzag, [](auto& l) { l.Settings.LineWidth = 17; }), still},
        {"closed filled polygon", shape(ShapeLine, zigzag, [](auto& l) { l.Settings.Closed = true; l.Settings.Filled = true; }), still},
        {"line with the largest arrow", shape(ShapeLine, {at(40, 100), at(200, 101)}, [](auto& l) {
             l.Settings.Arrow = true; l.Settings.ArrowSize = 50; }), still},
        {"curve with an arrow", shape(ShapeCurve, zigzag, [](auto& l) { l.Settings.Arrow = true; l.Settings.ArrowSize = 20;
                                                                        l.Settings.LineWidth = 6; }), still},
        {"keyless line turned", shape(ShapeLine, zigzag, [](auto& l) { l.Settings.Angle = 40; }), {0, 40000, 80000}},
        {"rectangle turned 30, filled", shape(ShapeRectangle, {at(60, 50), at(200, 110)}, [](auto& l) {
             l.Settings.Angle = 30; l.Settings.Filled = true; l.Settings.LineWidth = 8; }), still},
        {"ellipse turned 70", shape(ShapeCircle, {at(80, 60), at(240, 120)}, [](auto& l) { l.Settings.Angle = 70;
                                                                                             l.Settings.LineWidth = 9; }), still},
        {"ellipse partly off the frame", shape(ShapeCircle, {at(-60, 180), at(150, 300)}, [](auto& l) {
             l.Settings.Filled = true; }), still},
        {"far off the frame", shape(ShapeLine, {at(-900, -500), at(-700, -400)}, [](auto&) {}), still},
        {"moved and turned by keys",
         shape(ShapeLine, zigzag, [](auto&) {},
               {[&](auto& k) { k.Points = zigzag; k.Opacity = 255; k.KeyTime = 0; },
                [](auto& k) { k.Points = {at(10, 10), at(50, 30), at(90, 20), at(130, 40)}; k.Angle = 60;
                              k.Opacity = 255; k.KeyTime = 1000000; }}),
         {0, 400000, 1000000, 1400000}},
        {"being made", shape(ShapeLine, zigzag, [](auto& l) { l.Drawing = true; }), still, Expect::EveryRow},
    };
    checkCases(cases);
}

// Layers added later sit at index 0, on top, as in the LayerList tests, so after these two Adds
// the row-20 line is index 0.
TEST(LayerReach, ListIsEveryEnabledLayersRows)
{
    qv::LayerList list;
    auto* top = new qv::TSignLayer(qv::ShapeLine);
    top->Settings.Points = {at(10, 20), at(100, 20)};
    top->Settings.Opacity = 255;
    top->Settings.LineWidth = 2;
    auto* bottom = new qv::TSignLayer(qv::ShapeLine);
    bottom->Settings.Points = {at(10, 200), at(100, 200)};
    bottom->Settings.Opacity = 255;
    bottom->Settings.LineWidth = 2;
    list.Add(bottom);
    list.Add(top);
    const RowReach both = list.rowReach(0, kWidth, kHeight);
    ASSERT_FALSE(both.allRows());
    ASSERT_EQ(both.bands().size(), 2u);
    EXPECT_TRUE(inReach(both, 20));
    EXPECT_TRUE(inReach(both, 200));
    EXPECT_FALSE(inReach(both, 110));
    // Only enabled layers add their rows, so with the top line off row 20 leaves the reach.
    list.Toggle(0);  // the top one off
    const RowReach one = list.rowReach(0, kWidth, kHeight);
    EXPECT_FALSE(inReach(one, 20));
    EXPECT_TRUE(inReach(one, 200));
    // Drawing is set while the layer is off; once it is on again, one layer reaching every row
    // makes the whole list's reach every row.
    top->Drawing = true;
    list.Toggle(0);
    EXPECT_TRUE(list.rowReach(0, kWidth, kHeight).allRows());
}

// between takes rows as real numbers and yields whole rows, half-open: the row under each end is
// included, so 10.5..19 and 10..19.5 both give {10, 20}.
TEST(RowReach, BandsStayAscendingAndApart)
{
    struct Case {
        std::vector<std::pair<double, double>> added;
        std::vector<qv::FrameRows> bands;
    };
    const std::vector<Case> cases = {
        {{{10, 19.5}}, {{10, 20}}},
        {{{10.5, 19}}, {{10, 20}}},                          // a pixel touched is a row reached
        {{{40, 49}, {10, 19}}, {{10, 20}, {40, 50}}},        // in any order
        {{{10, 19}, {20, 29}}, {{10, 30}}},                  // touching bands merge
        {{{10, 19}, {40, 49}, {15, 45}}, {{10, 50}}},        // one spanning two
        {{{30, 20}}, {{20, 31}}},                            // ends either way round
        {{{-1e12, -1e11}}, {{-(1 << 29), -(1 << 29) + 1}}},  // far off, held in range
    };
    for (const Case& c : cases) {
        RowReach reach = RowReach::none();
        // Each add merges into the bands held: {10, 20} and {20, 30} touch and become {10, 30},
        // and {15, 45} joins {10, 20} and {40, 50} into {10, 50}.
        for (const auto& [top, bottom] : c.added) reach.add(RowReach::between(top, bottom));
        EXPECT_EQ(reach.bands(), c.bands) << c.added.front().first;
    }
    // Once every row is added, later bands do not bring the reach back to bands.
    RowReach all = RowReach::none();
    all.add(RowReach::between(1, 2));
    all.add(RowReach::everyRow());
    all.add(RowReach::between(5, 6));
    EXPECT_TRUE(all.allRows());
    EXPECT_TRUE(RowReach::none().empty());
}
