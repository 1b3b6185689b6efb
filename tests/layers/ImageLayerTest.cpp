/*
 * Tests the image layer through its drawing path. Each test builds a layer, usually with
 * solidLayer so its picture, mask and placement are known. It draws the layer into a black or
 * white QImage at a video time in microseconds, then checks pixels and the Settings fields that
 * Draw writes back, such as Bounds, DrawnWidth, DrawnHeight, interpolated values and CurrentFrame.
 * Keys are added by setting Settings and calling AddKey in time order, and once a key exists the
 * layer's own placement no longer decides what is drawn. File tests run in a fresh temporary
 * folder and make their pictures with Qt or an external ffmpeg process; PictureFrameSource and
 * gifFrameDelays are also called directly.
 */
#include "layers/DefaultPicture.h"
#include "layers/ImageLayer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

namespace {

using qv::TImageLayer;
using qv::TRect;
using qv::WorkBitmap;

// Deleter for the unique_ptr below: a layer is released by calling its FreeLayer, not by delete.
struct FreeLayer {
    void operator()(qv::TLayer* layer) const { layer->FreeLayer(); }
};
using ImageLayerPtr = std::unique_ptr<TImageLayer, FreeLayer>;

// An empty or unreadable file name leaves the layer with the default picture and mask passed in
// here, as DefaultPictureIsUsedWithoutAReadableFile checks.
ImageLayerPtr makeLayer(const QString& file = QString())
{
    return ImageLayerPtr(new TImageLayer(qv::DefaultPicture(), file, qv::DefaultMask()));
}

// Pixel bytes are stored blue, green, red, so qRgb(255, 0, 0) becomes 0, 0, 255 in bytes 0 to 2.
WorkBitmap solid(int w, int h, QRgb color)
{
    WorkBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.pixel(x, y);
            p[0] = uint8_t(qBlue(color));
            p[1] = uint8_t(qGreen(color));
            p[2] = uint8_t(qRed(color));
        }
    return b;
}

// A layer showing a solid opaque picture of w × h, drawn as the editor's add button leaves it.
ImageLayerPtr solidLayer(int w, int h, QRgb color, double x = 0, double y = 0)
{
    ImageLayerPtr layer = makeLayer();
    layer->Picture = solid(w, h, color);
    // A white mask makes every picture pixel fully opaque.
    layer->Mask = solid(w, h, qRgb(255, 255, 255));
    layer->Settings.X = x;
    layer->Settings.Y = y;
    // 100 percent draws the picture at its own size; SizeRuleOfWidthAndHeightPercent maps other
    // values.
    layer->Settings.WidthPercent = layer->Settings.HeightPercent = 100;
    layer->Settings.Opacity = 255;
    return layer;
}

// Two untouched black frames compare equal with QImage ==, which is how tests check that nothing
// was drawn.
QImage blackFrame(int w, int h)
{
    QImage frame(w, h, QImage::Format_RGB32);
    frame.fill(Qt::black);
    return frame;
}

// Opaque white over black comes out as 254: the blend table floors.
constexpr QRgb DrawnRed = qRgb(254, 0, 0);

// Wraps TRect equality for EXPECT_TRUE. The tests read a TRect as left, top, right, bottom with
// right and bottom one past the last pixel: a 4×3 picture at (10, 10) gives {10, 10, 14, 13}.
bool sameBounds(const TRect& a, const TRect& b) { return a == b; }

// Runs ffmpeg quietly and overwrites outputs (-y). It counts as success only a normal exit with
// code 0 within 60 seconds.
bool runFfmpeg(const QStringList& args)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

// Ten frames of 40 × 8, black with a white 4-pixel block at column 4 × index, as a GIF with a
// delay of 10 (1/10 s) a frame.
QString makeCountingGif(const QString& folder)
{
    // Frames are saved as f0.png to f9.png so ffmpeg's f%d.png pattern reads them in order.
    for (int i = 0; i < 10; ++i) {
        QImage frame(40, 8, QImage::Format_RGB32);
        frame.fill(Qt::black);
        QPainter(&frame).fillRect(4 * i, 0, 4, 8, Qt::white);
        // A failed save returns an empty name, which every caller checks with
        // ASSERT_FALSE(gif.isEmpty()).
        if (!frame.save(folder + QString("/f%1.png").arg(i))) return {};
    }
    const QString gif = folder + "/counting.gif";
    // -framerate 10 gives each frame 1/10 s, which the GIF stores as a delay of 10 hundredths.
    if (!runFfmpeg({"-framerate", "10", "-i", folder + "/f%d.png", gif})) return {};
    return gif;
}

