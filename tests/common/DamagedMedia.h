// Copies of AVI fixtures with damaged pictures in the middle, as a scratched disc or a broken
// download leaves them.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace qvtest {

// Writes clean (an AVI of MPEG-4 video, a key frame every 10 pictures) to damaged with the
// first 40 payload bytes of `count` video chunks from the 21st on overwritten: the decoder
// refuses each of those pictures. False when the file has too few chunks or cannot be written.
inline bool writeDamagedAviCopy(const QString& clean, const QString& damaged, int count)
{
    QFile in(clean);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QByteArray data = in.readAll();
    const qsizetype movi = data.indexOf("movi");
    if (movi < 0) return false;
    qsizetype at = movi;
    int spoiled = 0;
    for (int chunk = 0; spoiled < count && (at = data.indexOf("00dc", at + 4)) > 0; ++chunk) {
        if (chunk < 21 || at + 48 > data.size()) continue;  // 20 and 30 are key frames
        for (int i = 0; i < 40; ++i) data[at + 8 + i] = char(0xFF);
        ++spoiled;
    }
    QFile out(damaged);
    return spoiled == count && out.open(QIODevice::WriteOnly) && out.write(data) == data.size();
}

}  // namespace qvtest
