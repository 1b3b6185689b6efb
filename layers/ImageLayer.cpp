#include "layers/ImageLayer.h"

#include "layers/ImageResample.h"
#include "layers/LayerPlacement.h"

#include <QFileInfo>
#include <QPointF>
#include <cstring>
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace qv {

namespace {

// The turning of the picture and of its Bounds uses this value of π, not the exact one.
constexpr double TurnPi = 3.1415926;

int roundToInt(double v)
{
    const double r = std::nearbyint(v);
    if (!(r == r)) return 0;
    return int(std::clamp(r, double(INT_MIN / 2), double(INT_MAX / 2)));
}

// Direction in degrees 0..360 of the vector (dx, dy), measured from the +y axis (down the
// frame) towards the +x axis.
double directionDegrees(double dx, double dy)
{
    double degrees = std::atan2(dx, dy) * 180.0 / std::numbers::pi;
    if (degrees < 0) degrees += 360.0;
    return degrees;
}

// Scale factor of a percentage: linear up to 100, squared above.
double scaleFactor(int32_t percent)
{
    const double p = percent;
    if (p <= 100) return p / 100.0;
    return (p * ((p - 100) / 100.0) + p) / 100.0;
}

int drawnSide(double side) { return std::clamp(roundToInt(side), 1, TImageLayer::MaxScaledSide); }

}  // namespace

TImageLayer::TImageLayer(const WorkBitmap& DefaultPicture, const QString& fileName,
                         const WorkBitmap& DefaultMask)
    : frames_(std::make_unique<PictureFrameSource>())
{
    Kind = KindImage;
    FileName = fileName;
    if (!LoadFrame(0)) {
        Picture = DefaultPicture;
        Mask = DefaultMask;
    }
    CurrentFrame = 0;
}

TImageLayer::~TImageLayer() = default;

void TImageLayer::FreeLayer() { delete this; }

void TImageLayer::AddKey() { Keys.push_back(Settings); }

bool TImageLayer::LoadFrame(int Index)
{
    // Regular files only: opening a pipe or a device named here would wait for ever.
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile()) return false;
    const PictureFrame* frame = frames_->frame(FileName, Animated ? Index : 0);
    if (!frame) {
        LoadError = frames_->lastError();
        return false;
    }
    LoadError.clear();
    FrameCount = frames_->frameCount();
    FrameDelay = std::max(MinFrameDelay, roundToInt(frame->delayMs / 10.0));
    Animated = FrameCount >= 2;
    Picture = frame->picture;
    Mask = frame->mask;
    frames_->releaseScratch();
    return true;
}

bool TImageLayer::takeValuesFromKeys(int64_t time)
{
    const KeySpan span = placeByKeys(Settings, int(Keys.size()), time,
                                     [this](int i) -> const TMyImage_LAYER& { return Keys[size_t(i)]; });
    TMyImage_LAYER& s = Settings;
    switch (span.phase) {
    case KeySpan::NoKeys:
    case KeySpan::Undecided:
        return true;
    case KeySpan::BeforeFirst:
        return false;
    case KeySpan::AtLast:
        s.WidthPercent = Keys.back().WidthPercent;
        s.HeightPercent = Keys.back().HeightPercent;
        return true;
    case KeySpan::Between:
        break;
    }
    const TMyImage_LAYER& a = Keys[size_t(span.index)];
    const TMyImage_LAYER& b = Keys[size_t(span.index) + 1];
    s.WidthPercent = int32_t(keyLerpRounded(a.WidthPercent, b.WidthPercent, span));
    s.HeightPercent = int32_t(keyLerpRounded(a.HeightPercent, b.HeightPercent, span));
    return true;
}

void TImageLayer::chooseAnimationFrame(int64_t sinceStart)
{
    if (FrameCount <= 0 || FrameDelay <= 0) return;
    int64_t n = int64_t(std::nearbyint(double(sinceStart) / 10000.0 / FrameDelay));
    // Past the first pass without looping the picture stays on the frame it showed last.
    if (n / FrameCount >= 1 && !KeepLooping) return;
    n %= FrameCount;
    if (n == CurrentFrame) return;
    LoadFrame(int(n));
    CurrentFrame = int32_t(n);
}

bool TImageLayer::drawnSize(int frameWidth, int& width, int& height) const
{
    const TMyImage_LAYER& s = Settings;
    const int w = width, h = height;
    if (s.AutoSize) {
        const double autoWidth = std::nearbyint(frameWidth * s.AutoWidthRatio);
        width = drawnSide(autoWidth);
        height = drawnSide(autoWidth / (double(w) / h));
        return true;
    }
    if (s.WidthPercent == 100 && s.HeightPercent == 100) return false;
    width = drawnSide(scaleFactor(s.WidthPercent) * w);
    height = drawnSide(scaleFactor(s.HeightPercent) * h);
    return true;
}

