// The pictures of the media file list, drawn in code, and the shading multiply.
#pragma once

#include <QImage>

namespace qv {

constexpr int kListRowHeight = 81;
constexpr int kListRowWidth = 434;
constexpr int kListWidth = 435;   // the work bitmap and the shading picture
constexpr int kListHeight = 408;

// Row backgrounds, 434 x 81: one for the selected row, one for the others.
QImage listRowPicture(bool selected);
// The shading multiplied over the whole list, 435 x 408, 24 bits a pixel.
QImage listShadingPicture();
// The list's background where the window gives none, 435 x 408.
QImage listDefaultBackground();

// work = work x shade / 256 (rounded down), byte by byte, over the area both cover. The work
// picture becomes 24 bits a pixel.
void multiplyShading(QImage& work, const QImage& shade);

}  // namespace qv
