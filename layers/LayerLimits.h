// The largest values a layer record may hold, shared by the template reader and the editors,
// so that whatever either accepts draws a frame in bounded time and memory. The drawing code
// itself clips its work to what can reach the frame; these bounds keep the arithmetic in range
// and the number of things to draw finite.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace qv::limits {

constexpr int64_t Int32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t Int32Max = std::numeric_limits<int32_t>::max();

// Times in µs: whole numbers a JSON number holds exactly.
constexpr int64_t LargestTime = int64_t(1) << 53;
// Several turns, so that keys can spin a layer (10,000 turns of the editors' turn count).
constexpr int64_t LargestAngle = 360 * 10000;
// Positions in percent of the frame: far off the frame on either side.
constexpr double LargestPosition = 10000.0;
// What a 16.16 fixed-point vertex holds, in pixels.
constexpr int64_t LargestPixels = 32767;
constexpr int64_t LargestColour = 0xFFFFFF;
// Sizes relative to the frame: a watermark several frames wide shows nothing more.
constexpr double LargestRatio = 4.0;

// Any layer may cover the whole frame, and each is drawn on its own: this many keep a frame of
// frame-covering layers within its time.
constexpr int MostLayers = 32;
constexpr int MostKeys = 100000;

// Text layers.
constexpr int MostLines = 1000;
constexpr int LongestText = 100000;      // any text field, and a line
constexpr int LongestLayerText = 20000;  // all lines of one layer together, in characters
// The text style dialog's boxes go up to these, so that a template keeps all they allow.
constexpr int LargestFontSize = 4096;
constexpr int LargestLineGap = 10000;
constexpr int LargestCharSpacing = 10000;  // drawn within -5..20
constexpr int LargestScale = 20000;  // percent; drawing takes at most 200 times
constexpr int LargestShadowOffset = 10000;
constexpr int LargestOutlineWidth = 10000;
constexpr int LargestTileGap = 100;
constexpr double LargestScrollSpeed = 1e6;

// Shape layers.
constexpr int MostPoints = 1000;
constexpr int LargestLineWidth = 1000;
constexpr int LargestArrowSize = 1000;
// The points of all shape layers of a template together, each layer's weighted by its pen: a
// frame's drawing time grows with the points and, for wide pens, with the width laid across the
// rows at each point (a curve's point is flattened into dozens of segments). A layer weighs
// points × (PenWidthPerPoint + LineWidth) / PenWidthPerPoint, rounded up; its points are the
// most that its settings or any key hold (drawing takes them from the keys), its pen its own
// (keys do not change it).
constexpr int64_t ShapePointBudget = 1200;
constexpr int64_t PenWidthPerPoint = 25;

constexpr int64_t weightedShapePoints(int64_t points, int64_t lineWidth)
{
    return (points * (PenWidthPerPoint + std::max<int64_t>(0, lineWidth)) + PenWidthPerPoint - 1) / PenWidthPerPoint;
}

// A shape layer's record (settings and keys alike) holds Points and LineWidth.
template <class Record>
size_t mostShapePoints(const Record& settings, const std::vector<Record>& keys)
{
    size_t most = settings.Points.size();
    for (const Record& key : keys) most = std::max(most, key.Points.size());
    return most;
}

template <class Record>
int64_t weightedShapePoints(const Record& settings, const std::vector<Record>& keys)
{
    return weightedShapePoints(int64_t(mostShapePoints(settings, keys)), settings.LineWidth);
}

// Tiled layers (text and pictures with Tile on, in their settings or in any key). Each covers
// the whole frame with its grid whatever its size, so a frame's drawing time grows with their
// number; a turned grid, or one whose keys turn it on every frame, is sampled anew per pixel.
// Measured on one core at 1920×1080: a turned text grid costs about 36 ms on its first frame; a
// picture grid turned by its keys 35 to 60 ms on every frame for a small picture and up to about
// 250 ms for the largest pictures, so a tiled picture weighs as much as two tiled texts and the
// budget holds two texts or one picture.
constexpr int TiledLayerBudget = 2;
constexpr int TiledTextWeight = 1;
constexpr int TiledPictureWeight = 2;

// A text or picture layer's record (settings and keys alike) holds Tile.
template <class Record>
bool anyTiled(const Record& settings, const std::vector<Record>& keys)
{
    return settings.Tile || std::any_of(keys.begin(), keys.end(), [](const Record& key) { return key.Tile; });
}

// Image layers.
constexpr int LargestPercent = 200;
// Pictures: a file whose picture holds more pixels than this is refused; one above
// HeldPicturePixels is read scaled down to it (its own size still counts for drawing).
constexpr int64_t LargestPicturePixels = int64_t(8192) * 8192;
constexpr int64_t HeldPicturePixels = int64_t(4096) * 4096;
constexpr int LargestPictureSide = 65535;
constexpr int MostPictureFrames = 10000;

}  // namespace qv::limits
