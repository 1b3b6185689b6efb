/*
 * Draws the media list's pictures in code and shades a work picture. Row and background pictures
 * are QPainter gradients. The shading mask is computed pixel by pixel. Everything is 24-bit RGB,
 * so multiplyShading can treat both pictures as plain byte rows and scale each colour byte by the
 * matching shading byte.
 */
#include "app/FileListViewPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace qv {

QImage listRowPicture(bool selected)
{
    QImage row(kListRowWidth, kListRowHeight, QImage::Format_RGB888);
    QPainter p(&row);
    QLinearGradient fill(0, 0, 0, kListRowHeight);
    if (selected) {
        fill.setColorAt(0.0, QColor(214, 232, 252));
        fill.setColorAt(1.0, QColor(166, 202, 240));
    } else {
        fill.setColorAt(0.0, QColor(250, 250, 250));
        fill.setColorAt(1.0, QColor(226, 228, 232));
    }
    p.fillRect(row.rect(), fill);
    // A separator under the row; the selected row gets a frame.
    p.setPen(QColor(150, 152, 160));
    p.drawLine(0, kListRowHeight - 1, kListRowWidth - 1, kListRowHeight - 1);
    if (selected) {
        p.setPen(QColor(70, 120, 190));
        p.drawRect(0, 0, kListRowWidth - 1, kListRowHeight - 1);
    }
    return row;
}

QImage listShadingPicture()
{
    // Full light in the middle, darkening gently toward the edges.
    QImage shade(kListWidth, kListHeight, QImage::Format_RGB888);
    for (int y = 0; y < kListHeight; ++y) {
        uchar* line = shade.scanLine(y);
        // Distance from the centre row, scaled to about 0..1. Row 0 gives |0 - 203.5| / 204 ≈
        // 0.998, and the middle rows give about 0.
        const double dy = std::fabs(y - (kListHeight - 1) / 2.0) / (kListHeight / 2.0);
        for (int x = 0; x < kListWidth; ++x) {
            const double dx = std::fabs(x - (kListWidth - 1) / 2.0) / (kListWidth / 2.0);
            // The sixth power keeps the middle nearly untouched. At half-way (0.5) the fall is
            // 0.0156, so v = int(254.06) = 254. Near the edge (≈0.99) v is about 195.
            const double fall = std::pow(std::max(dx, dy), 6.0);
            const int v = std::clamp(int(255 - 60 * fall), 0, 255);
            line[x * 3] = uchar(v);
            line[x * 3 + 1] = uchar(v);
            line[x * 3 + 2] = uchar(std::min(255, v + 1));
        }
    }
    return shade;
}

QImage listDefaultBackground()
{
    QImage back(kListWidth, kListHeight, QImage::Format_RGB888);
    QPainter p(&back);
    QLinearGradient fill(0, 0, 0, kListHeight);
    fill.setColorAt(0.0, QColor(236, 238, 242));
    fill.setColorAt(1.0, QColor(208, 212, 220));
    p.fillRect(back.rect(), fill);
    return back;
}

void multiplyShading(QImage& work, const QImage& shade)
{
    // The byte loop assumes three bytes a pixel, so any other format is converted first. scanLine
    // is used per row because rows may be padded.
    if (work.format() != QImage::Format_RGB888) work = work.convertToFormat(QImage::Format_RGB888);
    const QImage s = shade.convertToFormat(QImage::Format_RGB888);
    // w counts bytes, not pixels: a 435-pixel-wide overlap gives 1305 bytes a row.
    const int w = std::min(work.width(), s.width()) * 3;
    const int h = std::min(work.height(), s.height());
    for (int y = 0; y < h; ++y) {
        uchar* a = work.scanLine(y);
        const uchar* b = s.constScanLine(y);
        // Shifting by 8 divides by 256, not 255. A full 255 shade byte on a 255 work byte gives
        // 254, and 200 × 128 gives 100.
        for (int x = 0; x < w; ++x) a[x] = uchar((a[x] * b[x]) >> 8);
    }
}

}  // namespace qv