// Index of the frame a counting GIF picture shows: where its white block is.
int shownCount(const WorkBitmap& picture)
{
    // Samples the middle column 4i + 2 of each block at row 4 and tests byte 0, the blue channel.
    // For frame 3 the white block spans columns 12 to 15 and is sampled at 14. A result of -1
    // means no block was white.
    for (int i = 0; i < 10; ++i)
        if (picture.pixel(4 * i + 2, 4)[0] > 200) return i;
    return -1;
}

// Sets the display time of every frame of a GIF file (graphic control extensions).
bool setGifDelays(const QString& path, int delay)
{
    // Opened read-write and rewritten in place; the length never changes, so nothing needs
    // truncating.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = file.readAll();
    int found = 0;
    // i + 8 <= size keeps the whole 8-byte extension inside the buffer: introducer, label, size 4,
    // packed byte, two delay bytes, transparent index and terminator.
    for (int i = 0; i + 8 <= bytes.size(); ++i) {
        if (uint8_t(bytes[i]) == 0x21 && uint8_t(bytes[i + 1]) == 0xF9 && bytes[i + 2] == 4) {
            // The delay is little-endian, low byte at offset 4 and high byte at offset 5, so 7 is
            // written as 07 00.
            bytes[i + 4] = char(delay & 0xFF);
            bytes[i + 5] = char(delay >> 8);
            ++found;
        }
    }
    file.seek(0);
    file.write(bytes);
    // False when no extension matched, so the test stops instead of checking an unchanged file.
    return found > 0;
}

// Gives each file test its own temporary folder, deleted with the fixture; SetUp fails the test at
// once if the folder could not be made.
class ImageLayerFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

}  // namespace

// Position is a percentage of the frame: X 25 of 40 columns is 10 and Y 50 of 20 rows is 10. The
// 4×3 picture therefore covers columns 10 to 13 and rows 10 to 12.
TEST(ImageLayer, KeylessLayerIsDrawnAtTimeZeroAtItsPercentPosition)
{
    ImageLayerPtr layer = solidLayer(4, 3, qRgb(255, 0, 0), 25, 50);
    QImage frame = blackFrame(40, 20);
    layer->Draw(frame, true, 0);
    EXPECT_TRUE(sameBounds(layer->Settings.Bounds, TRect{10, 10, 14, 13}));
    EXPECT_EQ(frame.pixel(10, 10), DrawnRed);
    EXPECT_EQ(frame.pixel(13, 12), DrawnRed);
    EXPECT_EQ(frame.pixel(9, 10), qRgb(0, 0, 0));
    EXPECT_EQ(frame.pixel(14, 12), qRgb(0, 0, 0));
    EXPECT_EQ(layer->Settings.DrawnWidth, 4);
    EXPECT_EQ(layer->Settings.DrawnHeight, 3);
}

// With one key at 2 s, any earlier time draws nothing and leaves Bounds alone. From the key's time
// on, the key's X of 50, column 10 of 20, is drawn instead of the record's X of 0.
TEST(ImageLayer, SingleKeyHidesTheLayerBeforeItsTimeAndRulesAfter)
{
    ImageLayerPtr layer = solidLayer(4, 4, qRgb(255, 0, 0), 0, 0);
    layer->Settings.KeyTime = 2000000;
    layer->Settings.X = 50;
    layer->AddKey();
    layer->Settings.X = 0;  // the record's own value must not be drawn once keyed
    // A marker value, so the test can see that a hidden draw does not write Bounds.
    layer->Settings.Bounds = {1, 2, 3, 4};

    QImage frame = blackFrame(20, 10);
    layer->Draw(frame, true, 1999999);
    EXPECT_EQ(frame, blackFrame(20, 10));
    EXPECT_TRUE(sameBounds(layer->Settings.Bounds, TRect{1, 2, 3, 4}));

    // 90 s lies far past the only key, and the last key's placement still holds there.
    for (int64_t time : {int64_t(2000000), int64_t(90000000)}) {
        QImage later = blackFrame(20, 10);
        layer->Draw(later, true, time);
        EXPECT_EQ(later.pixel(10, 0), DrawnRed) << time;
        EXPECT_EQ(later.pixel(0, 0), qRgb(0, 0, 0)) << time;
    }
}

TEST(ImageLayer, OpacityBetweenKeysAndAfterTheLast)
{
    // The first key is at 0 with opacity 255, the second at 4 s with the case's opacity. At 1 s
    // the step is a quarter of 255 − 55 = 200, giving 255 − 50 = 205. At and after 4 s the last
    // key's value holds. With 0 at 2 s, half of 255 is 127.5 and rounds to 128, leaving 127.
    struct Case {
        int64_t time;
        int32_t secondOpacity;
        int32_t expected;
    };
    const Case cases[] = {{0, 55, 255}, {1000000, 55, 205}, {4000000, 55, 55},
                          {7000000, 55, 55}, {2000000, 0, 127}};  // Round(127.5) is 128
    for (const Case& c : cases) {
        ImageLayerPtr layer = solidLayer(2, 2, qRgb(255, 255, 255));
        layer->Settings.KeyTime = 0;
        layer->AddKey();
        layer->Settings.KeyTime = 4000000;
        layer->Settings.Opacity = c.secondOpacity;
        layer->AddKey();
        QImage frame = blackFrame(4, 4);
        // Draw writes the interpolated opacity back into Settings, which is the value checked.
        layer->Draw(frame, true, c.time);
        EXPECT_EQ(layer->Settings.Opacity, c.expected) << c.time;
    }
}

