/*
 * Unit tests for TSignLayer drive line, curve, rectangle and circle shapes through Draw, HitTest
 * and AddKey on small frames. They check the pixels drawn, the stored points and the settings Draw
 * rewrites. They also test the free geometry helpers curvePolyline, ellipsePolyline, turnPoint and
 * chainsCross. Each layer is built by makeShape and usually drawn onto a fresh black frame by
 * drawn. Draw both paints and, for lines and keyed layers, changes Settings in place, so later
 * draws, HitTest and AddKey see that changed state.
 */
#include "layers/ShapeGeometry.h"
#include "layers/SignLayer.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using qv::TFixedPoint;
using qv::TSignLayer;

// Deleter for unique_ptr, so each test layer is released through its own FreeLayer instead of
// plain delete; it takes the TLayer base pointer, to which TSignLayer converts.
struct FreeLayer {
    void operator()(qv::TLayer* layer) const { layer->FreeLayer(); }
};
using SignLayerPtr = std::unique_ptr<TSignLayer, FreeLayer>;

// Lets test points be written in pixels; pixelsX and pixelsY below convert back so turned
// positions can be compared with EXPECT_NEAR.
TFixedPoint fixed(double x, double y) { return {qv::fixedFromPixels(x), qv::fixedFromPixels(y)}; }

// Lines are drawn in Red and fills in Green, so drawn pixels are checked against qRgb(255, 0, 0)
// for outlines and qRgb(0, 255, 0) for fills.
constexpr int32_t Red = 0x0000FF;  // 0x00BBGGRR
constexpr int32_t Green = 0x00FF00;

// A shape as the editor leaves it once its points are collected.
SignLayerPtr makeShape(int kind, std::initializer_list<TFixedPoint> points, int lineWidth = 3)
{
    // Opacity 255 makes outline and fill opaque, so pixel checks can expect exact colours;
    // lineWidth defaults to 3.
    SignLayerPtr layer(new TSignLayer(kind));
    layer->Settings.Points = points;
    layer->Settings.Opacity = 255;
    layer->Settings.LineWidth = lineWidth;
    layer->Settings.LineColor = Red;
    layer->Settings.FillColor = Green;
    return layer;
}

// A 320 × 240 RGB32 frame; comparing a drawn frame with a fresh one shows whether Draw painted
// anything at all.
QImage blackFrame(int w = 320, int h = 240)
{
    QImage frame(w, h, QImage::Format_RGB32);
    frame.fill(Qt::black);
    return frame;
}

// Besides returning the picture, Draw may rewrite the layer's Settings (turned line points, values
// taken from keys), which several tests inspect after this call.
QImage drawn(TSignLayer& layer, bool final = true, int64_t time = 0)
{
    QImage frame = blackFrame();
    layer.Draw(frame, final, time);
    return frame;
}

double pixelsX(const TFixedPoint& p) { return qv::pixelsFromFixed(p.X); }
double pixelsY(const TFixedPoint& p) { return qv::pixelsFromFixed(p.Y); }

}  // namespace

// A fresh layer holds a single point at the origin and LineColor −1, with Drawing off and no
// selected vertex, before the editor fills in its points.
TEST(SignLayer, CreateSetsTheKindAndOnePoint)
{
    SignLayerPtr layer(new TSignLayer(qv::ShapeCircle));
    EXPECT_EQ(layer->Kind, qv::KindShape);
    EXPECT_EQ(layer->ShapeKind, qv::ShapeCircle);
    EXPECT_TRUE(layer->Enabled);
    ASSERT_EQ(layer->Settings.Points.size(), 1u);
    EXPECT_EQ(layer->Settings.Points[0], (TFixedPoint{0, 0}));
    EXPECT_EQ(layer->Settings.LineColor, -1);
    EXPECT_FALSE(layer->Drawing);
    EXPECT_EQ(layer->SelectedVertex, -1);
}

