// The text editor's rules as plain functions: a new layer's record, the position presets, the
// auto size ratios, the tile gap knob and the typed scroll direction.
#include "editors/TextEditorRules.h"
#include "layers/LayerLimits.h"

#include <gtest/gtest.h>
#include <set>

namespace qv {
namespace {

TEST(TextEditorRules, NewRecordTakesTheStyleAndStartsWithEveryEffectOff)
{
    // In order: text colour, face, size text, a line gap of 12.5, and fill colour.
    const TextStyleDefaults style{0x123456, "Liberation Serif", "36", 12.5, 0x00ABCDEF};
    // A fixed seed makes the random place the same on every run.
    QRandomGenerator random(7);
    const TMyTEXT_LAYER s = newTextRecord(style, random);

    EXPECT_EQ(s.TextColor, 0x123456);
    EXPECT_EQ(s.FontName, "Liberation Serif");
    EXPECT_EQ(s.FontSize, 36);
    EXPECT_EQ(s.LineGap, 12);  // halves to even
    EXPECT_EQ(s.FillColor, 0x00ABCDEF);
    EXPECT_EQ(s.Opacity, 255);
    EXPECT_EQ(s.Angle, 0);
    EXPECT_EQ(s.TurnAngle, 0);
    EXPECT_EQ(s.ScaleX, 100);
    EXPECT_EQ(s.ScaleY, 100);
    EXPECT_EQ(s.ShadowColor, 0);
    EXPECT_EQ(s.ShadowOffset, 2);
    EXPECT_TRUE(s.AlignLeft);
    EXPECT_EQ(s.OutlineWidth, 1);
    EXPECT_EQ(s.ArcRadiusX, 100);
    EXPECT_EQ(s.ArcRadiusY, 100);
    EXPECT_EQ(s.ArcFrom, 180);
    EXPECT_EQ(s.ArcTo, -179);
    EXPECT_EQ(s.ScrollDirection, 0);
    EXPECT_EQ(s.BandLength, 200);
    EXPECT_EQ(s.ScrollSpeed, 50);
    // Every flag in the list must start off.
    for (bool off : {s.Tile, s.Shadow, s.Outline, s.OutlineFill, s.ArcText, s.Scroll, s.Bold, s.Italic,
                     s.AlignCenter, s.AlignRight, s.AutoSize, s.ScrollLoop, s.FadeIn, s.FadeOut})
        EXPECT_FALSE(off);
    EXPECT_EQ(s.CharSpacing, 0);
    EXPECT_EQ(s.TileGap, 0);
    EXPECT_EQ(s.KeyTime, 0);
    EXPECT_EQ(s.FontRatio, 0);
    EXPECT_EQ(s.GapRatio, 0);
}

TEST(TextEditorRules, NewRecordPlaceIsAWholePercentInTheLeftAndMiddlePart)
{
    QRandomGenerator random(11);
    std::set<double> xs, ys;
    // Each range has 40 whole values, so 4000 draws with a fixed seed come up with each value
    // about 100 times; a value that never appears points to a wrong range.
    for (int i = 0; i < 4000; ++i) {
        // An empty style is enough here, because only the place is read.
        const TMyTEXT_LAYER s = newTextRecord({}, random);
        xs.insert(s.X);
        ys.insert(s.Y);
    }
    // Every whole number of both ranges comes up, and nothing else.
    ASSERT_EQ(xs.size(), 40u);
    EXPECT_EQ(*xs.begin(), 10);
    EXPECT_EQ(*xs.rbegin(), 49);
    ASSERT_EQ(ys.size(), 40u);
    EXPECT_EQ(*ys.begin(), 30);
    EXPECT_EQ(*ys.rbegin(), 69);
}

TEST(TextEditorRules, FontSizeOfTheSizeText)
{
    const struct {
        const char* text;
        int size;
    } cases[] = {
        {"18", 18}, {"96", 96}, {"7", 7},
        {"", 18}, {"abc", 18}, {"12pt", 18},
        {"99999999999", 18},  // beyond any integer: not a number
        {"5000", 4096},       // more than a layer may hold
    };
    for (const auto& c : cases) EXPECT_EQ(newLayerFontSize(c.text), c.size) << c.text;
}

TEST(TextEditorRules, PresetsOnA640By480Frame)
{
    // FS 32 puts the left column at exactly 2.5 %, which rounds to the even 2.
    const PresetMeasures m{640, 480, 32, 200, 40, 40};
    const struct {
        int button, x, y;
    } cases[] = {
        {1, 2, 7}, {2, 34, 7}, {3, 66, 7},
        {4, 2, 54}, {5, 34, 54}, {6, 66, 54},
        {7, 2, 96}, {8, 34, 96}, {9, 66, 96},
    };
    for (const auto& c : cases) {
        PresetPosition p;
        ASSERT_TRUE(presetPosition(c.button, m, &p)) << c.button;
        EXPECT_EQ(p.X, c.x) << "button " << c.button;
        EXPECT_EQ(p.Y, c.y) << "button " << c.button;
    }
}

TEST(TextEditorRules, NoPresetWithoutAFrameOrOutsideTheGrid)
{
    // p starts at −5 so that refused calls can be seen to leave it unwritten.
    PresetPosition p{-5, -5};
    // A zero width, then a zero height, then the buttons just outside 1 to 9.
    EXPECT_FALSE(presetPosition(5, {0, 0, 18, 100, 20, 20}, &p));
    EXPECT_FALSE(presetPosition(5, {640, 0, 18, 100, 20, 20}, &p));
    EXPECT_FALSE(presetPosition(0, {640, 480, 18, 100, 20, 20}, &p));
    EXPECT_FALSE(presetPosition(10, {640, 480, 18, 100, 20, 20}, &p));
    EXPECT_EQ(p.X, -5);
}

TEST(TextEditorRules, AutoSizeRatiosFollowTheFrame)
{
    TMyTEXT_LAYER s;
    s.FontSize = 36;
    s.LineGap = -12;
    // The font ratio is size over frame width and the gap ratio is gap over frame height; a
    // negative gap keeps its sign.
    ASSERT_TRUE(applyAutoSizeRatios(s, QSize(640, 480)));
    EXPECT_DOUBLE_EQ(s.FontRatio, 36.0 / 640);
    EXPECT_DOUBLE_EQ(s.GapRatio, -12.0 / 480);

    // An empty frame would give infinite ratios: the record keeps the ones it had.
    s.FontSize = 50;
    EXPECT_FALSE(applyAutoSizeRatios(s, QSize()));
    EXPECT_DOUBLE_EQ(s.FontRatio, 36.0 / 640);
}

TEST(TextEditorRules, TileGapKnob)
{
    const struct {
        int left, gap;
    } cases[] = {{639, 0}, {640, 1}, {675, 50}, {710, 99}, {711, 100}};
    for (const auto& c : cases) EXPECT_EQ(tileGapFromKnob(c.left), c.gap) << c.left;
    EXPECT_EQ(tileKnobFromGap(0), 639);
    EXPECT_EQ(tileKnobFromGap(50), 675);
    EXPECT_EQ(tileKnobFromGap(100), 711);
    EXPECT_EQ(tileKnobFromGap(1), 640);  // 0.72 rounds up
    // Only lefts from 639 to 711 are accepted.
    EXPECT_FALSE(tileKnobAccepts(638));
    EXPECT_TRUE(tileKnobAccepts(639));
    EXPECT_TRUE(tileKnobAccepts(711));
    EXPECT_FALSE(tileKnobAccepts(712));
}

TEST(TextEditorRules, TypedScrollDirection)
{
    // Only an exact item text gives its index; an unknown, empty or partial text gives −1.
    const QStringList items{"Horizontal", "Vertical"};
    EXPECT_EQ(scrollDirectionFromText("Horizontal", items), 0);
    EXPECT_EQ(scrollDirectionFromText("Vertical", items), 1);
    EXPECT_EQ(scrollDirectionFromText("Diagonal", items), -1);
    EXPECT_EQ(scrollDirectionFromText("", items), -1);
    EXPECT_EQ(scrollDirectionFromText("Vert", items), -1);
}

TEST(TextEditorRules, MemoLines)
{
    // One trailing newline is dropped; a further newline keeps an empty last line, and empty text
    // gives no lines.
    EXPECT_EQ(memoLines(""), QStringList());
    EXPECT_EQ(memoLines("one"), QStringList({"one"}));
    EXPECT_EQ(memoLines("one\n"), QStringList({"one"}));
    EXPECT_EQ(memoLines("one\n\n"), QStringList({"one", ""}));
    EXPECT_EQ(memoLines("\n"), QStringList({""}));
    EXPECT_EQ(memoLines("a\nb"), QStringList({"a", "b"}));
}

TEST(TextEditorRules, LayerTextFitsWhatATemplateKeeps)
{
    QStringList few{"one", "two"};
    // Text that already fits returns false and stays as it was.
    EXPECT_FALSE(fitLayerText(few));
    EXPECT_EQ(few, QStringList({"one", "two"}));

    QStringList many;
    for (int i = 0; i < limits::MostLines + 1; ++i) many << "x";
    EXPECT_TRUE(fitLayerText(many));
    EXPECT_EQ(many.size(), limits::MostLines);

    const int half = limits::LongestLayerText / 2;
    // The whole text is cut to the length budget: half plus (half − 5) leaves 5 characters for the
    // third line, and the fourth line is dropped.
    QStringList long3{QString(half, 'a'), QString(half - 5, 'b'), QString(20, 'c'), "d"};
    EXPECT_TRUE(fitLayerText(long3));
    ASSERT_EQ(long3.size(), 3);
    EXPECT_EQ(long3[2], QString(5, 'c'));

    // Text of exactly the longest length fits.
    QStringList exact{QString(limits::LongestLayerText, 'e')};
    EXPECT_FALSE(fitLayerText(exact));
}

}  // namespace
}  // namespace qv
