/*
 * Checks the thumbnail helpers: fittedSize scales a size into a box keeping its proportions
 * without enlarging, bellResize resamples with a filter that averages neighbouring pixels, and
 * fitThumbnail combines the two into a 100 x 80, 24-bit picture centred on black. A null picture
 * gives a null thumbnail.
 */
#include "core/FileListThumbnail.h"

#include "common/FileListTestFakes.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(FittedSizeTest, LargestProportionalSizeWithoutEnlarging)
{
    const QSize box(100, 80);
    const struct {
        QSize in, out;
    } cases[] = {
        {{320, 240}, {100, 75}}, {{240, 320}, {60, 80}},   {{1920, 1080}, {100, 56}},
        {{50, 40}, {50, 40}},    {{100, 80}, {100, 80}},   {{1000, 10}, {100, 1}},
        {{10, 1000}, {1, 80}},   {{0, 240}, {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(fittedSize(c.in, box), c.out) << c.in.width() << "x" << c.in.height();
}

TEST(BellResizeTest, UniformPictureKeepsItsColour)
{
    // 321x243 to 100x75 is no whole-number ratio, so each output pixel mixes fractional input
    // positions; the colour stays exact only if the filter weights sum to one.
    QImage in(321, 243, QImage::Format_RGB32);
    in.fill(QColor(10, 200, 77));
    const QImage out = bellResize(in, 100, 75);
    ASSERT_EQ(out.size(), QSize(100, 75));
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) ASSERT_EQ(out.pixelColor(x, y), QColor(10, 200, 77));
}

TEST(BellResizeTest, ShrinkingAveragesFineDetail)
{
    // One-pixel stripes: a filtered shrink gives grey, picking pixels would give black or white.
    QImage in(200, 40, QImage::Format_RGB32);
    for (int x = 0; x < in.width(); ++x)
        for (int y = 0; y < in.height(); ++y) in.setPixelColor(x, y, x % 2 ? Qt::white : Qt::black);
    const QImage out = bellResize(in, 100, 20);
    // Edge columns are not checked. Inside, each output pixel spans a black and a white stripe, so
    // its red value must lie within 3 of mid-grey.
    for (int x = 1; x < out.width() - 1; ++x) {
        const int v = qRed(out.pixel(x, 10));
        EXPECT_NEAR(v, 128, 3) << x;
    }
}

TEST(FitThumbnailTest, CentredOnBlackAt100By80)
{
    QImage in(320, 240, QImage::Format_RGB32);
    in.fill(Qt::red);
    const QImage t = fitThumbnail(in);
    ASSERT_EQ(t.size(), QSize(100, 80));
    EXPECT_EQ(t.format(), QImage::Format_RGB888);  // 24 bits a pixel
    // 100 x 75 placed at y = 2: two black rows above, three below.
    EXPECT_EQ(t.pixelColor(50, 1), QColor(Qt::black));
    EXPECT_EQ(t.pixelColor(50, 2), QColor(Qt::red));
    EXPECT_EQ(t.pixelColor(0, 40), QColor(Qt::red));
    EXPECT_EQ(t.pixelColor(99, 76), QColor(Qt::red));
    EXPECT_EQ(t.pixelColor(50, 77), QColor(Qt::black));
}

// The 40x20 picture stays 40x20 at x 30..69, y 30..49, since (100 - 40) / 2 = 30 and (80 - 20) / 2
// = 30.
TEST(FitThumbnailTest, SmallPictureIsNotEnlarged)
{
    QImage in(40, 20, QImage::Format_RGB32);
    in.fill(Qt::white);
    const QImage t = fitThumbnail(in);
    ASSERT_EQ(t.size(), QSize(100, 80));
    EXPECT_EQ(t.pixelColor(29, 39), QColor(Qt::black));
    EXPECT_EQ(t.pixelColor(30, 30), QColor(Qt::white));
    EXPECT_EQ(t.pixelColor(69, 49), QColor(Qt::white));
    EXPECT_EQ(t.pixelColor(70, 49), QColor(Qt::black));
    EXPECT_TRUE(fitThumbnail(QImage()).isNull());
}

}  // namespace
}  // namespace qv