// Opacity 0 from the second key at 4 s hides the layer entirely. At 1 s, between the keys, the
// opacity is still above zero, so the layer shows.
TEST(ImageLayer, SecondKeyWithOpacityZeroHidesTheLayerFromItsTime)
{
    ImageLayerPtr layer = solidLayer(2, 2, qRgb(255, 255, 255));
    layer->AddKey();
    layer->Settings.KeyTime = 4000000;
    layer->Settings.Opacity = 0;
    layer->AddKey();
    for (int64_t time : {int64_t(4000000), int64_t(5000000)}) {
        QImage frame = blackFrame(4, 4);
        layer->Draw(frame, true, time);
        EXPECT_EQ(frame, blackFrame(4, 4)) << time;
    }
    QImage early = blackFrame(4, 4);
    layer->Draw(early, true, 1000000);
    EXPECT_NE(early.pixel(0, 0), qRgb(0, 0, 0));
}

// At 1 s of 3 s the factor is one third. X 10 → 40 gives 20, WidthPercent 50 → 150 gives 83.33 and
// then 83, and Angle 0 → 720 gives 240, so angles past a full turn are interpolated as they stand.
TEST(ImageLayer, KeysInterpolatePositionAngleAndScale)
{
    ImageLayerPtr layer = solidLayer(4, 4, qRgb(255, 0, 0));
    layer->Settings.X = 10;
    layer->Settings.WidthPercent = 50;
    layer->Settings.Angle = 0;
    layer->AddKey();
    layer->Settings.KeyTime = 3000000;
    layer->Settings.X = 40;
    layer->Settings.WidthPercent = 150;
    layer->Settings.Angle = 720;
    layer->AddKey();
    QImage frame = blackFrame(100, 100);
    layer->Draw(frame, true, 1000000);
    EXPECT_DOUBLE_EQ(layer->Settings.X, 20.0);
    EXPECT_EQ(layer->Settings.WidthPercent, 83);  // Round(83.33)
    EXPECT_EQ(layer->Settings.Angle, 240);
}

TEST(ImageLayer, SizeRuleOfWidthAndHeightPercent)
{
    struct Case {
        int32_t widthPercent;
        int32_t heightPercent;
        int expectedWidth;
        int expectedHeight;
    };
    // Up to 100 the factor is linear; above it is squared; 0 still draws one pixel.
    // 22.5 pixels round to the even 22.
    const Case cases[] = {{150, 100, 45, 10}, {200, 100, 80, 10}, {50, 100, 10, 10},
                          {0, 100, 1, 10},    {120, 100, 29, 10}, {100, 150, 20, 22},
                          {100, 0, 20, 1},    {100, 100, 20, 10}};
    // Each case draws a 20×10 picture at the origin. Width 150 squares to 2.25 and gives 45, 200
    // gives 4 and 80, 120 gives 1.44 and 28.8 rounded to 29, and 50 stays linear at 10. Height 150
    // on 10 rows gives 22.5, rounded to 22.
    for (const Case& c : cases) {
        ImageLayerPtr layer = solidLayer(20, 10, qRgb(255, 0, 0));
        layer->Settings.WidthPercent = c.widthPercent;
        layer->Settings.HeightPercent = c.heightPercent;
        QImage frame = blackFrame(100, 40);
        layer->Draw(frame, true, 0);
        const std::string label =
            std::to_string(c.widthPercent) + "x" + std::to_string(c.heightPercent);
        EXPECT_EQ(layer->Settings.DrawnWidth, c.expectedWidth) << label;
        EXPECT_EQ(layer->Settings.DrawnHeight, c.expectedHeight) << label;
        const TRect expected{0, 0, c.expectedWidth, c.expectedHeight};
        EXPECT_TRUE(sameBounds(layer->Settings.Bounds, expected)) << label;
        EXPECT_EQ(frame.pixel(c.expectedWidth - 1, c.expectedHeight - 1), DrawnRed) << label;
        EXPECT_EQ(frame.pixel(c.expectedWidth, 0), qRgb(0, 0, 0)) << label;
        EXPECT_EQ(frame.pixel(0, c.expectedHeight), qRgb(0, 0, 0)) << label;
    }
}

