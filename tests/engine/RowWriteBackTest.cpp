// Writing the hook's BGRA picture back on the changed rows only: rows a change reaches come out
// as a conversion of the whole picture gives them, all others keep the decoder's bytes.
#include "engine/FrameConverter.h"
#include "engine/RowWriteBack.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>
#include <string>

using namespace qv::engine;

namespace {

// A decoded picture with texture in every plane, so that a round trip through BGRA alters it.
FramePtr decodedPicture(AVPixelFormat format, int width, int height)
{
    FramePtr frame = makeFrame();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    for (int plane = 0; plane < av_pix_fmt_count_planes(format); ++plane) {
        const int shift = plane == 1 || plane == 2 ? desc->log2_chroma_h : 0;
        const int bytes = av_image_get_linesize(format, width, plane);
        const bool wide = desc->comp[0].depth > 8;
        for (int y = 0; y < AV_CEIL_RSHIFT(height, shift); ++y)
            for (int x = 0; x < bytes; ++x) {
                uint8_t v = uint8_t(40 + (x * 13 + y * 29 + plane * 71 + (x * y) % 17) % 170);
                if (wide && x % 2) v &= 0x03;  // 10-bit samples stay within range
                frame->data[plane][y * frame->linesize[plane] + x] = v;
            }
    }
    return frame;
}

struct Box {
    int top, bottom, left, right;
};

void paint(AVFrame* bgra, const Box& box)
{
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            uint8_t* px = bgra->data[0] + y * bgra->linesize[0] + x * 4;
            px[0] = uint8_t(255 - px[0]);
            px[1] = uint8_t(x * 3);
            px[2] = 250;
        }
}

bool sameRow(const AVFrame* a, const AVFrame* b, int plane, int row, int bytes)
{
    return std::memcmp(a->data[plane] + row * a->linesize[plane], b->data[plane] + row * b->linesize[plane],
                       size_t(bytes)) == 0;
}

}  // namespace