// For a line the angle is applied to the stored points themselves, about the first point, and
// AppliedAngle records how far they are already turned, so drawing again at the same angle adds
// nothing and Angle 0 turns them back.
TEST(SignLayer, KeylessLineTurnedAndTurnedBackRestoresItsPoints)
{
    SignLayerPtr layer = makeShape(qv::ShapeLine, {fixed(50, 50), fixed(150, 50), fixed(150, 120)});
    const qv::TArrayOfFixedPoint original = layer->Settings.Points;

    layer->Settings.Angle = 30;
    drawn(*layer);
    EXPECT_EQ(layer->Settings.AppliedAngle, 30);
    // (100, 0) from the first point turns counter-clockwise on the frame: up and left.
    EXPECT_NEAR(pixelsX(layer->Settings.Points[1]), 50 + 100 * std::cos(M_PI / 6), 1e-4);
    EXPECT_NEAR(pixelsY(layer->Settings.Points[1]), 50 - 100 * std::sin(M_PI / 6), 1e-4);
    EXPECT_EQ(layer->Settings.Points[0], original[0]);
    drawn(*layer);  // drawing again at the same angle turns nothing more
    // (150, 50) turned 30° about (50, 50) lands at y = 50 − 100 × sin 30° = 0, and stays there
    // after the repeated draw.
    EXPECT_NEAR(pixelsY(layer->Settings.Points[1]), 0, 1e-4);

    layer->Settings.Angle = 0;
    drawn(*layer);
    // Turning out and back rounds to whole fixed units twice, so each coordinate may differ from
    // the original by up to 2 fixed units.
    for (size_t i = 0; i < original.size(); ++i) {
        EXPECT_NEAR(layer->Settings.Points[i].X, original[i].X, 2) << i;
        EXPECT_NEAR(layer->Settings.Points[i].Y, original[i].Y, 2) << i;
    }
}

// Unlike a line, a rectangle keeps its two stored corners unchanged and is turned only as it is
// painted, about its centre.
TEST(SignLayer, RectangleTurnedByFortyFiveIsADiamondWithItsCornersKept)
{
    SignLayerPtr layer = makeShape(qv::ShapeRectangle, {fixed(100, 70), fixed(200, 170)}, 1);
    layer->Settings.Filled = true;
    layer->Settings.Angle = 45;
    const qv::TArrayOfFixedPoint corners = layer->Settings.Points;
    const QImage frame = drawn(*layer);
    EXPECT_EQ(layer->Settings.Points, corners);
    // Centre (150, 120), half diagonal 70.7: the diamond's tips stand on the axes.
    EXPECT_EQ(frame.pixel(150, 55), qRgb(0, 255, 0));
    EXPECT_EQ(frame.pixel(85, 120), qRgb(0, 255, 0));
    // (104, 74) lies just inside the unturned corner (100, 70) but outside the diamond, so it
    // stays black; (196, 166) is the same near the opposite corner.
    EXPECT_EQ(frame.pixel(104, 74), qRgb(0, 0, 0));
    EXPECT_EQ(frame.pixel(196, 166), qRgb(0, 0, 0));

    layer->Settings.Angle = 0;
    const QImage upright = drawn(*layer);
    // Upright, the same corner pixel is filled, while the diamond's top tip (150, 55) is above the
    // top side at y = 70 and stays black.
    EXPECT_EQ(upright.pixel(104, 74), qRgb(0, 255, 0));
    EXPECT_EQ(upright.pixel(150, 55), qRgb(0, 0, 0));
}

TEST(SignLayer, ArrowSizeIsLimitedToFifty)
{
    // Draws a 230-pixel horizontal line with the head at (250, 120), so only ArrowSize and the
    // Arrow flag differ between the pictures compared.
    auto arrowImage = [](int size, bool arrow = true) {
        SignLayerPtr layer = makeShape(qv::ShapeLine, {fixed(20, 120), fixed(250, 120)});
        layer->Settings.Arrow = arrow;
        layer->Settings.ArrowSize = size;
        return drawn(*layer);
    };
    const QImage fifty = arrowImage(50);
    // ArrowSize above 50 draws the same head as 50, a smaller size draws a different head, and
    // sizes 0 and 1 give identical pictures.
    EXPECT_EQ(arrowImage(200), fifty);
    EXPECT_NE(arrowImage(30), fifty);
    EXPECT_NE(arrowImage(50, false), fifty);
    // Ten pixels beside the line, inside a head of 50 but not of 30.
    EXPECT_EQ(qRed(fifty.pixel(220, 110)), 255);
    EXPECT_EQ(arrowImage(30).pixel(220, 110), qRgb(0, 0, 0));
    EXPECT_EQ(arrowImage(0), arrowImage(1));
}

