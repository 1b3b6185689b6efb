#include "engine/RowWriteBack.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>

namespace qv::engine {
namespace {

// Luma rows on either side of a change that a chroma row's filter reaches when the scaler
// halves the rows (bicubic: its taps span about four source rows each way).
constexpr int kChromaReach = 8;
// Rows converted beyond those kept: the scaler treats a band's first and last rows as the
// picture's edges, which changes the filters within their reach.
constexpr int kContext = 16;
// Bands start on a multiple of this: whole chroma rows, and the same phase of every
// row-periodic pattern the scaler may use.
constexpr int kBandAlign = 16;
constexpr size_t kRecentScalers = 6;

struct Span {
    int top, bottom;
};

bool isChromaPlane(int plane) { return plane == 1 || plane == 2; }

// Counts of changed rows before each row, for "does [a, b) hold a change".
class ChangeCounts {
public:
    explicit ChangeCounts(const std::vector<uint8_t>& changed) : before_(changed.size() + 1, 0)
    {
        for (size_t i = 0; i < changed.size(); ++i) before_[i + 1] = before_[i] + (changed[i] ? 1 : 0);
    }
    bool any(int top, int bottom) const
    {
        const int rows = int(before_.size()) - 1;
        top = std::clamp(top, 0, rows);
        bottom = std::clamp(bottom, 0, rows);
        return top < bottom && before_[size_t(bottom)] > before_[size_t(top)];
    }

private:
    std::vector<int> before_;
};

// Whether row q of plane holds the conversion rather than the decoder's bytes.
bool keptRow(const ChangeCounts& counts, int plane, int shift, int q)
{
    const int reach = isChromaPlane(plane) ? kChromaReach : 0;
    return counts.any((q << shift) - reach, ((q + 1) << shift) + reach);
}

// The bands of the picture to convert: every changed run widened by the chroma filters'
// reach and the context rows, aligned, merged where they meet.
std::vector<Span> bandsToConvert(const std::vector<uint8_t>& changed)
{
    const int height = int(changed.size());
    const int widen = kChromaReach + 2 + kContext;
    std::vector<Span> bands;
    for (int y = 0; y < height;) {
        if (!changed[size_t(y)]) {
            ++y;
            continue;
        }
        int end = y;
        while (end < height && changed[size_t(end)]) ++end;
        const int top = std::max(0, (y - widen) / kBandAlign * kBandAlign);
        const int bottom = std::min(height, (end + widen + kBandAlign - 1) / kBandAlign * kBandAlign);
        if (!bands.empty() && top <= bands.back().bottom)
            bands.back().bottom = std::max(bands.back().bottom, bottom);
        else
            bands.push_back({top, bottom});
        y = end;
    }
    return bands;
}

int planeShift(const AVPixFmtDescriptor* desc, int plane) { return isChromaPlane(plane) ? desc->log2_chroma_h : 0; }

// The decoder's bytes on every row of out that holds no conversion.
void copyUnkeptRows(const AVFrame* decoded, const ChangeCounts& counts, AVFrame* out)
{
    const auto format = AVPixelFormat(out->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    for (int plane = 0; plane < av_pix_fmt_count_planes(format); ++plane) {
        const int shift = planeShift(desc, plane);
        const int rows = AV_CEIL_RSHIFT(out->height, shift);
        const int bytes = av_image_get_linesize(format, out->width, plane);
        for (int q = 0; q < rows;) {
            if (keptRow(counts, plane, shift, q)) {
                ++q;
                continue;
            }
            int end = q;
            while (end < rows && !keptRow(counts, plane, shift, end)) ++end;
            av_image_copy_plane(out->data[plane] + ptrdiff_t(q) * out->linesize[plane], out->linesize[plane],
                                decoded->data[plane] + ptrdiff_t(q) * decoded->linesize[plane],
                                decoded->linesize[plane], bytes, end - q);
            q = end;
        }
    }
}

}  // namespace

bool ChangedRows::keep(const AVFrame* bgra)
{
    if (!before_) return false;
    if (before_->buf[0] && (before_->width != bgra->width || before_->height != bgra->height))
        av_frame_unref(before_.get());
    if (!before_->buf[0]) {
        before_->format = AV_PIX_FMT_BGRA;
        before_->width = bgra->width;
        before_->height = bgra->height;
        if (av_frame_get_buffer(before_.get(), 0) < 0) return false;
    }
    av_image_copy_plane(before_->data[0], before_->linesize[0], bgra->data[0], bgra->linesize[0],
                        bgra->width * 4, bgra->height);
    return true;
}

bool ChangedRows::find(const AVFrame* bgra, std::vector<uint8_t>& changed) const
{
    if (!before_ || !before_->buf[0] || before_->width != bgra->width || before_->height != bgra->height)
        return false;
    const size_t bytes = size_t(bgra->width) * 4;
    changed.assign(size_t(bgra->height), 0);
    for (int y = 0; y < bgra->height; ++y)
        changed[size_t(y)] = std::memcmp(before_->data[0] + ptrdiff_t(y) * before_->linesize[0],
                                         bgra->data[0] + ptrdiff_t(y) * bgra->linesize[0], bytes) != 0;
    return true;
}

bool RowWriteBack::supports(AVPixelFormat format, int height)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (!desc) return false;
    constexpr uint64_t kNotPlainYuv = AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL |
                                      AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_BAYER;
    return (desc->flags & AV_PIX_FMT_FLAG_PLANAR) && !(desc->flags & kNotPlainYuv) && desc->nb_components >= 3 &&
           av_pix_fmt_count_planes(format) == desc->nb_components && desc->log2_chroma_h <= 1 &&
           height > 0 && height % (1 << desc->log2_chroma_h) == 0;
}

SwsContext* RecentScalers::get(AVPixelFormat from, AVPixelFormat to, int width, int height)
{
    auto same = [&](const Scaler& s) { return s.from == from && s.to == to && s.width == width && s.height == height; };
    auto found = std::find_if(scalers_.begin(), scalers_.end(), same);
    if (found != scalers_.end()) {
        std::rotate(found, found + 1, scalers_.end());
        return scalers_.back().ctx.get();
    }
    ScalerPtr ctx = makeScaler(width, height, from, width, height, to);
    if (!ctx) return nullptr;
    if (scalers_.size() >= kRecentScalers) scalers_.erase(scalers_.begin());
    scalers_.push_back({from, to, width, height, std::move(ctx)});
    return scalers_.back().ctx.get();
}

bool RowWriteBack::write(const AVFrame* bgra, const AVFrame* decoded, const std::vector<uint8_t>& changed,
                         AVFrame* out)
{
    const auto format = AVPixelFormat(decoded->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (!supports(format, decoded->height) || out->format != format || out->width != decoded->width ||
        out->height != decoded->height || bgra->width != decoded->width || bgra->height != decoded->height ||
        int(changed.size()) != decoded->height)
        return false;
    const std::vector<Span> bands = bandsToConvert(changed);
    int bandRows = 0;
    for (const Span& band : bands) bandRows += band.bottom - band.top;
    if (bandRows * 2 > decoded->height) {
        if (!whole_.convert(bgra, out, format, decoded->width, decoded->height)) return false;
    } else {
        for (const Span& band : bands) {
            SwsContext* scaler = scalers_.get(AV_PIX_FMT_BGRA, format, decoded->width, band.bottom - band.top);
            if (!scaler) return false;
            const uint8_t* src[4] = {bgra->data[0] + ptrdiff_t(band.top) * bgra->linesize[0]};
            uint8_t* dst[4] = {};
            for (int plane = 0; plane < av_pix_fmt_count_planes(format); ++plane)
                dst[plane] = out->data[plane] + ptrdiff_t(band.top >> planeShift(desc, plane)) * out->linesize[plane];
            if (sws_scale(scaler, src, bgra->linesize, 0, band.bottom - band.top, dst, out->linesize) < 0)
                return false;
        }
    }
    copyUnkeptRows(decoded, ChangeCounts(changed), out);
    return true;
}

}  // namespace qv::engine