namespace {

// FNV-1a over the pixels: tells a changed picture from the one resampled before. Of large
// pictures every few words are taken, which no edit of a whole picture escapes.
uint64_t digestOf(const WorkBitmap& picture, const WorkBitmap& mask)
{
    uint64_t h = 1469598103934665603ull;
    for (const std::vector<uint8_t>* bytes : {&picture.bytes, &mask.bytes}) {
        const uint8_t* p = bytes->data();
        const size_t n = bytes->size();
        const size_t step = n > (size_t(4) << 20) ? 8 * 7 : 8;
        size_t i = 0;
        for (; i + 8 <= n; i += step) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            h = (h ^ word) * 1099511628211ull;
        }
        for (i = n - n % 8; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
        h = (h ^ n) * 1099511628211ull;
    }
    return h;
}

}  // namespace

const TImageLayer::ScaledCache& TImageLayer::scaledPicture(int width, int height, const QRect& part)
{
    ScaledCache& c = scaled_;
    const uint64_t digest = digestOf(Picture, Mask);
    const bool same = c.width == width && c.height == height && c.part == part &&
                      c.sourceWidth == Picture.width && c.sourceHeight == Picture.height &&
                      c.sourceDigest == digest;
    if (same) return c;
    c.sourceDigest = digest;
    c.sourceWidth = Picture.width;
    c.sourceHeight = Picture.height;
    resampleBilinearPart(Picture, c.picture, width, height, part.x(), part.y(), part.width(),
                         part.height());
    resampleBilinearPart(Mask, c.mask, width, height, part.x(), part.y(), part.width(),
                         part.height());
    c.width = width;
    c.height = height;
    c.part = part;
    ++c.generation;
    return c;
}

QRect TImageLayer::reachablePart(int W, int H, int x, int y, int w, int h) const
{
    const TMyImage_LAYER& s = Settings;
    const QRect whole(0, 0, w, h);
    // Pictures up to twice the frame are drawn whole, exactly as always; larger ones in part
    // (exactly the same pixels unless turned, see drawTurned).
    if (int64_t(w) * h <= 2 * int64_t(W) * H) return whole;
    if (s.Tile) {
        const int D = roundToInt(std::sqrt(double(W) * W + double(H) * H));
        return QRect(0, 0, std::min(w, D), std::min(h, D));
    }
    if (s.Angle == 0) return QRect(-x, -y, W, H).intersected(whole);
    // Where the frame's corners fall in the turned picture (as the turned blit samples it),
    // with a sample's neighbours round them.
    const double turn = double(s.Angle);
    const double t = turn * M_PI / 180.0, c = std::cos(t), sn = std::sin(t);
    const int cx = x + w / 2, cy = y + h / 2;
    const double r = std::hypot(double(cx - x), double(cy - y));
    const double phi = directionDegrees(cx - x, cy - y);
    const double X = cx - std::sin((turn + phi) * TurnPi / 180.0) * r;
    const double Y = cy - std::cos((turn + phi) * TurnPi / 180.0) * r;
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (const QPointF corner : {QPointF(0, 0), QPointF(W, 0), QPointF(0, H), QPointF(W, H)}) {
        const double du = corner.x() - X, dv = corner.y() - Y;
        const double sx = du * c - dv * sn, sy = du * sn + dv * c;
        left = std::min(left, sx);
        right = std::max(right, sx);
        top = std::min(top, sy);
        bottom = std::max(bottom, sy);
    }
    const auto held = [](double v) { return int(std::clamp(v, -1e9, 1e9)); };
    return QRect(QPoint(held(std::floor(left)) - 3, held(std::floor(top)) - 3),
                 QPoint(held(std::ceil(right)) + 3, held(std::ceil(bottom)) + 3))
        .intersected(whole);
}

void TImageLayer::Draw(QImage& Frame, bool /*Final*/, int64_t Time)
{
    if (Frame.isNull()) return;
    const int64_t T0 = Keys.empty() ? 0 : Keys.front().KeyTime;
    if (Time < T0) return;
    if (!takeValuesFromKeys(Time)) return;
    TMyImage_LAYER& s = Settings;
    if (s.Opacity <= 0) return;
    const int opacity = std::min(255, int(s.Opacity));

    const int W = Frame.width(), H = Frame.height();
    const QPoint at = topLeftOn(W, H);
    const int x = at.x(), y = at.y();
    if (Animated) chooseAnimationFrame(Time - T0);

    const int w = Picture.width, h = Picture.height;
    // A picture and mask that do not match cannot be blended safely.
    if (w <= 0 || h <= 0 || Mask.width != w || Mask.height != h) return;
    s.DrawnWidth = w;
    s.DrawnHeight = h;

    int w2 = w, h2 = h;
    const bool resample = drawnSize(W, w2, h2);
    // Only what can reach the frame is resampled and drawn.
    const QRect part = reachablePart(W, H, x, y, w2, h2);
    const bool cut = part != QRect(0, 0, w2, h2);
    const WorkBitmap* picture = &Picture;
    const WorkBitmap* mask = &Mask;
    if ((resample || s.Tile || cut) && !part.isEmpty()) {
        const ScaledCache& c = scaledPicture(w2, h2, part);
        picture = &c.picture;
        mask = &c.mask;
    }
    if (resample) {
        s.DrawnWidth = w2;
        s.DrawnHeight = h2;
    }

    if (s.Tile) {
        if (!part.isEmpty()) drawTiled(Frame, *picture, *mask, opacity);
        s.Bounds = TiledBounds;
    } else if (s.Angle == 0) {
        if (!part.isEmpty())
            MaskedBlit(*picture, *mask, Frame, s.BlendMode, opacity, x + part.x(), y + part.y());
        s.Bounds = {x, y, x + w2, y + h2};
    } else {
        drawTurned(Frame, *picture, *mask, x, y, QSize(w2, h2), part, opacity);
    }

}