TEST(SignLayer, ClosedLineShowsNoArrowHead)
{
    // With Closed set, the Arrow flag changes nothing: the arrowed and plain filled triangles must
    // be pixel-identical.
    auto triangle = [](bool arrow) {
        SignLayerPtr layer =
            makeShape(qv::ShapeLine, {fixed(40, 40), fixed(200, 60), fixed(120, 200)});
        layer->Settings.Closed = true;
        layer->Settings.Filled = true;
        layer->Settings.Arrow = arrow;
        layer->Settings.ArrowSize = 40;
        return drawn(*layer);
    };
    const QImage plain = triangle(false);
    EXPECT_EQ(triangle(true), plain);
    EXPECT_EQ(plain.pixel(120, 100), qRgb(0, 255, 0));  // filled inside
}

TEST(SignLayer, CurveOfTooFewPointsDrawsNothingAndArrowFollowsTheCurve)
{
    // A curve needs at least three points; with two, Draw leaves the frame exactly as it was.
    SignLayerPtr two = makeShape(qv::ShapeCurve, {fixed(20, 20), fixed(200, 200)});
    EXPECT_EQ(drawn(*two), blackFrame());

    SignLayerPtr curve =
        makeShape(qv::ShapeCurve, {fixed(20, 200), fixed(160, 20), fixed(300, 200)});
    const QImage frame = drawn(*curve);
    EXPECT_EQ(qRed(frame.pixel(160, 110)), 255);  // the curve's top, halfway to the control point
    // (160, 40) is close to the control point (160, 20) but well above the curve's top at y = 110,
    // so it stays black.
    EXPECT_EQ(frame.pixel(160, 40), qRgb(0, 0, 0));
}

TEST(SignLayer, VertexHandlesOnlyWhenEditingUnturnedInThePreview)
{
    // Handles appear only when Editing is on, Angle is 0 and final is false; each later case
    // changes one of these from the first case.
    struct Case {
        bool editing;
        int64_t angle;
        bool final;
        bool handles;
    };
    const Case cases[] = {{true, 0, false, true}, {true, 0, true, false},
                          {false, 0, false, false}, {true, 10, false, false}};
    for (const Case& c : cases) {
        SignLayerPtr layer = makeShape(qv::ShapeRectangle, {fixed(100, 80), fixed(200, 160)}, 1);
        layer->Editing = c.editing;
        layer->SelectedVertex = 1;
        layer->Settings.Angle = c.angle;
        const QImage frame = drawn(*layer, c.final);
        // Half side Round(320 / 320) + 7 = 8 about each vertex; the selected one is red.
        const bool white = frame.pixel(95, 75) == qRgb(255, 255, 255);
        const bool red = frame.pixel(205, 165) == qRgb(255, 0, 0);
        EXPECT_EQ(white, c.handles) << c.editing << c.angle << c.final;
        EXPECT_EQ(red, c.handles) << c.editing << c.angle << c.final;
    }
}