// AutoWidthRatio 0.25 makes the drawn width a quarter of the frame width, 100 of 400 or 200 of
// 800. The height keeps the picture's 2:1 aspect, giving 50 or 100.
TEST(ImageLayer, AutoSizeFollowsTheFrameWidthKeepingTheAspect)
{
    for (int frameWidth : {400, 800}) {
        ImageLayerPtr layer = solidLayer(20, 10, qRgb(255, 0, 0));
        layer->Settings.AutoSize = true;
        layer->Settings.AutoWidthRatio = 0.25;
        layer->Settings.WidthPercent = 37;  // ignored with AutoSize
        QImage frame = blackFrame(frameWidth, 300);
        layer->Draw(frame, true, 0);
        EXPECT_EQ(layer->Settings.DrawnWidth, frameWidth / 4);
        EXPECT_EQ(layer->Settings.DrawnHeight, frameWidth / 8);
    }
}

TEST(ImageLayer, BilinearScalingBlendsNeighbouringPixels)
{
    // Black | white picture doubled in width: the seam gets grey steps, the ends stay pure.
    ImageLayerPtr layer = solidLayer(2, 1, qRgb(0, 0, 0));
    std::fill_n(layer->Picture.pixel(1, 0), 3, uint8_t(255));
    layer->Settings.WidthPercent = 141;  // factor 1.9881 → 4 pixels
    QImage frame(4, 1, QImage::Format_RGB32);
    frame.fill(Qt::black);
    // The end pixels keep the source values, 0 and the floored 254, while the inner two fall
    // between, the one next to black darker.
    layer->Draw(frame, true, 0);
    ASSERT_EQ(layer->Settings.DrawnWidth, 4);
    EXPECT_EQ(qRed(frame.pixel(0, 0)), 0);
    EXPECT_GT(qRed(frame.pixel(1, 0)), 40);
    EXPECT_LT(qRed(frame.pixel(1, 0)), 100);
    EXPECT_GT(qRed(frame.pixel(2, 0)), 150);
    EXPECT_EQ(qRed(frame.pixel(3, 0)), 254);
}

TEST(ImageLayer, TurnedPictureTurnsCounterClockwiseAboutItsCentre)
{
    // Left half red, right half green; a quarter turn counter-clockwise puts green on top.
    ImageLayerPtr layer = solidLayer(10, 2, qRgb(255, 0, 0), 15, 19);
    for (int y = 0; y < 2; ++y)
        for (int x = 5; x < 10; ++x) {
            uint8_t* p = layer->Picture.pixel(x, y);
            p[0] = 0, p[1] = 255, p[2] = 0;
        }
    layer->Settings.Angle = 90;
    QImage frame = blackFrame(100, 100);
    // The picture's centre is (20, 20). After the turn, green from the right half lies above it
    // and red below. Row 20 stays black two pixels left and right of the centre because the turned
    // strip is only two pixels wide.
    layer->Draw(frame, true, 0);
    EXPECT_EQ(frame.pixel(20, 16), qRgb(0, 254, 0));
    EXPECT_EQ(frame.pixel(20, 23), qRgb(254, 0, 0));
    EXPECT_EQ(frame.pixel(16, 20), qRgb(0, 0, 0));
    EXPECT_EQ(frame.pixel(24, 20), qRgb(0, 0, 0));
    EXPECT_TRUE(sameBounds(layer->Settings.Bounds, TRect{19, 15, 21, 25}));
}

// Angle 360 goes through the turning code. The frame pixels must match the plain blit exactly;
// only Bounds differs. 10 percent of 1000 × 500 puts the 300×100 picture at (100, 50).
TEST(ImageLayer, AngleOfAFullTurnTakesTheTurnedPath)
{
    // The turned corners' rounding gives this picture Bounds a pixel inside its edges; the
    // plain blit of Angle 0 reports the picture's own rectangle.
    ImageLayerPtr turned = solidLayer(300, 100, qRgb(255, 0, 0), 10, 10);
    ImageLayerPtr plain = solidLayer(300, 100, qRgb(255, 0, 0), 10, 10);
    turned->Settings.Angle = 360;
    QImage a = blackFrame(1000, 500), b = blackFrame(1000, 500);
    turned->Draw(a, true, 0);
    plain->Draw(b, true, 0);
    EXPECT_TRUE(sameBounds(plain->Settings.Bounds, TRect{100, 50, 400, 150}));
    EXPECT_TRUE(sameBounds(turned->Settings.Bounds, TRect{100, 51, 400, 149}));
    EXPECT_EQ(a, b);
}

