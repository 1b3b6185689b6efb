// The hook's BGRA picture back into the decoder's format on the rows the hook changed only.
// Rows the hook left alone keep the decoder's own bytes: a round trip through BGRA would cost
// the largest share of the conversion time for a watermark a few rows high, and it is not
// lossless. Converted rows are byte for byte what a conversion of the whole picture gives.
#pragma once

#include "engine/EngineApi.h"
#include "engine/FFObjects.h"
#include "engine/FrameConverter.h"

#include <vector>

namespace qv::engine {

// Rows [top, bottom) of a picture, as the hook's reach gives them.
using RowSpan = RowBand;

// Scalers between two formats at one size (a picture's band), kept for the few band heights
// that recur from picture to picture; set up as FrameConverter sets up its own, so that a
// band's rows come out as the whole picture's.
class RecentScalers {
public:
    SwsContext* get(AVPixelFormat from, AVPixelFormat to, int width, int height);

private:
    struct Scaler {
        AVPixelFormat from = AV_PIX_FMT_NONE, to = AV_PIX_FMT_NONE;
        int width = 0, height = 0;
        ScalerPtr ctx;
    };
    std::vector<Scaler> scalers_;  // the last used last
};

// Converts a picture a band of rows at a time, each band scaled as a picture of its own (by
// RecentScalers): a band's rows further than kContextRows from its ends, and all rows at the
// picture's own top and bottom, come out as a conversion of the whole picture gives them.
class BandConverter {
public:
    // Rows converted beyond those wanted: the scaler treats a band's first and last rows as the
    // picture's edges, which changes the filters within their reach.
    static constexpr int kContextRows = 16;
    // The bands to convert for the rows given (ascending): each widened by widen rows and
    // kContextRows, aligned to whole chroma rows and a fixed phase, within the picture, merged.
    static std::vector<RowSpan> bandsFor(const std::vector<RowSpan>& rows, int widen, int height);
    // dst (allocated, of the same size) gets src's bands converted into its format at the same
    // rows; its other rows are left alone.
    bool convert(const AVFrame* src, AVFrame* dst, const std::vector<RowSpan>& bands);

private:
    RecentScalers scalers_;
};

// Which rows of the hook's BGRA picture the hook changed: its rows are kept as they were before
// the hook drew and compared afterwards. A copy costs a fraction of converting the decoded
// picture again, and leaves out rows a lone strip would convert a little differently.
class ChangedRows {
public:
    // Keeps bgra's rows as they are now (only those given: ascending, within the picture);
    // false when there is no memory for them.
    bool keep(const AVFrame* bgra);
    bool keep(const AVFrame* bgra, const std::vector<RowSpan>& rows);
    // One flag per row of bgra, 1 where it differs from what keep() saw (rows keep() was not
    // given count as unchanged); false when keep() saw a picture of another size.
    bool find(const AVFrame* bgra, std::vector<uint8_t>& changed) const;

private:
    FramePtr before_ = makeFrame();
    std::vector<RowSpan> rows_;
};

class RowWriteBack {
public:
    // Whether pictures of this format and height can be written back row by row: planar YUV
    // with at most two rows per chroma row, and whole chroma rows (with an odd height the
    // scaler's chroma rows do not fall on every second row, and a band's would differ from the
    // whole picture's). Others go through a conversion of the whole picture.
    static bool supports(AVPixelFormat format, int height);
    // Luma rows on either side of a change that a chroma row's filter reaches when the scaler
    // halves the rows (bicubic: its taps span about four source rows each way).
    static constexpr int kChromaReach = 8;
    // BGRA rows on either side of a changed row that the rows write() gives out are converted
    // from: the chroma rows a change reaches and the band round them.
    static constexpr int kRowsRead = kChromaReach + 2 + BandConverter::kContextRows;

    // out (writable, decoded's format and size) gets the conversion of bgra on every row a
    // change reaches and decoded's bytes on all others; changed as changedRows gives it.
    bool write(const AVFrame* bgra, const AVFrame* decoded, const std::vector<uint8_t>& changed, AVFrame* out);

private:
    BandConverter bands_;
    FrameConverter whole_;         // when the changes reach most rows: on several threads
};

}  // namespace qv::engine
