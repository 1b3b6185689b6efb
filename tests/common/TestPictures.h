// Small picture files the editor and gallery tests make: a plain PNG, and a two-frame GIF 20 × 10
// written by ImageMagick (red on the left half, then blue on the right half, each frame
// transparent elsewhere).
#pragma once

#include "common/MediaFixtures.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace qv::test {

inline bool writePng(const QString& path, QColor colour, QSize size = {30, 20})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image.save(path, "PNG");
}

// disposal as ImageMagick names it ("None", "Background"); empty text when convert failed.
inline QString makeGif(const QString& path, const char* disposal = "None")
{
    bool ok = false;
    // Each frame drawn in parentheses: a -draw outside them draws on every frame so far.
    qvtest::runProgram("convert", {"-dispose", disposal, "-delay", "10", "(", "-size", "20x10", "xc:none", "-fill", "red",
                              "-draw", "rectangle 0,0 9,9", ")", "(", "-size", "20x10", "xc:none", "-fill", "blue",
                              "-draw", "rectangle 10,0 19,9", ")", "-loop", "0", path}, &ok);
    if (!ok) return {};
    return path;
}

}  // namespace qv::test