// With the position far outside the frame, the tiling still fills the frame. Bounds is expected
// entirely above and left of it, so no frame point falls inside.
TEST(ImageLayer, TileWithoutGapCoversTheFrameAndIsNeverHit)
{
    for (int64_t angle : {int64_t(0), int64_t(30)}) {
        ImageLayerPtr layer = solidLayer(7, 5, qRgb(255, 0, 0), 90, 90);
        layer->Settings.Tile = true;
        layer->Settings.Angle = angle;
        QImage frame = blackFrame(64, 48);
        layer->Draw(frame, true, 0);
        EXPECT_TRUE(sameBounds(layer->Settings.Bounds, TRect{-100, -100, -10, -10}));
        const int margin = angle == 0 ? 0 : 1;  // the turned grid's edge may graze the corners
        int uncovered = 0;
        for (int y = margin; y < 48 - margin; ++y)
            for (int x = margin; x < 64 - margin; ++x) uncovered += frame.pixel(x, y) != DrawnRed;
        EXPECT_EQ(uncovered, 0) << angle;
    }
}

TEST(ImageLayer, TileGapsStayTransparent)
{
    ImageLayerPtr layer = solidLayer(4, 4, qRgb(255, 0, 0));
    layer->Settings.Tile = true;
    layer->Settings.TileGap = 3;
    QImage frame = blackFrame(40, 30);
    layer->Draw(frame, true, 0);
    // The grid starts at the top-left corner of the diagonal-sized canvas centred on the frame.
    const int D = 50, x0 = 20 - D / 2, y0 = 15 - D / 2;
    int red = 0, black = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // Here x0 = −5 and y0 = −10, so x − x0 and y − y0 are never negative and % gives the
            // offset within a period of 7: 4 picture pixels and a 3-pixel gap. For example x = 2
            // gives 7 % 7 = 0, inside a picture.
            const bool inPicture = (x - x0) % 7 < 4 && (y - y0) % 7 < 4;
            const QRgb expected = inPicture ? DrawnRed : qRgb(0, 0, 0);
            red += inPicture;
            black += !inPicture;
            ASSERT_EQ(frame.pixel(x, y), expected) << x << "," << y;
        }
    EXPECT_GT(red, 0);
    EXPECT_GT(black, 0);
}

TEST(ImageLayer, BlendModeReachesEveryDrawingPath)
{
    // Red picture over a white frame: Normal keeps red, Difference gives cyan.
    struct Case {
        bool tile;
        int64_t angle;
    };
    // The four cases cover tiling on or off, with and without a turn. The 20×20 picture at 40
    // percent of 50 starts at (20, 20), so (30, 30) is covered in every case. Mode 0 is expected
    // to give red and mode 8 cyan over white.
    for (const Case& c : {Case{false, 0}, Case{false, 90}, Case{true, 0}, Case{true, 45}}) {
        for (int mode : {0, 8}) {
            ImageLayerPtr layer = solidLayer(20, 20, qRgb(255, 0, 0), 40, 40);
            layer->Settings.Tile = c.tile;
            layer->Settings.Angle = c.angle;
            layer->Settings.BlendMode = mode;
            QImage frame(50, 50, QImage::Format_RGB32);
            frame.fill(Qt::white);
            layer->Draw(frame, true, 0);
            const QRgb expected = mode == 0 ? qRgb(255, 0, 0) : qRgb(0, 255, 255);
            EXPECT_EQ(frame.pixel(30, 30), expected) << c.tile << " " << c.angle << " " << mode;
        }
    }
}

// With no file, the layer keeps the 159×158 default picture and mask. LoadFrame(0) reports false
// and the layer is not animated.
TEST(ImageLayer, DefaultPictureIsUsedWithoutAReadableFile)
{
    ImageLayerPtr layer = makeLayer();
    EXPECT_EQ(layer->Kind, qv::KindImage);
    EXPECT_TRUE(layer->Enabled);
    EXPECT_EQ(layer->Picture.width, 159);
    EXPECT_EQ(layer->Picture.height, 158);
    EXPECT_EQ(layer->Picture.bytes, qv::DefaultPicture().bytes);
    EXPECT_EQ(layer->Mask.bytes, qv::DefaultMask().bytes);
    EXPECT_FALSE(layer->LoadFrame(0));
    EXPECT_FALSE(layer->Animated);
    // The default picture has a transparent surround and an opaque middle.
    EXPECT_EQ(layer->Mask.pixel(0, 0)[0], 0);
    EXPECT_EQ(layer->Mask.pixel(79, 79)[0], 255);
}

// Alpha becomes colour over white plus a grey mask. Opaque red stays red with mask 255, and fully
// transparent green turns white with mask 0. Blue at alpha 128 keeps blue 255, and its other
// channels become 127 with mask 128. The still picture is expected to report one frame and a delay
// of 3.
TEST_F(ImageLayerFiles, PictureWithAlphaBecomesColourOverWhiteAndGreyMask)
{
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 255, 0, 0));
    image.setPixel(2, 0, qRgba(0, 0, 255, 128));
    ASSERT_TRUE(image.save(path("alpha.png")));
    ImageLayerPtr layer = makeLayer(path("alpha.png"));
    ASSERT_EQ(layer->Picture.width, 3);
    const uint8_t* p = layer->Picture.row(0);
    const uint8_t* m = layer->Mask.row(0);
    const uint8_t expectedPicture[9] = {0, 0, 255, 255, 255, 255, 255, 127, 127};
    const uint8_t expectedMask[9] = {255, 255, 255, 0, 0, 0, 128, 128, 128};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(p[i], expectedPicture[i]) << i;
        EXPECT_EQ(m[i], expectedMask[i]) << i;
    }
    EXPECT_EQ(layer->FrameCount, 1);
    EXPECT_FALSE(layer->Animated);
    EXPECT_EQ(layer->FrameDelay, 3);
}