TEST(SignLayer, DashedRedAndBlackBorderWhileDrawing)
{
    // One point is enough, as only the Drawing border is under test; on a white frame the border's
    // red and black dashes are counted along row 2.
    SignLayerPtr layer = makeShape(qv::ShapeLine, {fixed(100, 100)});
    QImage frame(320, 240, QImage::Format_RGB32);
    frame.fill(Qt::white);
    layer->Drawing = true;
    layer->Draw(frame, true, 0);
    int red = 0, black = 0, other = 0;
    for (int x = 10; x < 300; ++x) {
        const QRgb p = frame.pixel(x, 2);
        red += p == qRgb(255, 0, 0);
        black += p == qRgb(0, 0, 0);
        other += p != qRgb(255, 0, 0) && p != qRgb(0, 0, 0);
    }
    EXPECT_GT(red, black);  // four parts red to three black
    EXPECT_GT(black, 50);
    EXPECT_LE(other, 12);   // only the antialiased ends of the dashes
    // The frame's middle stays white, since the single point draws nothing there.
    EXPECT_EQ(frame.pixel(160, 120), qRgb(255, 255, 255));

    layer->Drawing = false;
    QImage finished(320, 240, QImage::Format_RGB32);
    finished.fill(Qt::white);
    layer->Draw(finished, true, 0);
    // With Drawing cleared the border is gone and row 2 keeps its white.
    EXPECT_EQ(finished.pixel(100, 2), qRgb(255, 255, 255));
}

