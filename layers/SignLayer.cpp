#include "layers/SignLayer.h"

#include "layers/LayerPlacement.h"
#include "layers/CoverageRaster.h"
#include "layers/LayerColor.h"
#include "layers/PolygonClip.h"
#include "layers/ShapeCoverage.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

int roundToInt(double v) { return int(std::nearbyint(v)); }

QPainterPath pathThrough(const std::vector<QPointF>& points, bool closed)
{
    QPainterPath path;
    if (points.empty()) return path;
    path.moveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    if (closed) path.closeSubpath();
    return path;
}

// A four-point dart with its tip on the end of the line, pointing along the last segment.
// Returns the point where the line should stop so that it ends inside the head.
QPointF drawArrowHead(QPainter& p, const QPointF& from, const QPointF& tip, int size, int penWidth,
                      const QColor& color, bool visible)
{
    const QPointF d = tip - from;
    const double length = std::hypot(d.x(), d.y());
    if (length == 0.0) return tip;
    const QPointF along = d / length;
    const QPointF across(-along.y(), along.x());
    const QPointF base = tip - size * along;
    const QPointF notch = tip - 0.7 * size * along;
    const double back = std::clamp(0.7 * size - penWidth / 2.0, 0.0, length);
    if (!visible) return tip - back * along;
    QPainterPath dart;
    dart.moveTo(tip);
    dart.lineTo(base + size / 2.0 * across);
    dart.lineTo(notch);
    dart.lineTo(base - size / 2.0 * across);
    dart.closeSubpath();
    p.setPen(QPen(color, 1));
    p.setBrush(color);
    p.drawPath(dart);
    return tip - back * along;
}

// Lines in a few pieces whose points times pen width stay below this, and that do not cross
// themselves, are stroked by QPainter in one go, as always; the others by our rasteriser.
// QPainter's stroke of a line that crosses itself costs about the square of its points: 16
// points across the frame take 60 ms, 64 points 450 ms, whatever the pen.
constexpr size_t kPiecesDrawnWhole = 8;
constexpr size_t kPointsDrawnWhole = 64;
constexpr double kPenWorkDrawnWhole = 200000;

bool strokedWhole(const std::vector<PolylinePiece>& pieces, int penWidth)
{
    size_t points = 0;
    for (const PolylinePiece& piece : pieces) points += piece.points.size();
    if (pieces.size() > kPiecesDrawnWhole || points > kPointsDrawnWhole ||
        double(points) * penWidth > kPenWorkDrawnWhole)
        return false;
    std::vector<std::vector<QPointF>> chains;
    std::vector<bool> closed;
    for (const PolylinePiece& piece : pieces) {
        chains.push_back(piece.points);
        closed.push_back(piece.closed);
    }
    return !chainsCross(chains, closed);
}

// Contours of up to this many points are filled by QPainter, as always; larger ones by our own
// rasteriser.
constexpr qsizetype kPointsFilledWhole = 256;
// Fills reaching more of the frame than this, in pixels of their bounds, go to our rasteriser,
// which lays a large area about four times as fast as QPainter's (a frame of 32 translucent
// layers, each filling much of a 1080p frame, took 360 ms through QPainter).
constexpr double kAreaFilledWhole = 512.0 * 512.0;

// The same holds for QPainter's fill of a contour that crosses itself.
bool filledWhole(const std::vector<QPointF>& polygon, const QRect& frame)
{
    if (qsizetype(polygon.size()) > kPointsFilledWhole) return false;
    const QRectF seen = QPolygonF(QList<QPointF>(polygon.begin(), polygon.end())).boundingRect() & QRectF(frame);
    return seen.width() * seen.height() <= kAreaFilledWhole && !chainsCross({polygon}, {true});
}

// Whether the line, laid piece by piece, covers the whole frame in an opaque colour: then
// nothing drawn before it shows.
bool coversFrameOpaquely(const std::vector<PolylinePiece>& pieces, int penWidth, const QColor& colour,
                         const QRect& frame)
{
    if (penWidth <= 0 || colour.alpha() != 255 || strokedWhole(pieces, penWidth)) return false;
    FrameBlocks underSegments(frame);
    markBlocksUnderSegments(underSegments, pieces, penWidth);
    return underSegments.allMarked();
}

}  // namespace

TSignLayer::TSignLayer(int32_t shapeKind)
{
    Kind = KindShape;
    ShapeKind = shapeKind;
    Settings.Points = {TFixedPoint{0, 0}};
    Settings.LineColor = -1;
}

void TSignLayer::FreeLayer() { delete this; }

void TSignLayer::AddKey()
{
    TMySign_LAYER key = Settings;
    const bool lineOrCurve = ShapeKind == ShapeLine || ShapeKind == ShapeCurve;
    // Keys hold unturned points; Draw turns them by the interpolated angle.
    if (lineOrCurve && key.Angle != 0 && !key.Points.empty())
        turnPoints(key.Points, -double(key.Angle), key.Points.front());
    Keys.push_back(std::move(key));
}