// A 16×16 picture with a white top-left quarter on black is saved in each format, plus an
// uncompressed TGA from ffmpeg. The loose green limits at (2, 2) and (13, 13) leave room for lossy
// and 1-bit formats.
TEST_F(ImageLayerFiles, ReadsThePictureFormatsOfTheImagePlugins)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 0));
    QPainter(&image).fillRect(0, 0, 8, 8, Qt::white);
    ASSERT_TRUE(image.save(path("source.png")));
    ASSERT_TRUE(runFfmpeg({"-i", path("source.png"), "-rle", "0", path("from-ffmpeg.tga")}));
    QStringList files{path("from-ffmpeg.tga")};
    const char* const formats[] = {"bmp", "jpg", "tif", "webp", "ppm", "pgm", "pbm", "ico", "cur",
                                   "wbmp"};
    for (const char* format : formats) {
        const QString file = path(QString("picture.") + format);
        ASSERT_TRUE(image.save(file, format)) << format;
        files << file;
    }
    for (const QString& file : files) {
        ImageLayerPtr layer = makeLayer(file);
        EXPECT_EQ(layer->Picture.width, 16) << file.toStdString();
        EXPECT_EQ(layer->Picture.height, 16) << file.toStdString();
        EXPECT_GT(layer->Picture.pixel(2, 2)[1], 180) << file.toStdString();
        EXPECT_LT(layer->Picture.pixel(13, 13)[1], 60) << file.toStdString();
    }
}

// Frame i is expected at i × 0.1 s. At 2.5 s, 25 frames in, a looping layer shows 25 % 10 = 5,
// while one without looping stays on the last frame, 9.
TEST_F(ImageLayerFiles, AnimatedGifFollowsTheVideoTimeWithAndWithoutLooping)
{
    const QString gif = makeCountingGif(dir.path());
    ASSERT_FALSE(gif.isEmpty());
    for (bool looping : {true, false}) {
        ImageLayerPtr layer = makeLayer(gif);
        ASSERT_TRUE(layer->Animated);
        ASSERT_EQ(layer->FrameCount, 10);
        EXPECT_EQ(layer->FrameDelay, 10);
        EXPECT_EQ(shownCount(layer->Picture), 0);
        layer->KeepLooping = looping;
        layer->Settings.Opacity = 255;
        layer->Settings.WidthPercent = layer->Settings.HeightPercent = 100;
        QImage frame = blackFrame(40, 8);
        for (int i = 0; i < 10; ++i) {
            layer->Draw(frame, true, int64_t(i) * 100000);
            ASSERT_EQ(layer->CurrentFrame, i);
            ASSERT_EQ(shownCount(layer->Picture), i);
        }
        layer->Draw(frame, true, 2500000);
        const int expected = looping ? 5 : 9;
        EXPECT_EQ(layer->CurrentFrame, expected);
        EXPECT_EQ(shownCount(layer->Picture), expected);
        EXPECT_GT(qRed(frame.pixel(4 * expected + 1, 4)), 240);  // white of the GIF palette
    }
}

// With one key at 5 s, 5.3 s is 0.3 s into the animation; at 0.1 s a frame that is frame 3.
TEST_F(ImageLayerFiles, AnimationCountsFromTheFirstKey)
{
    const QString gif = makeCountingGif(dir.path());
    ASSERT_FALSE(gif.isEmpty());
    ImageLayerPtr layer = makeLayer(gif);
    layer->KeepLooping = true;
    layer->Settings.Opacity = 255;
    layer->Settings.KeyTime = 5000000;
    layer->AddKey();
    QImage frame = blackFrame(40, 8);
    layer->Draw(frame, true, 5300000);
    EXPECT_EQ(layer->CurrentFrame, 3);
    EXPECT_EQ(shownCount(layer->Picture), 3);
}