void TImageLayer::drawTiled(QImage& frame, const WorkBitmap& picture, const WorkBitmap& mask,
                            int opacity)
{
    const TMyImage_LAYER& s = Settings;
    const int W = frame.width(), H = frame.height();
    // The frame's diagonal, so that the grid still covers the frame when turned.
    const int D = roundToInt(std::sqrt(double(W) * W + double(H) * H));
    // A gap wider than the canvas leaves one copy, as any wider gap would.
    const int gap = std::clamp(int(s.TileGap), 0, D);
    TileCache& t = tiled_;
    if (t.generation != scaled_.generation || t.gap != gap || t.side != D) {
        t.tiles = TiledPicture(picture, mask, gap, D, D);
        t.generation = scaled_.generation;
        t.gap = gap;
        t.side = D;
    }
    if (s.Angle == 0)
        MaskedBlit(t.tiles, frame, s.BlendMode, opacity, W / 2 - D / 2, H / 2 - D / 2);
    else
        RotatedMaskedBlit(t.tiles, frame, s.BlendMode, true, double(s.Angle), opacity, W / 2,
                          H / 2);
}

QPoint TImageLayer::topLeftOn(int W, int H) const
{
    return {roundToInt(W * Settings.X / 100.0), roundToInt(H * Settings.Y / 100.0)};
}

QPoint TImageLayer::turnedCorner(int x, int y, const QSize& drawn) const
{
    const double angle = double(Settings.Angle);
    const int cx = x + drawn.width() / 2, cy = y + drawn.height() / 2;
    const double r = std::hypot(double(cx - x), double(cy - y));
    const double phi = directionDegrees(cx - x, cy - y);
    return {roundToInt(cx - std::sin((angle + phi) * TurnPi / 180.0) * r),
            roundToInt(cy - std::cos((angle + phi) * TurnPi / 180.0) * r)};
}

void TImageLayer::drawTurned(QImage& frame, const WorkBitmap& picture, const WorkBitmap& mask,
                             int x, int y, const QSize& drawn, const QRect& part, int opacity)
{
    TMyImage_LAYER& s = Settings;
    const int w2 = drawn.width(), h2 = drawn.height();
    const double angle = double(s.Angle);
    const int cx = x + w2 / 2, cy = y + h2 / 2;

    const QPoint corner = turnedCorner(x, y, drawn);
    const int x2 = corner.x(), y2 = corner.y();
    if (!part.isEmpty()) {
        // A part of the picture starts where its top-left corner lands once turned (to the
        // nearest pixel: only pictures far larger than the frame are drawn in part).
        const double t = angle * M_PI / 180.0, c = std::cos(t), sn = std::sin(t);
        const double dx = c * part.x() + sn * part.y(), dy = -sn * part.x() + c * part.y();
        RotatedMaskedBlit(picture, mask, frame, s.BlendMode, false, angle, opacity,
                          roundToInt(x2 + dx), roundToInt(y2 + dy));
    }


    const int cornersX[4] = {x, x + w2, x + w2, x};
    const int cornersY[4] = {y, y, y + h2, y + h2};
    TRect bounds{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int i = 0; i < 4; ++i) {
        const double dx = cornersX[i] - cx, dy = cornersY[i] - cy;
        const double rho = std::nearbyint(std::hypot(dx, dy));
        const double alpha = std::nearbyint(directionDegrees(dx, dy));
        const int tx = cx + roundToInt(std::sin((angle + alpha) * TurnPi / 180.0) * rho);
        const int ty = cy + roundToInt(std::cos((angle + alpha) * TurnPi / 180.0) * rho);
        bounds.Left = std::min(bounds.Left, tx);
        bounds.Top = std::min(bounds.Top, ty);
        bounds.Right = std::max(bounds.Right, tx);
        bounds.Bottom = std::max(bounds.Bottom, ty);
    }
    s.Bounds = bounds;
}

}  // namespace qv