TEST(SignLayer, HitTestNearTheOutlineOnly)
{
    // HitTest counts only a band about the outline, so the filled inside of the rectangle does not
    // hit.
    SignLayerPtr rect = makeShape(qv::ShapeRectangle, {fixed(100, 100), fixed(300, 200)});
    rect->Settings.Filled = true;
    struct Case {
        QPointF point;
        bool hit;
    };
    // The band reaches 5 pixels out from each side: y = 95 hits and 94.9 misses above the top, x =
    // 305 hits and 306 misses to the right; the corner counts as a square, so (95, 95), about 7
    // pixels from it, hits while (94, 94) misses.
    const Case cases[] = {
        {{200, 95}, true},  {{200, 94.9}, false}, {{305, 150}, true}, {{306, 150}, false},
        {{200, 150}, false}, {{103, 197}, true},  {{95, 95}, true},   {{94, 94}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rect->HitTest(c.point), c.hit) << c.point.x() << "," << c.point.y();

    // Turned by 45 degrees the stored corner and the old top side are off the outline; a point
    // 4 pixels outside the new upper-left side hits.
    rect->Settings.Angle = 45;
    EXPECT_FALSE(rect->HitTest({100, 100}));
    EXPECT_FALSE(rect->HitTest({200, 100}));
    EXPECT_TRUE(rect->HitTest({161.8, 111.8}));
}

TEST(SignLayer, HitTestOfLinesCurvesAndEllipses)
{
    // The closed triangle is tested only along its stored segments; (53, 47) is about 4.2 pixels
    // from the segment (0, 0)–(100, 100), so it hits.
    SignLayerPtr line = makeShape(qv::ShapeLine, {fixed(0, 0), fixed(100, 100), fixed(200, 0)});
    line->Settings.Closed = true;
    EXPECT_TRUE(line->HitTest({53, 47}));
    EXPECT_FALSE(line->HitTest({100, 0}));  // the closing side is not tested

    SignLayerPtr dot = makeShape(qv::ShapeLine, {fixed(50, 50), fixed(50, 50)});
    EXPECT_TRUE(dot->HitTest({53, 53}));    // a segment without length is a point
    // (50, 58) is 8 pixels from the zero-length segment, beyond the band.
    EXPECT_FALSE(dot->HitTest({50, 58}));

    SignLayerPtr ellipse = makeShape(qv::ShapeCircle, {fixed(100, 100), fixed(300, 200)});
    ellipse->Settings.Filled = true;
    EXPECT_TRUE(ellipse->HitTest({300, 150}));
    // An ellipse is tested against its curve: a point 4 pixels below it at parameter 1 radian
    // hits, while its centre misses.
    EXPECT_TRUE(ellipse->HitTest({200 + 100 * std::cos(1.0), 150 + 50 * std::sin(1.0) + 4}));
    EXPECT_FALSE(ellipse->HitTest({200, 150}));
    EXPECT_FALSE(ellipse->HitTest({105, 105}));  // inside the box, outside the ellipse

    SignLayerPtr curve = makeShape(qv::ShapeCurve, {fixed(0, 200), fixed(100, 0), fixed(200, 200)});
    // The curve through (0, 200), (100, 0), (200, 200) peaks at (100, 100): a quarter of each
    // end's y plus half of the control point's.
    EXPECT_TRUE(curve->HitTest({100, 100}));
    EXPECT_FALSE(curve->HitTest({100, 20}));  // the control point is off the curve
}

TEST(SignLayer, KeysInterpolatePointsOpacityAndAngle)
{
    // AddKey snapshots Settings at KeyTime; Draw then replaces Settings with values interpolated
    // between the two keys around the time, draws nothing before the first key and holds the last
    // key after it.
    SignLayerPtr layer = makeShape(qv::ShapeRectangle, {fixed(0, 0), fixed(100, 100)});
    layer->Settings.KeyTime = 1000000;
    layer->AddKey();
    layer->Settings.KeyTime = 3000000;
    layer->Settings.Points = {fixed(40, 20), fixed(140, 300)};
    layer->Settings.Opacity = 55;
    layer->Settings.Angle = 90;
    layer->AddKey();

    QImage frame = blackFrame();
    layer->Draw(frame, true, 999999);
    EXPECT_EQ(frame, blackFrame());

    layer->Draw(frame, true, 2000000);
    // Halfway: point 0's x goes 0 → 40 to 20, point 1's y 100 → 300 to 200, opacity 255 → 55 to
    // 155, angle 0 → 90 to 45.
    EXPECT_NEAR(pixelsX(layer->Settings.Points[0]), 20, 1e-4);
    EXPECT_NEAR(pixelsY(layer->Settings.Points[1]), 200, 1e-4);
    EXPECT_EQ(layer->Settings.Opacity, 155);
    EXPECT_EQ(layer->Settings.Angle, 45);

    // Opacity 255 − Round(50) = 205; Angle 0 − Round(−22.5) = 22.
    layer->Draw(frame, true, 1500000);
    EXPECT_EQ(layer->Settings.Opacity, 205);
    EXPECT_EQ(layer->Settings.Angle, 22);

    // Past the last key Settings take the last key's points and angle.
    layer->Draw(frame, true, 9000000);
    EXPECT_EQ(layer->Settings.Points[1], fixed(140, 300));
    EXPECT_EQ(layer->Settings.Angle, 90);
}

TEST(SignLayer, BetweenKeysXAndYStayAndTheAngleStepsAsTheOpacityDoes)
{
    SignLayerPtr layer = makeShape(qv::ShapeRectangle, {fixed(0, 0), fixed(100, 100)});
    layer->Settings.KeyTime = 1000000;
    layer->Settings.X = 10;
    layer->Settings.Angle = 1;
    layer->AddKey();
    layer->Settings.KeyTime = 3000000;
    layer->Settings.X = 30;
    layer->Settings.Angle = 0;
    layer->AddKey();
    // X differs between the two keys and is changed again afterwards, so the check shows Draw
    // takes X from neither key.
    layer->Settings.X = 77;

    QImage frame = blackFrame();
    layer->Draw(frame, true, 2000000);
    EXPECT_EQ(layer->Settings.X, 77);     // the points carry the shape's place
    EXPECT_EQ(layer->Settings.Angle, 1);  // 1 − Round(0.5); Round(1 − 0.5) would be 0
}

TEST(SignLayer, KeysOfATurnedLineHoldUnturnedPoints)
{
    // AddKey keeps the unturned points: after a 90° draw the stored second point is (150, −50),
    // yet the key holds the original (150, 50).
    SignLayerPtr layer = makeShape(qv::ShapeLine, {fixed(50, 50), fixed(150, 50)});
    layer->Settings.Angle = 90;
    drawn(*layer);  // the stored points now point up
    ASSERT_NEAR(pixelsY(layer->Settings.Points[1]), -50, 1e-4);
    layer->AddKey();
    EXPECT_NEAR(pixelsX(layer->Keys[0].Points[1]), 150, 1e-4);
    EXPECT_NEAR(pixelsY(layer->Keys[0].Points[1]), 50, 1e-4);

}

TEST(SignLayer, PointsTurnedFromKeysAreNotTurnedAgainWhenTheKeysGo)
{
    SignLayerPtr layer = makeShape(qv::ShapeLine, {fixed(50, 50), fixed(150, 50)});
    // The key is pushed straight into Keys, bypassing AddKey, with points unturned and Angle 90.
    qv::TMySign_LAYER key = layer->Settings;
    key.Angle = 90;
    layer->Keys.push_back(key);
    drawn(*layer);
    ASSERT_NEAR(pixelsY(layer->Settings.Points[1]), -50, 1e-4);
    EXPECT_EQ(layer->Settings.AppliedAngle, 90);
    // AppliedAngle 90 stays with the points, so once the keys are gone the next draw does not turn
    // them a second time and (150, −50) stays.
    layer->Keys.clear();
    drawn(*layer);
    EXPECT_NEAR(pixelsX(layer->Settings.Points[1]), 50, 1e-4);
    EXPECT_NEAR(pixelsY(layer->Settings.Points[1]), -50, 1e-4);
}

TEST(SignLayer, OpacityZeroLeavesTheFrameAlone)
{
    // Opacity 0 skips drawing altogether, the Drawing border included, so the frame stays black.
    SignLayerPtr layer = makeShape(qv::ShapeCircle, {fixed(10, 10), fixed(200, 200)});
    layer->Settings.Filled = true;
    layer->Settings.Opacity = 0;
    layer->Drawing = true;
    EXPECT_EQ(drawn(*layer), blackFrame());
}

TEST(SignLayer, OpacityIsTheAlphaOfLineAndFill)
{
    // Opacity works as the alpha of the fill: green at 128 over black gives about 128 green, and
    // the red outline does not reach the centre pixel.
    SignLayerPtr layer = makeShape(qv::ShapeRectangle, {fixed(50, 50), fixed(250, 200)});
    layer->Settings.Filled = true;
    layer->Settings.Opacity = 128;
    const QImage frame = drawn(*layer);
    EXPECT_NEAR(qGreen(frame.pixel(150, 120)), 128, 1);
    EXPECT_EQ(qRed(frame.pixel(150, 120)), 0);
}

TEST(ShapeGeometry, CurveChainPassesThroughTheMidpointsBetweenControlPoints)
{
    const qv::TArrayOfFixedPoint points{fixed(0, 0), fixed(100, 0), fixed(100, 100),
                                        fixed(200, 100)};
    // The chain starts at the first point, ends at the last and passes through the midpoints of
    // neighbouring points, such as (100, 50) between (100, 0) and (100, 100).
    const std::vector<QPointF> line = qv::curvePolyline(points);
    ASSERT_GE(line.size(), 8u);
    EXPECT_EQ(line.front(), QPointF(0, 0));
    EXPECT_EQ(line.back(), QPointF(200, 100));
    EXPECT_NE(std::find(line.begin(), line.end(), QPointF(100, 50)), line.end());
    // Flat enough: no chord strays a pixel from the curve, so neighbours are close together.
    for (size_t i = 1; i < line.size(); ++i)
        EXPECT_LT(std::hypot(line[i].x() - line[i - 1].x(), line[i].y() - line[i - 1].y()), 40);
}

TEST(ShapeGeometry, EllipseOfFourArcsStaysOnTheEllipse)
{
    // The box (100, 50)–(300, 150) gives centre (200, 100) and radii 100 and 50; the outline is
    // closed, every point keeps u² + v² within 0.002 of 1, and the four axis ends appear exactly.
    const std::vector<QPointF> e = qv::ellipsePolyline(100, 50, 300, 150);
    ASSERT_GE(e.size(), 16u);
    EXPECT_EQ(e.front(), e.back());
    for (const QPointF& p : e) {
        const double u = (p.x() - 200) / 100, v = (p.y() - 100) / 50;
        EXPECT_NEAR(u * u + v * v, 1.0, 0.002);
    }
    for (QPointF side : {QPointF(300, 100), QPointF(200, 150), QPointF(100, 100), QPointF(200, 50)})
        EXPECT_NE(std::find(e.begin(), e.end(), side), e.end());
}

TEST(ShapeGeometry, TurningRoundsToWholeFixedUnits)
{
    const TFixedPoint origin = fixed(10, 10);
    // Turning is counter-clockwise on the frame: (20, 10) by 90° about (10, 10) goes to (10, 0),
    // by −90° to (10, 20), exactly, since results round to whole fixed units.
    const TFixedPoint p = qv::turnPoint(fixed(20, 10), 90, origin);
    EXPECT_EQ(p, fixed(10, 0));
    const TFixedPoint q = qv::turnPoint(fixed(20, 10), -90, origin);
    EXPECT_EQ(q, fixed(10, 20));
}

TEST(SignLayer, DrawsIntoTheCallersBufferWhateverItsFourthByte)
{
    // An engine frame wrapped without copying, its unused byte 0.
    std::vector<uint32_t> pixels(64 * 48, 0x00000000u);
    // Draw must paint into the caller's memory in place, so the image's bits stay the vector's.
    QImage frame(reinterpret_cast<uchar*>(pixels.data()), 64, 48, 64 * 4, QImage::Format_ARGB32);
    SignLayerPtr layer = makeShape(qv::ShapeRectangle, {fixed(10, 10), fixed(50, 40)});
    layer->Settings.Filled = true;
    layer->Draw(frame, true, 0);
    EXPECT_EQ(frame.constBits(), reinterpret_cast<const uchar*>(pixels.data()));
    // Only the low three bytes are compared; the fourth byte after drawing is not checked.
    EXPECT_EQ(pixels[size_t(25 * 64 + 30)] & 0xFFFFFFu, 0x00FF00u);

    QImage rgb888(64, 48, QImage::Format_RGB888);
    rgb888.fill(Qt::black);
    layer->Draw(rgb888, true, 0);
    // A frame in RGB888 keeps that format after Draw.
    EXPECT_EQ(rgb888.format(), QImage::Format_RGB888);
    EXPECT_EQ(rgb888.pixel(30, 25), qRgb(0, 255, 0));
}

// Wide lines crossing the frame many times are laid piece by piece into a coverage mask that
// stops taking pieces once it is full: a frame they cover is wholly the line's colour, and a
// part they never reach keeps its own.
TEST(SignLayer, ManyWideCrossingsCoverTheFrameAndLeaveUntouchedPartsAlone)
{
    struct Case {
        const char* name;
        double farLeft, nearRight;
        int lineWidth;
        bool wholeFrame;
    } cases[] = {
        {"wide crossings everywhere", -2000, 2320, 300, true},
        {"crossings of the left part only", -2000, 100, 20, false},
    };
    for (const Case& c : cases) {
        SignLayerPtr layer = makeShape(qv::ShapeLine, {}, c.lineWidth);
        qv::TArrayOfFixedPoint zigzag;
        // Sixty points alternate between x = farLeft and x = nearRight, with y stepping by 37
        // modulo 1040 from −400, so segments cross the frame and each other many times.
        for (int i = 0; i < 60; ++i)
            zigzag.push_back(fixed(i % 2 ? c.nearRight : c.farLeft, -400 + (i * 37) % 1040));
        layer->Settings.Points = zigzag;
        const QImage frame = drawn(*layer);
        const QRgb red = qRgb(255, 0, 0);
        int redPixels = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) redPixels += (frame.pixel(x, y) & 0xffffff) == (red & 0xffffff);
        if (c.wholeFrame) {
            EXPECT_EQ(redPixels, frame.width() * frame.height()) << c.name;
        } else {
            EXPECT_GT(redPixels, 0) << c.name;
            // (300, 120) lies right of x = 100 plus half the 20-pixel width, so it keeps its
            // black.
            EXPECT_EQ(frame.pixel(300, 120) & 0xffffff, 0u) << c.name;
        }
    }
}

