/*
 * Writes an edited BGRA picture back into the decoder's planar YUV frame, converting only the rows
 * near a change. ChangedRows::keep copies chosen rows of the BGRA picture before it is edited, and
 * find afterwards marks each row that differs, so keep must come before the edit and find after
 * it. RowWriteBack::write turns the changed rows into widened, aligned bands and converts them
 * through BandConverter, whose RecentScalers cache keeps swscale contexts per format and band
 * height. It falls back to one whole-frame conversion when the bands cover most rows. Rows with no
 * change nearby then get the decoder's own bytes back.
 */
#include "engine/RowWriteBack.h"

#include "engine/BgraPicture.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>

namespace qv::engine {
namespace {

constexpr int kChromaReach = RowWriteBack::kChromaReach;
// Bands start on a multiple of this: whole chroma rows, and the same phase of every
// row-periodic pattern the scaler may use.
constexpr int kBandAlign = 16;
// How many scalers stay cached; the least recently used one, at the front, is evicted first.
constexpr size_t kRecentScalers = 6;

// In the planar YUV formats that supports() accepts, planes 1 and 2 are chroma; plane 3, when
// present, is alpha and maps rows one to one.
bool isChromaPlane(int plane) { return plane == 1 || plane == 2; }

// Counts of changed rows before each row, for "does [a, b) hold a change".
class ChangeCounts {
public:
    // Prefix sums of the changed flags: changed {0,1,1,0} gives {0,0,1,2,2}, so any(2,4) is 2 > 1,
    // true, and any(0,1) is 0 > 0, false.
    explicit ChangeCounts(const std::vector<uint8_t>& changed) : before_(changed.size() + 1, 0)
    {
        for (size_t i = 0; i < changed.size(); ++i) before_[i + 1] = before_[i] + (changed[i] ? 1 : 0);
    }
    bool any(int top, int bottom) const
    {
        const int rows = int(before_.size()) - 1;
        // Clamping lets callers ask about ranges widened past either edge.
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
    // Plane row q covers luma rows [q << shift, (q + 1) << shift); with shift 1, q = 5 covers rows
    // 10 and 11, and a chroma row is also kept when a change lies within kChromaReach rows of that
    // range.
    const int reach = isChromaPlane(plane) ? kChromaReach : 0;
    return counts.any((q << shift) - reach, ((q + 1) << shift) + reach);
}

// The runs of changed rows.
std::vector<RowSpan> changedRuns(const std::vector<uint8_t>& changed)
{
    // {0,1,1,0,1} gives the runs [1,3) and [4,5), in ascending order, which bandsFor's merging
    // relies on.
    const int height = int(changed.size());
    std::vector<RowSpan> runs;
    for (int y = 0; y < height;) {
        if (!changed[size_t(y)]) {
            ++y;
            continue;
        }
        int end = y;
        while (end < height && changed[size_t(end)]) ++end;
        runs.push_back({y, end});
        y = end;
    }
    return runs;
}

// Chroma rows are shared by 1 << log2_chroma_h luma rows; luma and alpha are not subsampled.
int planeShift(const AVPixFmtDescriptor* desc, int plane) { return isChromaPlane(plane) ? desc->log2_chroma_h : 0; }

int rowCount(const std::vector<RowSpan>& spans)
{
    int rows = 0;
    for (const RowSpan& span : spans) rows += span.bottom - span.top;
    return rows;
}

// The decoder's bytes on every row of out that holds no conversion.
void copyUnkeptRows(const AVFrame* decoded, const ChangeCounts& counts, AVFrame* out)
{
    const auto format = AVPixelFormat(out->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    for (int plane = 0; plane < av_pix_fmt_count_planes(format); ++plane) {
        const int shift = planeShift(desc, plane);
        const int rows = AV_CEIL_RSHIFT(out->height, shift);
        // The visible bytes of one row, without the line padding.
        const int bytes = av_image_get_linesize(format, out->width, plane);
        for (int q = 0; q < rows;) {
            if (keptRow(counts, plane, shift, q)) {
                ++q;
                continue;
            }
            // Unkept rows are copied in contiguous runs, one av_image_copy_plane per run.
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

std::vector<RowSpan> BandConverter::bandsFor(const std::vector<RowSpan>& rows, int widen, int height)
{
    // The runs are widened by the caller's margin plus kContextRows on each side before alignment.
    widen += kContextRows;
    std::vector<RowSpan> bands;
    for (const RowSpan& run : rows) {
        if (run.top >= run.bottom) continue;
        // Top is rounded down and bottom up to multiples of 16: if widen comes to 8, the run
        // [20,25) gives (20 - 8) / 16 * 16 = 0 and (25 + 8 + 15) / 16 * 16 = 48.
        const int top = std::max(0, (std::max(run.top, 0) - widen) / kBandAlign * kBandAlign);
        const int bottom =
            std::min(height, (std::min(run.bottom, height) + widen + kBandAlign - 1) / kBandAlign * kBandAlign);
        if (top >= bottom) continue;
        // Overlapping or touching bands merge, so no row is converted twice.
        if (!bands.empty() && top <= bands.back().bottom)
            bands.back().bottom = std::max(bands.back().bottom, bottom);
        else
            bands.push_back({top, bottom});
    }
    return bands;
}

bool BandConverter::convert(const AVFrame* src, AVFrame* dst, const std::vector<RowSpan>& bands)
{
    const auto from = AVPixelFormat(src->format), to = AVPixelFormat(dst->format);
    const AVPixFmtDescriptor* fromDesc = av_pix_fmt_desc_get(from);
    const AVPixFmtDescriptor* toDesc = av_pix_fmt_desc_get(to);
    // Both frames must have the same size, since each band is converted without scaling.
    if (!fromDesc || !toDesc || src->width != dst->width || src->height != dst->height) return false;
    for (const RowSpan& band : bands) {
        if (band.top < 0 || band.bottom > src->height || band.top >= band.bottom) return false;
        // A scaler of the band's height, taken from the cache so repeated band heights reuse one
        // context.
        SwsContext* scaler = scalers_.get(from, to, src->width, band.bottom - band.top);
        if (!scaler) return false;
        const uint8_t* in[4] = {};
        uint8_t* out[4] = {};
        for (int plane = 0; plane < av_pix_fmt_count_planes(from); ++plane)
            in[plane] = src->data[plane] + ptrdiff_t(band.top >> planeShift(fromDesc, plane)) * src->linesize[plane];
        for (int plane = 0; plane < av_pix_fmt_count_planes(to); ++plane)
            out[plane] = dst->data[plane] + ptrdiff_t(band.top >> planeShift(toDesc, plane)) * dst->linesize[plane];
        // Rows outside every band are left in dst as they were.
        if (sws_scale(scaler, in, src->linesize, 0, band.bottom - band.top, out, dst->linesize) < 0) return false;
    }
    return true;
}

// Keeps every row of the picture.
bool ChangedRows::keep(const AVFrame* bgra) { return keep(bgra, {{0, bgra->height}}); }

bool ChangedRows::keep(const AVFrame* bgra, const std::vector<RowSpan>& rows)
{
    if (!before_) return false;
    // A kept copy of another size cannot be compared, so it is dropped and allocated anew.
    if (before_->buf[0] && (before_->width != bgra->width || before_->height != bgra->height))
        av_frame_unref(before_.get());
    if (!before_->buf[0]) {
        before_->format = AV_PIX_FMT_BGRA;
        before_->width = bgra->width;
        before_->height = bgra->height;
        // Only the rows kept are touched: a picture whose layers reach a band costs that band.
        if (!allocateBgraOnDemand(before_.get())) return false;
    }
    // rows_ records the clamped spans, which are the only rows find compares.
    rows_.clear();
    for (const RowSpan& span : rows) {
        const int top = std::max(span.top, 0), bottom = std::min(span.bottom, bgra->height);
        if (top >= bottom) continue;
        rows_.push_back({top, bottom});
        av_image_copy_plane(before_->data[0] + ptrdiff_t(top) * before_->linesize[0], before_->linesize[0],
                            bgra->data[0] + ptrdiff_t(top) * bgra->linesize[0], bgra->linesize[0], bgra->width * 4,
                            bottom - top);
    }
    return true;
}

bool ChangedRows::find(const AVFrame* bgra, std::vector<uint8_t>& changed) const
{
    // Without a copy of the same size nothing can be compared, and the caller learns it from
    // false.
    if (!before_ || !before_->buf[0] || before_->width != bgra->width || before_->height != bgra->height)
        return false;
    const size_t bytes = size_t(bgra->width) * 4;
    // Rows that were never kept stay marked as unchanged.
    changed.assign(size_t(bgra->height), 0);
    for (const RowSpan& span : rows_)
        for (int y = span.top; y < span.bottom; ++y)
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
    // Only planar YUV with at most 2:1 vertical chroma subsampling and a whole number of chroma
    // rows qualifies: yuv420p at height 1080 passes, at 1081 it fails, and nv12 fails because its
    // 3 components lie in 2 planes.
    return (desc->flags & AV_PIX_FMT_FLAG_PLANAR) && !(desc->flags & kNotPlainYuv) && desc->nb_components >= 3 &&
           av_pix_fmt_count_planes(format) == desc->nb_components && desc->log2_chroma_h <= 1 &&
           height > 0 && height % (1 << desc->log2_chroma_h) == 0;
}

SwsContext* RecentScalers::get(AVPixelFormat from, AVPixelFormat to, int width, int height)
{
    auto same = [&](const Scaler& s) { return s.from == from && s.to == to && s.width == width && s.height == height; };
    auto found = std::find_if(scalers_.begin(), scalers_.end(), same);
    if (found != scalers_.end()) {
        // A hit moves to the back, so the front always holds the least recently used scaler.
        std::rotate(found, found + 1, scalers_.end());
        return scalers_.back().ctx.get();
    }
    // Same width and height on both sides: the scaler only changes the pixel format.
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
    if (!supports(format, decoded->height) || out->format != format || out->width != decoded->width ||
        out->height != decoded->height || bgra->width != decoded->width || bgra->height != decoded->height ||
        int(changed.size()) != decoded->height)
        return false;
    // Bands are widened by kChromaReach + 2 rows, so every row that keptRow will keep lies inside
    // a converted band.
    const std::vector<RowSpan> bands = BandConverter::bandsFor(changedRuns(changed), kChromaReach + 2, decoded->height);
    // When the bands hold more than half the rows, a single whole-frame conversion is used: at
    // height 1080, bands of 600 rows give 1200 > 1080.
    if (rowCount(bands) * 2 > decoded->height) {
        if (!whole_.convert(bgra, out, format, decoded->width, decoded->height)) return false;
    } else if (!bands_.convert(bgra, out, bands)) {
        return false;
    }
    // Converted rows with no change near them get the decoder's bytes back, so untouched areas
    // stay exactly as decoded.
    copyUnkeptRows(decoded, ChangeCounts(changed), out);
    return true;
}

}  // namespace qv::engine
