// Layers drawn with the largest values a template may hold: every picture a layer paints on
// stays about the frame's size, far-off geometry is cut down before it is drawn, and pictures
// over Qt's own size limit are read scaled instead of being replaced by the built-in badge.
#include "layers/DefaultPicture.h"
#include "layers/ImageLayer.h"
#include "layers/LayerLimits.h"
#include "layers/PolygonClip.h"
#include "layers/ShapeGeometry.h"
#include "layers/TextLayer.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace qv;

// The real text services, noting the size of every picture they paint on.
class WatchedRenderer : public OutlineTextRenderer {
public:
    std::vector<QSize> targets;
    void drawText(QImage& target, double x, double y, const QString& line, const OutlineFont& font,
                  const QColor& colour) override
    {
        targets.push_back(target.size());
        OutlineTextRenderer::drawText(target, x, y, line, font, colour);
    }
    void drawOutlined(QImage& target, double x, double y, const QString& line,
                      const OutlineFont& font, int penWidth, const QColor& outline,
                      const QColor& fill) override
    {
        targets.push_back(target.size());
        OutlineTextRenderer::drawOutlined(target, x, y, line, font, penWidth, outline, fill);
    }
};

struct HugeText {
    TTextLayer* layer;
    WatchedRenderer* watched;
    explicit HugeText(const QStringList& lines) : layer(new TTextLayer(lines))
    {
        auto r = std::make_unique<WatchedRenderer>();
        watched = r.get();
        layer->setRenderer(std::move(r));
        TMyTEXT_LAYER& s = layer->Settings;
        s.Opacity = 255;
        s.TextColor = 0xFFFFFF;
        s.FontName = "Liberation Sans";
        s.FontSize = limits::LargestFontSize;
        s.ScaleX = s.ScaleY = limits::LargestScale;
        s.LineGap = limits::LargestLineGap;
        s.AlignLeft = true;
        s.BandLength = limits::LargestPixels;
        s.ScrollSpeed = 50;
    }
    ~HugeText() { layer->FreeLayer(); }
};

// Tiled text at the largest font and scale made a block picture of n × pitch rows (a
// terabyte-sized request for many lines); scrolled text made a band as large as its text.
TEST(LayerBounds, TextPaintsOnPicturesNoLargerThanWhatTheFrameCanSee)
{
    const int W = 320, H = 180;
    const struct {
        const char* name;
        bool tile, scroll;
        int direction;
        int64_t angle;
        bool paints;  // the vertical band's text is still below the band at this time
    } cases[] = {
        {"tile", true, false, 0, 0, true},
        {"turned tile", true, false, 0, 30, true},
        {"horizontal band", false, true, 0, 0, true},
        {"vertical band", false, true, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HugeText t(QStringList(40, QStringLiteral("Quorvel gyp")));
        TMyTEXT_LAYER& s = t.layer->Settings;
        s.Tile = c.tile;
        s.Scroll = c.scroll;
        s.ScrollDirection = c.direction;
        s.Angle = c.angle;
        QImage frame(W, H, QImage::Format_RGB32);
        frame.fill(Qt::black);
        t.layer->Draw(frame, true, 1'000'000);
        if (c.paints) {
            ASSERT_FALSE(t.watched->targets.empty());
        }
        for (const QSize& target : t.watched->targets) {
            EXPECT_FALSE(target.isEmpty());
            EXPECT_LE(int64_t(target.width()) * target.height(), int64_t(2 * W) * (2 * W));
        }
    }
}

TEST(LayerBounds, FarOffCurvesAreFlattenedOnlyWhereTheyMeetTheFrame)
{
    TArrayOfFixedPoint far;
    for (int i = 0; i < 200; ++i)
        far.push_back(toFixedPoint(QPointF(i % 2 ? -32000 : 32000, (i * 7919) % 64000 - 32000)));
    const QRectF keep(-100, -100, 520, 380);
    const size_t whole = curvePolyline(far).size();
    const size_t kept = curvePolyline(far, &keep).size();
    EXPECT_GT(whole, size_t(20000));
    EXPECT_LT(kept, whole / 4);
    // What lies inside keep is the same polyline either way.
    const auto inside = [&](const std::vector<QPointF>& line) {
        std::vector<QPointF> out;
        for (const QPointF& p : line)
            if (keep.contains(p)) out.push_back(p);
        return out;
    };
    EXPECT_EQ(inside(curvePolyline(far, &keep)), inside(curvePolyline(far)));
}

TEST(LayerBounds, CuttingKeepsEveryWindingInsideTheRectangle)
{
    // A star reaching far beyond the rectangle, wound twice round part of it.
    const QPolygonF star({{-5000, -5000}, {5000, 40}, {-5000, 80}, {5000, -5000}, {50, 9000}});
    const QRectF rect(0, 0, 100, 100);
    QPainterPath original, cut;
    original.addPolygon(star);
    original.setFillRule(Qt::WindingFill);
    cut.addPolygon(clipPolygon(star, rect));
    cut.setFillRule(Qt::WindingFill);
    for (int y = 1; y < 100; y += 7)
        for (int x = 1; x < 100; x += 7)
            EXPECT_EQ(cut.contains(QPointF(x + 0.5, y + 0.5)), original.contains(QPointF(x + 0.5, y + 0.5)))
                << x << "," << y;
    const std::vector<PolylinePiece> pieces =
        clipPolyline({{-5000, 50}, {50, 50}, {50, 5000}, {5000, 5000}, {60, 60}}, false, rect);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].points, (std::vector<QPointF>{{0, 50}, {50, 50}, {50, 100}}));
    EXPECT_EQ(pieces[1].points.back(), QPointF(60, 60));
}

TEST(LayerBounds, APictureOverQtsOwnLimitIsReadScaledNotReplacedByTheBadge)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.png");
    // 7000 × 7000 at 32 bits is over Qt's default limit of 128 MB.
    QImage big(7000, 7000, QImage::Format_Indexed8);
    big.setColorTable({qRgb(10, 200, 30)});
    big.fill(0);
    ASSERT_TRUE(big.save(path));
    big = QImage();
    auto* layer = new TImageLayer(DefaultPicture(), path, DefaultMask());
    EXPECT_TRUE(layer->LoadError.isEmpty()) << layer->LoadError.toStdString();
    EXPECT_NE(layer->Picture.bytes, DefaultPicture().bytes);
    EXPECT_LE(int64_t(layer->Picture.width) * layer->Picture.height, limits::HeldPicturePixels);
    EXPECT_NEAR(double(layer->Picture.width) / layer->Picture.height, 1.0, 0.01);
    EXPECT_EQ(layer->Picture.pixel(100, 100)[1], 200);
    layer->FreeLayer();
}

TEST(LayerBounds, APictureTheLayerCannotReadSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("half.png");
    QImage small(64, 64, QImage::Format_RGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(small.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.resize(file.size() / 2);
    file.close();
    auto* layer = new TImageLayer(DefaultPicture(), path, DefaultMask());
    EXPECT_TRUE(layer->LoadError.contains("damaged or incomplete")) << layer->LoadError.toStdString();
    layer->FreeLayer();
}

}  // namespace