TEST_F(ImageLayerFiles, ShortFrameDelaysAreRaisedToThree)
{
    const QString gif = makeCountingGif(dir.path());
    ASSERT_FALSE(gif.isEmpty());
    // Delays 0, 1 and 2 are expected to read back as 3. At 60 ms, Round(6 / 3) = 2 and Round(6 /
    // 7) = 1, so delays of 3 or less show frame 2 and delay 7 shows frame 1.
    for (int delay : {0, 1, 2, 3, 7}) {
        const QString copy = path(QString("delay%1.gif").arg(delay));
        ASSERT_TRUE(QFile::copy(gif, copy));
        ASSERT_TRUE(setGifDelays(copy, delay));
        ImageLayerPtr layer = makeLayer(copy);
        EXPECT_EQ(layer->FrameDelay, std::max(3, delay)) << delay;
        layer->KeepLooping = true;
        layer->Settings.Opacity = 255;
        QImage frame = blackFrame(40, 8);
        // n = Round(6 / FrameDelay) frames into the animation at 60 ms.
        layer->Draw(frame, true, 60000);
        EXPECT_EQ(layer->CurrentFrame, delay <= 3 ? 2 : 1) << delay;
    }
}

TEST_F(ImageLayerFiles, APipeOrAFolderNamedAsThePictureGivesTheDefaultWithoutWaiting)
{
    // Opening a pipe for reading would wait for a writer that never comes.
    ASSERT_EQ(::mkfifo(path("pipe.png").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(path("folder.png")));
    // Both names end in .png but are not regular files. Each must leave the default picture in
    // place and make LoadFrame fail.
    for (const char* name : {"pipe.png", "folder.png"}) {
        ImageLayerPtr layer = makeLayer(path(name));
        EXPECT_EQ(layer->Picture.bytes, qv::DefaultPicture().bytes) << name;
        EXPECT_FALSE(layer->LoadFrame(0)) << name;
    }
}

// Deleting the file after loading must not stop drawing: the picture already read is drawn.
// LoadFrame then fails but keeps the 4-wide picture.
TEST_F(ImageLayerFiles, PictureDeletedAfterCreationIsStillDrawn)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(image.save(path("logo.png")));
    ImageLayerPtr layer = makeLayer(path("logo.png"));
    ASSERT_TRUE(QFile::remove(path("logo.png")));
    layer->Settings.Opacity = 255;
    layer->Settings.WidthPercent = layer->Settings.HeightPercent = 100;
    QImage frame = blackFrame(10, 10);
    layer->Draw(frame, true, 0);
    EXPECT_EQ(frame.pixel(3, 3), DrawnRed);
    EXPECT_FALSE(layer->LoadFrame(0));
    EXPECT_EQ(layer->Picture.width, 4);
}

// The file is removed while frame 2 is shown at 0.2 s. At 0.5 s CurrentFrame still moves to 5, but
// no new frame can be read, so frame 2 stays shown.
TEST_F(ImageLayerFiles, AnimationFrozenWhenItsFileIsDeleted)
{
    const QString gif = makeCountingGif(dir.path());
    ASSERT_FALSE(gif.isEmpty());
    ImageLayerPtr layer = makeLayer(gif);
    layer->KeepLooping = true;
    layer->Settings.Opacity = 255;
    QImage frame = blackFrame(40, 8);
    layer->Draw(frame, true, 200000);
    ASSERT_EQ(shownCount(layer->Picture), 2);
    ASSERT_TRUE(QFile::remove(gif));
    layer->Draw(frame, true, 500000);
    EXPECT_EQ(layer->CurrentFrame, 5);
    EXPECT_EQ(shownCount(layer->Picture), 2);
}

