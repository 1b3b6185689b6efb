#include "core/Effects.h"

#include "core/EffectsFilters.h"

#include <algorithm>
#include <optional>
#include <random>

namespace qv {

bool EffectSettings::anyEffect() const { return !(*this == EffectSettings{}); }

int32_t& effectValue(EffectSettings& s, int kind)
{
    switch (kind) {
    case EffectContrast: return s.Contrast;
    case EffectSaturation: return s.Saturation;
    case EffectMosaic: return s.Mosaic;
    case EffectBlur: return s.Blur;
    case EffectSharpen: return s.Sharpen;
    case EffectEmboss: return s.Emboss;
    case EffectNoise: return s.Noise;
    case EffectOldFilm: return s.OldFilm;
    default: return s.Lightness;
    }
}

int32_t effectValue(const EffectSettings& s, int kind)
{
    return effectValue(const_cast<EffectSettings&>(s), kind);
}

namespace {

thread_local bool insideApply = false;

bool isBgra32(QImage::Format f)
{
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32;
}

}  // namespace

void VideoEffects::ApplyEffects(QImage& Frame, bool Final)
{
    if (Frame.isNull()) return;
    if (!isBgra32(Frame.format())) Frame = Frame.convertToFormat(QImage::Format_RGB32);
    // Only a final call writes; a preview leaves even a shared frame unshared.
    uint8_t* bits = Final ? Frame.bits() : const_cast<uint8_t*>(Frame.constBits());
    applyBgra(bits, Frame.width(), Frame.height(), int(Frame.bytesPerLine()), Final);
}

void VideoEffects::ApplyEffects(VideoFrame& Frame, bool Final)
{
    if (!Frame.data || Frame.width <= 0 || Frame.height <= 0) return;
    applyBgra(Frame.data, Frame.width, Frame.height, Frame.stride, Final);
}

void VideoEffects::applyBgra(uint8_t* bgra, int width, int height, int stride, bool final)
{
    if (insideApply) return;
    insideApply = true;
    ++busy_;
    QImage preview;
    std::function<void(const QImage&)> target;
    {
        std::lock_guard lock(mutex_);
        const EffectSettings s = settings;
        if (final && onlyInPlaceEffects(s)) {
            applyInPlaceEffects(s, bgra, width, height, stride);
        } else if (s.anyEffect() || !final) {
            bgraToWork(bgra, width, height, stride, work_);
            process(s);
            if (final) {
                workToBgra(work_, bgra, stride);
            } else if (previewTarget_) {
                preview = QImage(width, height, QImage::Format_RGB32);
                preview.fill(0xFF000000u);
                workToBgra(work_, preview.bits(), int(preview.bytesPerLine()));
                target = previewTarget_;
            }
        }
        // With every value 0 the round trip through 24 bits changes nothing: skip it.
    }
    if (target) target(preview);  // outside the lock: the receiver may reach for the effects
    --busy_;
    insideApply = false;
}

namespace {

// Lightness and contrast as one table (they compose), none when both are 0.
std::optional<ByteTable> colourTable(const EffectSettings& s)
{
    std::optional<ByteTable> table;
    if (s.Lightness != 0) table = lightnessTable(s.Lightness);
    if (s.Contrast != 0)
        table = table ? composeTables(*table, contrastTable(s.Contrast)) : contrastTable(s.Contrast);
    return table;
}

}  // namespace

// Lightness, contrast and saturation change each pixel on its own, and the blur reads only
// blue, green and red: a final frame that needs nothing else is changed in its own memory,
// with the same result as through the working copy.
bool VideoEffects::onlyInPlaceEffects(const EffectSettings& s)
{
    EffectSettings rest = s;
    rest.Lightness = rest.Contrast = rest.Saturation = rest.Blur = 0;
    return s.anyEffect() && !rest.anyEffect();
}

void VideoEffects::applyInPlaceEffects(const EffectSettings& s, uint8_t* bgra, int width,
                                       int height, int stride)
{
    const std::optional<ByteTable> table = colourTable(s);
    if (s.Saturation != 0)
        applySaturationBgra(bgra, width, height, stride, s.Saturation + 255, table ? &*table : nullptr);
    else if (table)
        applyTableBgra(bgra, width, height, stride, *table);
    if (s.Blur != 0) applyBlurBgra(bgra, width, height, stride, s.Blur);
}

void VideoEffects::process(const EffectSettings& s)
{
    WorkBitmap& b = work_;
    if (s.OldFilm > 0) oldFilmPrePass(s.OldFilm);
    if (s.FlipHorizontal != 0) flipHorizontal(b);
    if (s.FlipVertical != 0) flipVertical(b);
    // Lightness, contrast and saturation in one pass over the picture.
    const std::optional<ByteTable> table = colourTable(s);
    if (s.Saturation != 0) applySaturation(b, s.Saturation + 255, table ? &*table : nullptr);
    else if (table) applyTable(b, *table);
    if (s.Mosaic != 0) applyMosaic(b, s.Mosaic);
    if (s.Blur != 0) applyBlur(b, s.Blur);
    if (s.Sharpen != 0) applySharpen(b, s.Sharpen);
    if (s.Emboss > 0) applyEmboss(b);
    if (s.Noise != 0) applyNoise(b, s.Noise, random_);
    if (s.OldFilm > 0) applySaturation(b, std::max(0, 255 - 25 * s.OldFilm));
}

void VideoEffects::oldFilmPrePass(int oldFilm)
{
    WorkBitmap& copy = work_;
    const int w = copy.width, h = copy.height;
    keepScratchLineCount(oldFilm, w);

    // Only the columns the lines paint can differ from the frame: keep their bytes for the
    // broken-scratch restore instead of a second copy of the whole frame.
    std::vector<int> columns;
    for (const auto& line : lines_) {
        const int x = line->column();
        if (x >= 0 && x < w && std::find(columns.begin(), columns.end(), x) == columns.end())
            columns.push_back(x);
    }
    std::vector<uint8_t> saved(columns.size() * size_t(h) * 3);
    for (size_t k = 0; k < columns.size(); ++k)
        for (int y = 0; y < h; ++y)
            std::copy_n(copy.pixel(columns[k], y), 3, &saved[(k * size_t(h) + size_t(y)) * 3]);

    for (auto& line : lines_) line->Draw(copy);
    for (auto& line : lines_)
        if (line->Finished) line = std::make_unique<TOLDLine>(random_, w);

    restoreBrokenScratches(columns, saved);

    if (texture_.nextFrame(textureFrame_))
        blendTexture(copy, textureFrame_);
}

// W x H random byte positions of the picture are set back to the frame's bytes. Positions off
// the painted columns change nothing, so only the hits on them are drawn: their number is
// binomial (W x H tries, chance columns / W) and each lands uniformly among the painted bytes,
// which gives exactly the same distribution with far fewer random numbers.
void VideoEffects::restoreBrokenScratches(const std::vector<int>& columns,
                                          const std::vector<uint8_t>& saved)
{
    const int w = work_.width, h = work_.height;
    if (columns.empty() || w == 0 || h == 0) return;
    std::binomial_distribution<long long> hits(static_cast<long long>(w) * h,
                                               double(columns.size()) / w);
    const long long count = hits(random_);
    const int n = int(columns.size());
    for (long long i = 0; i < count; ++i) {
        const int k = random_.Random(n), y = random_.Random(h), c = random_.Random(3);
        work_.pixel(columns[size_t(k)], y)[c] = saved[(size_t(k) * size_t(h) + size_t(y)) * 3 + c];
    }
}

// The value is the number of lines: settings made without the window (restored by Cancel, set
// by a tool) still get that many.
void VideoEffects::keepScratchLineCount(int count, int width)
{
    if (int(lines_.size()) > count) lines_.resize(size_t(count));
    while (int(lines_.size()) < count) lines_.push_back(std::make_unique<TOLDLine>(random_, width));
}

void VideoEffects::rebuildScratchLines(int count, int width)
{
    std::lock_guard lock(mutex_);
    lines_.clear();
    keepScratchLineCount(std::max(count, 0), width);
}

std::vector<TOLDLine> VideoEffects::scratchLines() const
{
    std::lock_guard lock(mutex_);
    std::vector<TOLDLine> copy;
    for (const auto& line : lines_) copy.push_back(*line);
    return copy;
}

void VideoEffects::setPreviewTarget(std::function<void(const QImage&)> target)
{
    std::lock_guard lock(mutex_);
    previewTarget_ = std::move(target);
}

bool VideoEffects::openTexture(std::unique_ptr<TFFDecoder> decoder, const std::string& path)
{
    std::lock_guard lock(mutex_);
    return texture_.open(std::move(decoder), path);
}

void VideoEffects::closeTexture()
{
    std::lock_guard lock(mutex_);
    texture_.close();
}

void VideoEffects::rewindTexture()
{
    std::lock_guard lock(mutex_);
    texture_.rewind();
}

bool VideoEffects::textureOpen() const
{
    std::lock_guard lock(mutex_);
    return texture_.isOpen();
}

}  // namespace qv
