// The image editor's arithmetic on its own: knob places and values, presets, a new layer's
// record, dragging, the picture box and reading the chosen picture.
#include "editors/ImageEditorRules.h"

#include "layers/DefaultPicture.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qv {
namespace {

TEST(ImageEditorKnobs, SizeFromTheKnobsPlaceAndBack)
{
    struct Case {
        int left, percent;
    };
    // Round halves to even: 1 step is 4.76 %, 21 steps 100 %.
    for (const Case c : {Case{669, 0}, Case{670, 5}, Case{680, 52}, Case{690, 100}, Case{700, 148},
                         Case{711, 200}}) {
        EXPECT_EQ(sizePercentFromKnob(c.left), c.percent) << c.left;
        EXPECT_EQ(sizeKnobFromPercent(c.percent), c.left) << c.percent;
    }
    // 150 % → 31.5 steps, a half rounded to the even 32.
    EXPECT_EQ(sizeKnobFromPercent(150), 701);
}

TEST(ImageEditorKnobs, TheLockMovesBothByTheSamePixelsEachWithinItsRange)
{
    struct Case {
        const char* what;
        SizeKnobs before;
        bool widthKnob;
        int wanted;
        bool locked;
        SizeKnobs after;
    };
    const Case cases[] = {
        {"unlocked: only the dragged one", {690, 690}, true, 695, false, {695, 690}},
        {"locked: both by five", {690, 680}, true, 695, true, {695, 685}},
        {"locked from the height knob", {700, 690}, false, 686, true, {696, 686}},
        {"the dragged knob stops at its end", {711, 700}, true, 712, true, {711, 700}},
        {"the other stays at its end", {700, 711}, true, 702, true, {702, 711}},
        {"left end", {669, 680}, false, 668, true, {669, 680}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dragSizeKnob(c.before, c.widthKnob, c.wanted, c.locked), c.after) << c.what;

    // Both percentages change alike, even when they differed before.
    const SizeKnobs before{690, 680};
    const SizeKnobs after = dragSizeKnob(before, true, 700, true);
    EXPECT_EQ(sizePercentFromKnob(after.width) - sizePercentFromKnob(before.width),
              sizePercentFromKnob(after.height) - sizePercentFromKnob(before.height));
}

TEST(ImageEditorPresets, LeftAndTopLeaveFivePercentRightAndBottomAreFlush)
{
    struct Case {
        const char* what;
        int place, frame, drawn, x, y;
    };
    const Case cases[] = {
        {"left/top", 0, 320, 100, 5, 5},
        {"centre of 320 with 100", 1, 320, 100, 34, 34},  // 110 / 320 = 34.375 %
        {"right/bottom of 320 with 100", 2, 320, 100, 69, 69},  // 220 / 320 = 68.75 %
        {"centre, frame-wide picture", 1, 320, 320, 0, 0},
        {"right, frame-wide picture", 2, 320, 320, 0, 0},
        {"picture wider than the frame", 2, 320, 640, -100, -100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(presetX(c.place, c.frame, c.drawn), c.x) << c.what;
        EXPECT_EQ(presetY(c.place, c.frame, c.drawn), c.y) << c.what;
    }
    // The right preset puts the picture's right edge on the frame's.
    const int W = 640, w = 159;
    EXPECT_NEAR(std::nearbyint(W * presetX(2, W, w) / 100.0) + w, W, W / 100.0);
}

TEST(ImageEditorAdd, ANewLayerStartsNearTheMiddleAtItsOwnSizeOpaqueAndUpright)
{
    for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{19, 7}}) {
        const TMyImage_LAYER s = newImageLayerSettings(dx, dy);
        EXPECT_EQ(s.X, 40 + dx);
        EXPECT_EQ(s.Y, 40 + dy);
        EXPECT_EQ(s.WidthPercent, 100);
        EXPECT_EQ(s.HeightPercent, 100);
        EXPECT_EQ(s.Opacity, 255);
        EXPECT_EQ(s.Angle, 0);
        EXPECT_EQ(s.TurnAngle, 0);
        EXPECT_EQ(s.BlendMode, 0);
        EXPECT_FALSE(s.Tile);
        EXPECT_FALSE(s.AutoSize);
        EXPECT_EQ(s.SelectedKey, -1);
    }
}

TEST(ImageEditorDrag, MovesFromTheRoundedPixelPlace)
{
    // 10 % of 333 is 33.3 px, taken as 33; 8 px on gives 41 px.
    const PercentPoint p = draggedPosition(10, 50, {333, 200}, 8, -10);
    EXPECT_DOUBLE_EQ(p.x, 41.0 / 333 * 100);
    EXPECT_DOUBLE_EQ(p.y, 90.0 / 200 * 100);
    const AutoRatios r = autoRatios(160, 90, {640, 360});
    EXPECT_DOUBLE_EQ(r.width, 0.25);
    EXPECT_DOUBLE_EQ(r.height, 0.25);
    const AutoRatios none = autoRatios(160, 90, {});
    EXPECT_EQ(none.width, 0);
}

TEST(ImageEditorPictureBox, FitsByHeightThenByWidthCentred)
{
    struct Case {
        QSize picture;
        QRect shown;
    };
    const Case cases[] = {
        {{159, 158}, {0, 0, 120, 119}},   // full height is 121 wide: full width
        {{60, 120}, {30, 0, 60, 120}},    // tall: full height
        {{300, 100}, {0, 40, 120, 40}},   // wide: full width
        {{30, 30}, {0, 0, 120, 120}},     // small: enlarged
        {{1000, 1}, {0, 59, 120, 1}},     // a line keeps a pixel
    };
    for (const Case& c : cases) EXPECT_EQ(pictureBoxRect(c.picture), c.shown) << c.picture.width();

    // A red picture 60 × 120: white beside it, red in its place.
    WorkBitmap red(60, 120);
    for (int y = 0; y < red.height; ++y)
        for (int x = 0; x < red.width; ++x) red.pixel(x, y)[2] = 255;
    const QImage face = pictureBoxFace(red);
    ASSERT_EQ(face.size(), QSize(120, 120));
    EXPECT_EQ(face.pixel(10, 60), qRgb(255, 255, 255));
    EXPECT_EQ(face.pixel(60, 60), qRgb(255, 0, 0));
    EXPECT_EQ(face.pixel(110, 60), qRgb(255, 255, 255));
}

TEST(ImageEditorChosenPicture, ReadsTheFirstFrameAndSaysWhetherItIsAnimated)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage half(20, 10, QImage::Format_ARGB32);
    half.fill(qRgba(0, 0, 255, 255));
    for (int x = 10; x < 20; ++x)
        for (int y = 0; y < 10; ++y) half.setPixel(x, y, qRgba(0, 0, 0, 0));
    ASSERT_TRUE(half.save(dir.filePath("half.png")));

    const auto png = readChosenPicture(dir.filePath("half.png"));
    ASSERT_TRUE(png);
    EXPECT_FALSE(png->animated);
    EXPECT_EQ(png->picture.width, 20);
    EXPECT_EQ(png->mask.pixel(2, 2)[0], 255);
    EXPECT_EQ(png->mask.pixel(15, 2)[0], 0);
    EXPECT_EQ(png->picture.pixel(15, 2)[1], 255);  // transparent: white

    // Unreadable, missing, a folder and a pipe give nothing, and the pipe does not wait.
    QFile text(dir.filePath("note.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    ASSERT_EQ(::mkfifo(dir.filePath("pipe.png").toLocal8Bit().constData(), 0600), 0);
    for (const QString name : {"note.png", "missing.png", "", "pipe.png"})
        EXPECT_FALSE(readChosenPicture(name.isEmpty() ? dir.path() : dir.filePath(name))) << name.toStdString();
}

}  // namespace
}  // namespace qv