// Against the conversion of the whole picture with and without the drawing: every row the
// drawing reaches through the scaler's filters is the whole picture's conversion, rows it
// cannot reach are the decoder's, and rows far from it are the decoder's even where a round
// trip through BGRA would have changed them.
TEST(RowWriteBack, ReachedRowsAsTheWholeConversionOthersAsDecoded)
{
    struct Case {
        AVPixelFormat format;
        int width, height;
        std::vector<Box> boxes;
    };
    const std::vector<Case> cases = {
        {AV_PIX_FMT_YUV420P, 1920, 1080, {{950, 1010, 38, 700}}},            // a caption
        {AV_PIX_FMT_YUV420P, 1920, 1080, {{43, 158, 1612, 1804}, {950, 1010, 38, 700}}},  // logo + caption
        {AV_PIX_FMT_YUV420P, 321, 242, {{0, 1, 0, 321}}},                     // first row
        {AV_PIX_FMT_YUV420P, 321, 242, {{241, 242, 5, 9}}},                   // last row
        {AV_PIX_FMT_YUV420P, 321, 242, {{101, 102, 7, 8}, {131, 133, 300, 321}}},  // bands that merge
        {AV_PIX_FMT_YUV420P, 322, 180, {{27, 31, 7, 8}, {131, 133, 300, 321}}},    // bands apart
        {AV_PIX_FMT_YUV420P, 640, 360, {{0, 360, 0, 640}}},                   // everything
        {AV_PIX_FMT_YUV422P, 322, 180, {{77, 91, 10, 200}}},
        {AV_PIX_FMT_YUV444P, 322, 180, {{77, 91, 10, 200}}},
        {AV_PIX_FMT_YUVJ420P, 320, 180, {{60, 61, 0, 320}}},
        {AV_PIX_FMT_YUVA420P, 322, 180, {{77, 91, 10, 200}}},
        {AV_PIX_FMT_YUV420P10LE, 322, 180, {{77, 91, 10, 200}}},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(av_get_pix_fmt_name(c.format)) + " " + std::to_string(c.width) + "x" +
                                 std::to_string(c.height) + " first box row " + std::to_string(c.boxes[0].top);
        ASSERT_TRUE(RowWriteBack::supports(c.format, c.height)) << name;
        const FramePtr decoded = decodedPicture(c.format, c.width, c.height);
        FrameConverter toBgra, fromBgra;
        FramePtr before = makeFrame(), drawn = makeFrame(), untouched = makeFrame(), whole = makeFrame();
        ASSERT_TRUE(toBgra.convert(decoded.get(), before.get(), AV_PIX_FMT_BGRA, c.width, c.height)) << name;
        // A copy with the rows' padding too: with an odd width the scaler reads past the last
        // pixel, as it does on the hook's own picture.
        drawn->format = AV_PIX_FMT_BGRA;
        drawn->width = c.width;
        drawn->height = c.height;
        ASSERT_GE(av_frame_get_buffer(drawn.get(), 0), 0);
        ASSERT_EQ(drawn->linesize[0], before->linesize[0]);
        std::memcpy(drawn->data[0], before->data[0], size_t(before->linesize[0]) * size_t(c.height));
        for (const Box& box : c.boxes) paint(drawn.get(), box);
        ASSERT_TRUE(fromBgra.convert(before.get(), untouched.get(), c.format, c.width, c.height)) << name;
        ASSERT_TRUE(fromBgra.convert(drawn.get(), whole.get(), c.format, c.width, c.height)) << name;

        FramePool pool(c.format, c.width, c.height);
        FramePtr out = pool.get();
        ASSERT_TRUE(out) << name;
        RowWriteBack writeBack;
        std::vector<uint8_t> changed;
        ChangedRows changedRows;
        ASSERT_TRUE(changedRows.keep(before.get())) << name;
        ASSERT_TRUE(changedRows.find(drawn.get(), changed)) << name;
        // Every drawn row is found, and no other.
        int needless = 0;
        for (int y = 0; y < c.height; ++y) {
            bool inBox = false;
            for (const Box& box : c.boxes) inBox = inBox || (y >= box.top && y < box.bottom);
            if (inBox) {
                ASSERT_EQ(changed[size_t(y)], 1) << name << " row " << y;
            }
            needless += !inBox && changed[size_t(y)];
        }
        EXPECT_EQ(needless, 0) << name;
        ASSERT_TRUE(writeBack.write(drawn.get(), decoded.get(), changed, out.get())) << name;

        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(c.format);
        int farRows = 0, roundTripAltered = 0;
        for (int plane = 0; plane < av_pix_fmt_count_planes(c.format); ++plane) {
            const int shift = plane == 1 || plane == 2 ? desc->log2_chroma_h : 0;
            const int bytes = av_image_get_linesize(c.format, c.width, plane);
            for (int q = 0; q < AV_CEIL_RSHIFT(c.height, shift); ++q) {
                const std::string at = name + " plane " + std::to_string(plane) + " row " + std::to_string(q);
                const bool reached = !sameRow(whole.get(), untouched.get(), plane, q, bytes);
                if (reached) {
                    ASSERT_TRUE(sameRow(out.get(), whole.get(), plane, q, bytes)) << at;
                } else {
                    ASSERT_TRUE(sameRow(out.get(), whole.get(), plane, q, bytes) ||
                                sameRow(out.get(), decoded.get(), plane, q, bytes))
                        << at;
                }
                bool far = true;
                for (int y = std::max(0, (q << shift) - 32); y < std::min(c.height, ((q + 1) << shift) + 32); ++y)
                    far = far && !changed[size_t(y)];
                if (far) {
                    ASSERT_TRUE(sameRow(out.get(), decoded.get(), plane, q, bytes)) << at;
                    ++farRows;
                    roundTripAltered += !sameRow(untouched.get(), decoded.get(), plane, q, bytes);
                }
            }
        }
        if (farRows > 0) {
            EXPECT_GT(roundTripAltered, 0) << name << ": the fixture does not show the round trip";
        }
    }
}

TEST(RowWriteBack, OnlyPlanarYuvOfWholeChromaRowsIsWrittenBackByRows)
{
    for (AVPixelFormat f : {AV_PIX_FMT_NV12, AV_PIX_FMT_BGRA, AV_PIX_FMT_GRAY8, AV_PIX_FMT_YUV410P, AV_PIX_FMT_PAL8})
        EXPECT_FALSE(RowWriteBack::supports(f, 240)) << av_get_pix_fmt_name(f);
    EXPECT_FALSE(RowWriteBack::supports(AV_PIX_FMT_YUV420P, 241));
    EXPECT_TRUE(RowWriteBack::supports(AV_PIX_FMT_YUV422P, 241));
}