bool TSignLayer::takeValuesFromKeys(int64_t time)
{
    // Between keys the points carry the shape's place, and the angle goes as the opacity does.
    const KeySpan span = placeByKeys(Settings, int(Keys.size()), time,
                                     [this](int i) -> const TMySign_LAYER& { return Keys[size_t(i)]; },
                                     PlacementBlend{.position = false, .roundedAngle = false});
    switch (span.phase) {
    case KeySpan::NoKeys:
    case KeySpan::Undecided:
        return true;
    case KeySpan::BeforeFirst:
        return false;
    case KeySpan::AtLast:
        Settings.Points = Keys.back().Points;
        return true;
    case KeySpan::Between:
        break;
    }
    const TMySign_LAYER& a = Keys[size_t(span.index)];
    const TMySign_LAYER& b = Keys[size_t(span.index) + 1];
    // Keys made before a vertex was added lack it: such a vertex keeps its place.
    Settings.Points.resize(a.Points.size());
    for (size_t j = 0; j < a.Points.size(); ++j) {
        const TFixedPoint& pa = a.Points[j];
        const TFixedPoint& pb = j < b.Points.size() ? b.Points[j] : pa;
        Settings.Points[j] = {
            fixedFromPixels(keyLerp(pixelsFromFixed(pa.X), pixelsFromFixed(pb.X), span)),
            fixedFromPixels(keyLerp(pixelsFromFixed(pa.Y), pixelsFromFixed(pb.Y), span))};
    }
    return true;
}

void TSignLayer::turnLineOrCurve()
{
    TMySign_LAYER& s = Settings;
    if (s.Points.empty()) return;
    if (Keys.empty()) {
        if (s.Angle != s.AppliedAngle)
            turnPoints(s.Points, double(s.Angle - s.AppliedAngle), s.Points.front());
    } else {
        turnPoints(s.Points, double(s.Angle), s.Points.front());
    }
    // The stored points now carry Angle, with keys as without: a layer whose keys are all
    // deleted later must not be turned a second time.
    s.AppliedAngle = s.Angle;
}

std::vector<QPointF> TSignLayer::outline(bool& closed, const QRectF* keep) const
{
    const TMySign_LAYER& s = Settings;
    closed = false;
    switch (ShapeKind) {
    case ShapeLine: {
        std::vector<QPointF> points;
        for (const TFixedPoint& p : s.Points) points.push_back(toPointF(p));
        closed = s.Closed;
        return points;
    }
    case ShapeCurve:
        return curvePolyline(s.Points, keep);
    case ShapeRectangle:
    case ShapeCircle: {
        if (s.Points.size() < 2) return {};
        const QPointF a = toPointF(s.Points[0]), b = toPointF(s.Points[1]);
        const QPointF centre(a.x() + (b.x() - a.x()) / 2.0, a.y() + (b.y() - a.y()) / 2.0);
        // The outline is turned after it is made: what to keep, seen unturned.
        QRectF unturnedKeep;
        if (keep) {
            std::vector<QPointF> corners{keep->topLeft(), keep->topRight(), keep->bottomLeft(),
                                         keep->bottomRight()};
            turnPointsF(corners, -double(s.Angle), centre);
            unturnedKeep = QPolygonF(QList<QPointF>(corners.begin(), corners.end())).boundingRect();
        }
        std::vector<QPointF> points =
            ShapeKind == ShapeRectangle
                ? rectanglePolyline(a.x(), a.y(), b.x(), b.y())
                : ellipsePolyline(a.x(), a.y(), b.x(), b.y(), keep ? &unturnedKeep : nullptr);
        turnPointsF(points, double(s.Angle), centre);
        closed = true;
        return points;
    }
    default:
        return {};
    }
}

void TSignLayer::Draw(QImage& Frame, bool Final, int64_t Time)
{
    if (Frame.isNull()) return;
    if (!takeValuesFromKeys(Time)) return;
    if (Settings.Opacity <= 0) return;
    if (ShapeKind == ShapeLine || ShapeKind == ShapeCurve) turnLineOrCurve();

    // Video frames come as 32-bit blue, green, red and an unused byte, often wrapping the
    // engine's own buffer: draw straight into that memory, ignoring whatever the fourth byte
    // holds. Other formats are drawn on a copy and written back in their own format.
    const QImage::Format format = Frame.format();
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
        format == QImage::Format_ARGB32_Premultiplied) {
        QImage view(Frame.bits(), Frame.width(), Frame.height(), Frame.bytesPerLine(),
                    QImage::Format_RGB32);
        paint(view, Final);
        return;
    }
    QImage work = Frame.convertToFormat(QImage::Format_RGB32);
    paint(work, Final);
    const QImage back = work.convertToFormat(format);
    const qsizetype rowBytes = std::min(back.bytesPerLine(), Frame.bytesPerLine());
    for (int y = 0; y < Frame.height(); ++y)
        std::memcpy(Frame.scanLine(y), back.constScanLine(y), size_t(rowBytes));
}

