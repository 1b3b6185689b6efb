/*
 * Provides the pieces of the old-film effect. TOLDLine paints one full-height column a frame and
 * drifts by Step until its Life runs out. OldFilmTexture loops a grain video through a decoder set
 * to 32 bits a pixel and hands out frames through nextFrame once open has succeeded. blendTexture
 * stretches one texture frame to the picture with two-tap interpolation and multiplies it in. It
 * reuses stretched source rows, because destination rows visit source rows in rising order.
 */
#pragma GCC optimize("O3")

#include "core/OldFilm.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cmath>

namespace qv {

TOLDLine::TOLDLine(RandomSource& random, int frameWidth)
{
    X = random.Random(frameWidth);
    Step = (random.Random(10) - 5) / 5.0;
    Life = random.Random(90) + 10;
    Color = 0;
}

int TOLDLine::column() const { return int(std::nearbyint(X)); }

void TOLDLine::Draw(WorkBitmap& bitmap)
{
    const int x = column();
    if (x >= 0 && x < bitmap.width) {
        // Color holds red in its low byte, while the bitmap stores blue first, so the bytes are
        // written in reverse order.
        const uint8_t r = Color & 0xFF, g = (Color >> 8) & 0xFF, b = (Color >> 16) & 0xFF;
        for (int y = 0; y < bitmap.height; ++y) {
            uint8_t* p = bitmap.pixel(x, y);
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
    // Moving after painting means column() always names the next frame's column. A Life of 10 sets
    // Finished after the tenth Draw.
    X += Step;
    Life -= 1;
    Finished = Life <= 0;
    Bitmap = &bitmap;
}

bool OldFilmTexture::open(std::unique_ptr<TFFDecoder> decoder, const std::string& path)
{
    decoder_ = std::move(decoder);
    if (decoder_) {
        // The depth is set before loading so that frames come out in the 32-bit layout
        // blendTexture reads.
        decoder_->SetBitsPixel(32);
        if (decoder_->LoadFile(path)) return true;
    }
    // A failure leaves no decoder behind, so isOpen is false afterwards.
    close();
    return false;
}

void OldFilmTexture::close()
{
    if (decoder_) decoder_->CloseFile();
    decoder_.reset();
}

bool OldFilmTexture::isOpen() const { return decoder_ && decoder_->FileLoaded(); }

void OldFilmTexture::rewind()
{
    if (isOpen()) decoder_->Seek(SeekAccurate, 0);
}

bool OldFilmTexture::readOne()
{
    // A failed decode rewinds, so the next read starts the loop again.
    if (decoder_->Decode()) return true;
    rewind();
    return false;
}

bool OldFilmTexture::nextFrame(FrameBuffer& out)
{
    if (!isOpen()) return false;
    // A pair whose second read fails ran into the end (rewound now) or a broken stretch; the
    // next pair normally succeeds. A file that never yields a frame is given up on.
    constexpr int kMaxPairs = 4;
    for (int pair = 0; pair < kMaxPairs; ++pair) {
        // The first read of each pair is discarded, so only every second frame of the grain video
        // is used.
        readOne();
        // A frame of zero size counts as a failure. At most eight decodes are tried per call.
        if (readOne()) return decoder_->CopyToBitmap(out) && out.width > 0 && out.height > 0;
    }
    return false;
}

std::string defaultOldFilmTexturePath()
{
    // Falls back to the current folder when no QCoreApplication exists.
    const QString base =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir(base).filePath(QStringLiteral("Data/OldFilm.Dat")).toStdString();
}

namespace {

// Source position of every destination index, centre-aligned, with an 8-bit weight of the
// second of two neighbouring source samples.
struct Tap {
    int first;
    int second;
    int weight;  // 0..256
};

std::vector<Tap> bilinearTaps(int source, int destination)
{
    std::vector<Tap> taps(size_t(std::max(destination, 0)));
    for (int i = 0; i < destination; ++i) {
        // Example: 4 source rows to 8. Destination 0 maps to -0.25, which is clamped to 0 with
        // weight 0; destination 1 maps to 0.25, taking rows 0 and 1 with weight 64.
        const double s = (i + 0.5) * source / destination - 0.5;
        const double clamped = std::clamp(s, 0.0, double(source - 1));
        const int first = int(clamped);
        // At the last source sample, both taps are that same sample.
        const int second = std::min(first + 1, source - 1);
        taps[size_t(i)] = {first, second, int(std::lround((clamped - first) * 256))};
    }
    return taps;
}

// One source row stretched horizontally, in 1/256 steps of a colour value.
void stretchRow(const uint8_t* bgra, const std::vector<Tap>& taps, uint16_t* out)
{
    for (size_t x = 0; x < taps.size(); ++x) {
        const uint8_t* a = bgra + 4 * taps[x].first;
        const uint8_t* b = bgra + 4 * taps[x].second;
        const int wb = taps[x].weight, wa = 256 - wb;
        // The alpha byte is skipped. Values reach at most 255 x 256 = 65280, which fits in 16
        // bits.
        out[3 * x] = uint16_t(a[0] * wa + b[0] * wb);
        out[3 * x + 1] = uint16_t(a[1] * wa + b[1] * wb);
        out[3 * x + 2] = uint16_t(a[2] * wa + b[2] * wb);
    }
}

void blendRow(uint8_t* __restrict picture, const uint16_t* __restrict top,
              const uint16_t* __restrict bottom, int weight, int n)
{
    const int wt = 256 - weight;
    for (int i = 0; i < n; ++i) {
        // The vertical weight times the 256-scaled rows gives a scale of 65536. Adding 32768
        // before the shift rounds to nearest, leaving T in 0..255.
        const int T = (top[i] * wt + bottom[i] * weight + 32768) >> 16;
        // Example: a T of 128 over a picture value of 0 gives 0, and over 255 it stays 128.
        picture[i] = multiplyBlend(T, picture[i]);
    }
}

}  // namespace

void blendTexture(WorkBitmap& picture, const FrameBuffer& texture)
{
    const int w = picture.width, h = picture.height;
    if (w == 0 || h == 0 || texture.width <= 0 || texture.height <= 0) return;
    const std::vector<Tap> columns = bilinearTaps(texture.width, w);
    const std::vector<Tap> rows = bilinearTaps(texture.height, h);
    // Destination rows walk the source rows in order: keep the two stretched rows in use.
    std::vector<uint16_t> rowA(size_t(3 * w)), rowB(size_t(3 * w));
    int haveA = -1, haveB = -1;
    auto sourceRow = [&](int y) { return texture.pixels.data() + size_t(y) * texture.stride; };
    for (int y = 0; y < h; ++y) {
        const Tap& t = rows[size_t(y)];
        // When the new top row is the old bottom row, the buffers are swapped instead of stretched
        // again. Example: rows (0,1) then (1,2) swap, and only row 2 is stretched.
        if (haveA != t.first) {
            if (haveB == t.first) {
                std::swap(rowA, rowB);
                std::swap(haveA, haveB);
            } else {
                stretchRow(sourceRow(t.first), columns, rowA.data());
                haveA = t.first;
            }
        }
        if (haveB != t.second) {
            stretchRow(sourceRow(t.second), columns, rowB.data());
            haveB = t.second;
        }
        // The picture rows hold three bytes a pixel, in the same blue-green-red order as the
        // stretched rows, so the byte counts line up.
        blendRow(picture.row(y), rowA.data(), rowB.data(), t.weight, 3 * w);
    }
}

}  // namespace qv
