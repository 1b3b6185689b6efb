// The program's look, drawn in code: the main window's background picture, the splash
// picture and the glyphs of the picture buttons.
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;

namespace qv {

enum class Glyph {
    None, Add, Remove, Clear, Play, Pause, Stop, Camera, DropArrow, Speaker, Mute,
    Text, Image, Shape, Effects, Run, Folder, Globe, Options,
};

namespace Artwork {

inline const QColor kAccent{0xf0, 0x8a, 0x24};
inline const QColor kPanelDark{0x1b, 0x24, 0x30};
inline const QColor kInk{0xe8, 0xed, 0xf2};

// 837 x 520, the main window's client area. The file list copies its part (0, 82)-(434, 490).
const QImage& mainBackground();
// The empty file list's hint, placed as on the main window; windowOrigin is the painter's
// top-left corner in the window.
void drawEmptyListHint(QPainter& painter, QPointF windowOrigin);
// 420 x 160.
const QImage& splashPicture();
// Draws glyph into box in colour.
void drawGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& colour);

}  // namespace Artwork
}  // namespace qv