void TSignLayer::paint(QImage& frame, bool final) const
{
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    paintShape(p);
    // Aids of the editor scale with the frame: Round(W / 320) + 7 pixels.
    const int aidSize = roundToInt(frame.width() / 320.0) + 7;
    if (Drawing) paintCreationBorder(p, frame.width(), frame.height(), aidSize);
    if (Editing && Settings.Angle == 0 && !final) paintVertexHandles(p, aidSize);
}

void TSignLayer::paintShape(QPainter& p) const
{
    const TMySign_LAYER& s = Settings;
    const int alpha = std::min(255, int(s.Opacity));
    const QColor lineColor = layerColor(s.LineColor, alpha);
    const QColor fillColor = layerColor(s.FillColor, alpha);

    // Only what can reach the frame is drawn: outlines are cut to the frame widened by the pen
    // and the arrow head, so that cut ends and their caps stay out of sight.
    const QRect frame(0, 0, p.device()->width(), p.device()->height());
    const double margin = std::max(0, int(s.LineWidth)) + MaxArrowSize + 4.0;
    const QRectF keep = QRectF(frame).adjusted(-margin, -margin, margin, margin);
    bool closed = false;
    std::vector<QPointF> line = outline(closed, &keep);
    const bool fillable = ShapeKind != ShapeCurve && closed && s.Filled && line.size() >= 3;
    if (fillable && !coversFrameOpaquely(clipPolyline(line, closed, keep), s.LineWidth, lineColor, frame)) {
        std::vector<QPointF> polygon = line;
        if (!allInside(line, keep)) {
            const QPolygonF cut = clipPolygon(QPolygonF(QList<QPointF>(line.begin(), line.end())), keep);
            polygon.assign(cut.begin(), cut.end());
        }
        if (filledWhole(polygon, frame)) {
            QPainterPath area = pathThrough(polygon, true);
            area.setFillRule(Qt::WindingFill);
            p.setPen(QPen(lineColor, 1));
            p.setBrush(fillColor);
            p.drawPath(area);
        } else {
            // The fill and the one-pixel outline a whole fill would have, by our own rasteriser.
            CoverageRaster raster(frame);
            raster.addContour(polygon);
            raster.paint(p, fillColor);
            raster.addLine(polygon, true, 1);
            raster.paint(p, lineColor);
        }
    }

    const bool open = (ShapeKind == ShapeLine && !closed) || ShapeKind == ShapeCurve;
    if (open && s.Arrow && line.size() >= 2) {
        const int size = std::clamp(int(s.ArrowSize), MinArrowSize, MaxArrowSize);
        line.back() = drawArrowHead(p, line[line.size() - 2], line.back(), size, s.LineWidth,
                                    lineColor, keep.contains(line.back()));
    }

    if (s.LineWidth > 0 && line.size() >= 2) {
        const QPen pen(lineColor, s.LineWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        // One path for all pieces, so that where they overlap the line is laid once.
        const std::vector<PolylinePiece> pieces = clipPolyline(line, closed, keep);
        QPainterPath stroke;
        for (const PolylinePiece& piece : pieces) stroke.addPath(pathThrough(piece.points, piece.closed));
        if (strokedWhole(pieces, s.LineWidth)) {
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(stroke);
        } else {
            // Where one segment's band alone covers the frame, nothing needs laying.
            FrameBlocks underSegments(frame);
            markBlocksUnderSegments(underSegments, pieces, s.LineWidth);
            if (underSegments.allMarked()) {
                p.fillRect(frame, lineColor);
                return;
            }
            CoverageRaster raster(frame);
            for (const PolylinePiece& piece : pieces) raster.addLine(piece.points, piece.closed, s.LineWidth);
            raster.paint(p, lineColor);
        }
    }
}

void TSignLayer::paintCreationBorder(QPainter& p, int W, int H, int penWidth) const
{
    // Four parts red, three parts black, repeating.
    const std::vector<QPointF> border{{0, 0}, {W - 2.0, 0}, {W - 2.0, H - 2.0}, {0, H - 2.0}};
    const QPainterPath path = pathThrough(border, true);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, penWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPath(path);
    QPen dashes(Qt::red, penWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashes.setDashPattern({4, 3});
    p.setPen(dashes);
    p.drawPath(path);
}

void TSignLayer::paintVertexHandles(QPainter& p, int halfSide) const
{
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 1));
    for (size_t i = 0; i < Settings.Points.size(); ++i) {
        const QPointF c = toPointF(Settings.Points[i]);
        p.setBrush(int(i) == SelectedVertex ? Qt::red : Qt::white);
        p.drawRect(QRectF(c.x() - halfSide, c.y() - halfSide, 2.0 * halfSide, 2.0 * halfSide));
    }
}

bool TSignLayer::HitTest(const QPointF& P) const
{
    bool closed = false;
    // The closing side of closed line segments is not part of the tested chain.
    return chainHit(outline(closed), P, HitTolerance);
}

}  // namespace qv