TEST(ShapeGeometry, ChainsCrossOnlyWhereTwoSegmentsPassThroughEachOther)
{
    using Chain = std::vector<QPointF>;
    const struct {
        const char* name;
        std::vector<Chain> chains;
        std::vector<bool> closed;
        bool cross;
    } cases[] = {
        {"zig-zag", {{{0, 0}, {100, 100}, {100, 0}, {0, 100}}}, {false}, true},
        {"open square", {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}, {false}, false},
        {"rectangle, first point again at the end", {qv::rectanglePolyline(0, 0, 100, 50)}, {true}, false},
        {"bow tie closed", {{{0, 0}, {100, 100}, {100, 0}, {0, 100}}}, {true}, true},
        {"closing side crosses", {{{0, 0}, {100, 0}, {0, 100}, {100, 100}}}, {true}, true},
        {"same points left open", {{{0, 0}, {100, 0}, {0, 100}, {100, 100}}}, {false}, false},
        {"turning back along itself", {{{0, 0}, {100, 0}, {50, 0}}}, {false}, false},
        {"ending on another segment", {{{0, 0}, {100, 0}, {100, 50}, {50, 0}}}, {false}, false},
        {"two pieces crossing", {{{0, 0}, {100, 100}}, {{0, 100}, {100, 0}}}, {false, false}, true},
        {"two pieces apart", {{{0, 0}, {100, 0}}, {{0, 10}, {100, 10}}}, {false, false}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(qv::chainsCross(c.chains, c.closed), c.cross) << c.name;
}

// Between keys a shape is drawn as a key-less shape holding the points it has reached: lines
// that cross themselves (laid by our rasteriser) and lines that do not (by QPainter) alike.
TEST(SignLayer, BetweenKeysTheShapeDrawsTheBytesOfAKeylessShapeOfItsPoints)
{
    const struct {
        const char* name;
        int kind;
        std::vector<TFixedPoint> first, last, halfway;
        bool closedFilled;
        int width;
    } cases[] = {
        {"crossing line", qv::ShapeLine,
         {fixed(10, 10), fixed(300, 200), fixed(300, 20), fixed(20, 220), fixed(160, 0)},
         {fixed(30, 10), fixed(280, 220), fixed(310, 40), fixed(40, 200), fixed(160, 40)},
         {fixed(20, 10), fixed(290, 210), fixed(305, 30), fixed(30, 210), fixed(160, 20)}, false, 9},
        {"crossing filled polygon", qv::ShapeLine,
         {fixed(10, 10), fixed(300, 200), fixed(300, 20), fixed(20, 220)},
         {fixed(30, 30), fixed(280, 180), fixed(280, 40), fixed(40, 200)},
         {fixed(20, 20), fixed(290, 190), fixed(290, 30), fixed(30, 210)}, true, 2},
        {"plain line", qv::ShapeLine, {fixed(10, 10), fixed(200, 30), fixed(250, 200)},
         {fixed(30, 50), fixed(220, 70), fixed(270, 220)},
         {fixed(20, 30), fixed(210, 50), fixed(260, 210)}, false, 5},
        {"curve", qv::ShapeCurve, {fixed(10, 10), fixed(300, 200), fixed(300, 20), fixed(20, 220)},
         {fixed(30, 10), fixed(280, 220), fixed(310, 40), fixed(40, 200)},
         {fixed(20, 10), fixed(290, 210), fixed(305, 30), fixed(30, 210)}, false, 7},
    };
    // The keyed layer runs from first at time 0 to last at 2000000; at 1000000 every point sits
    // halfway, which is the halfway list, so its frame must match the keyless layer's byte for
    // byte.
    for (const auto& c : cases) {
        SignLayerPtr keyed = makeShape(c.kind, {}, c.width);
        keyed->Settings.Closed = keyed->Settings.Filled = c.closedFilled;
        keyed->Settings.Points = c.first;
        keyed->Settings.KeyTime = 0;
        keyed->AddKey();
        keyed->Settings.Points = c.last;
        keyed->Settings.KeyTime = 2000000;
        keyed->AddKey();
        SignLayerPtr keyless = makeShape(c.kind, {}, c.width);
        keyless->Settings.Closed = keyless->Settings.Filled = c.closedFilled;
        keyless->Settings.Points = c.halfway;

        const QImage between = drawn(*keyed, true, 1000000);
        EXPECT_NE(between, blackFrame()) << c.name;
        EXPECT_EQ(between, drawn(*keyless)) << c.name;
    }
}