TEST_F(ImageLayerFiles, BrokenAndTruncatedPicturesNeverCrash)
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(qRgba(10, 200, 30, 255));
    ASSERT_TRUE(image.save(path("whole.png")));
    QFile whole(path("whole.png"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray png = whole.readAll();

    const QString gif = makeCountingGif(dir.path());
    ASSERT_FALSE(gif.isEmpty());
    QFile gifFile(gif);
    ASSERT_TRUE(gifFile.open(QIODevice::ReadOnly));
    const QByteArray gifBytes = gifFile.readAll();

    const QList<QPair<QString, QByteArray>> broken{
        {"garbage.png", QByteArray("\x89PNG\r\n\x1a\n this is not a picture")},
        {"empty.jpg", QByteArray()},
        {"half.png", png.left(png.size() / 2)},
        {"header.gif", gifBytes.left(20)},
    };
    // Each broken file must leave the default picture, and drawing it into a 320×240 frame must
    // not crash.
    for (const auto& [name, bytes] : broken) {
        QFile out(path(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        ImageLayerPtr layer = makeLayer(path(name));
        EXPECT_EQ(layer->Picture.bytes, qv::DefaultPicture().bytes) << name.toStdString();
        layer->Settings.Opacity = 255;
        QImage frame = blackFrame(320, 240);
        layer->Draw(frame, true, 0);
    }

    // A GIF cut in its middle: the first frames play, the missing ones leave the last shown.
    const QString cut = path("cut.gif");
    QFile cutFile(cut);
    ASSERT_TRUE(cutFile.open(QIODevice::WriteOnly));
    cutFile.write(gifBytes.left(gifBytes.size() - 50));  // loses the last frames
    cutFile.close();
    ImageLayerPtr layer = makeLayer(cut);
    // The cut GIF still decodes its first frames, so the default picture is not used.
    EXPECT_NE(layer->Picture.bytes, qv::DefaultPicture().bytes);
    layer->KeepLooping = true;
    layer->Settings.Opacity = 255;
    QImage frame = blackFrame(40, 8);
    // 25 draws across 2.4 s with looping reach indices whose frames are missing. The check only
    // asks that some counting frame stays shown.
    for (int i = 0; i < 25; ++i) layer->Draw(frame, true, int64_t(i) * 100000);
    EXPECT_GE(shownCount(layer->Picture), 0);
}

// The file is removed and saved again under the same name with a 6×6 blue picture. LoadFrame(0)
// must read it again, giving width 6 and 255 in byte 0, the blue channel.
TEST_F(ImageLayerFiles, ReplacedFileIsReadAgain)
{
    QImage red(4, 4, QImage::Format_RGB32), blue(6, 6, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    blue.fill(qRgb(0, 0, 255));
    ASSERT_TRUE(red.save(path("swap.png")));
    ImageLayerPtr layer = makeLayer(path("swap.png"));
    ASSERT_EQ(layer->Picture.width, 4);
    ASSERT_TRUE(QFile::remove(path("swap.png")));
    ASSERT_TRUE(blue.save(path("swap.png")));
    ASSERT_TRUE(layer->LoadFrame(0));
    EXPECT_EQ(layer->Picture.width, 6);
    EXPECT_EQ(layer->Picture.pixel(0, 0)[0], 255);
}

// gifFrameDelays must find ten delays of 10 in the whole file, and never more than ten in any
// prefix from empty up to one byte short.
TEST_F(ImageLayerFiles, GifDelaysReadFromTheFileAndFromEveryCutOfIt)
{
    const QString gif = makeCountingGif(dir.path());
    ASSERT_FALSE(gif.isEmpty());
    QFile file(gif);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(qv::gifFrameDelays(bytes), std::vector<int>(10, 10));
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        // A copy of exactly that length, so that a read past its end is caught by the sanitizer.
        const QByteArray cut(bytes.constData(), length);
        EXPECT_LE(qv::gifFrameDelays(cut).size(), 10u);
    }
}

// The frame wraps a caller's ARGB32 buffer in which every byte is zero, alpha included. constBits
// still pointing at pixels shows the drawing neither copied nor converted the image. 25 percent of
// 64 × 48 puts the 20×20 picture at (16, 12), so (26, 22) is its centre for both angles; the low
// 24 bits must hold floored red, 254.
TEST(ImageLayer, DrawsIntoTheCallersBufferWhateverItsFourthByte)
{
    std::vector<uint32_t> pixels(64 * 48, 0x00000000u);
    QImage frame(reinterpret_cast<uchar*>(pixels.data()), 64, 48, 64 * 4, QImage::Format_ARGB32);
    for (int64_t angle : {int64_t(0), int64_t(30)}) {
        ImageLayerPtr layer = solidLayer(20, 20, qRgb(255, 0, 0), 25, 25);
        layer->Settings.Angle = angle;
        std::fill(pixels.begin(), pixels.end(), 0u);
        layer->Draw(frame, true, 0);
        EXPECT_EQ(frame.constBits(), reinterpret_cast<const uchar*>(pixels.data()));
        EXPECT_EQ(pixels[size_t(22 * 64 + 26)] & 0xFFFFFFu, 0xFE0000u) << angle;
    }
}

// Frames are asked for out of order and repeated, under cache budgets of 0 bytes, 3000 bytes and
// the default. Each request must return the right frame, and indices 10 and −1 must give null.
TEST_F(ImageLayerFiles, FramesBeyondTheCacheAreDecodedAgainInAnyOrder)
{
    const QString gif = makeCountingGif(dir.path());
    ASSERT_FALSE(gif.isEmpty());
    for (size_t budget : {size_t(0), size_t(3000), qv::PictureFrameSource::DefaultCacheBudget}) {
        qv::PictureFrameSource source(budget);
        for (int index : {9, 2, 5, 5, 0, 8, 1}) {
            const qv::PictureFrame* frame = source.frame(gif, index);
            ASSERT_NE(frame, nullptr) << budget << " " << index;
            EXPECT_EQ(shownCount(frame->picture), index) << budget;
            // 100 ms is the GIF's 10 hundredths per frame.
            EXPECT_EQ(frame->delayMs, 100);
        }
        EXPECT_EQ(source.frameCount(), 10);
        EXPECT_EQ(source.frame(gif, 10), nullptr);
        EXPECT_EQ(source.frame(gif, -1), nullptr);
    }
}
