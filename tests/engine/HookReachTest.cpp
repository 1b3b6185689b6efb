// The hook pipeline with a declared reach: only the rows the hook may change are converted for
// it, yet every picture comes out byte for byte as the pipeline gives it when it converts the
// whole picture; a picture whose reach is empty goes on as decoded without the hook.
#include "engine/HookPipeline.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace qv::engine;

namespace {

// A decoded picture with texture in every plane, different for every picture number; the rows'
// padding too, as the converters read a little past the last pixel of odd widths.
FramePtr decodedPicture(AVPixelFormat format, int width, int height, int number)
{
    FramePtr frame = makeFrame();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    for (int plane = 0; plane < av_pix_fmt_count_planes(format); ++plane) {
        const int shift = plane == 1 || plane == 2 ? desc->log2_chroma_h : 0;
        const int bytes = frame->linesize[plane];
        const bool wide = desc->comp[0].depth > 8;
        for (int y = 0; y < AV_CEIL_RSHIFT(height, shift); ++y)
            for (int x = 0; x < bytes; ++x) {
                uint8_t v = uint8_t(40 + (x * 13 + y * 29 + plane * 71 + (x * y) % 17 + number * 5) % 170);
                if (wide && x % 2) v &= 0x03;  // 10-bit samples stay within range
                frame->data[plane][y * frame->linesize[plane] + x] = v;
            }
    }
    frame->pts = number;
    return frame;
}

struct Box {
    int top, bottom, left, right;
};

// What the hook draws on picture number n: pixels that depend on what was there, so that a
// row read unconverted would show.
void drawBoxes(qv::VideoFrame& frame, const std::vector<Box>& boxes)
{
    for (const Box& box : boxes)
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x) {
                uint8_t* px = frame.data + ptrdiff_t(y) * frame.stride + x * 4;
                px[0] = uint8_t(255 - px[1]);
                px[1] = uint8_t(px[2] / 2 + x);
                px[2] = uint8_t(px[0] ^ 0x5A);
            }
}

// Every picture through a pipeline; the boxes of picture n drawn by the hook, the reach (when
// given) the boxes' rows.
std::vector<FramePtr> run(AVPixelFormat format, int width, int height, const std::vector<std::vector<Box>>& pictures,
                          bool declareReach, int& hookCalls)
{
    hookCalls = 0;
    HookReachQuery reach;
    if (declareReach)
        reach = [&](int64_t timeUs, int w, int h) {
            EXPECT_EQ(w, width);
            EXPECT_EQ(h, height);
            std::vector<qv::RowBand> bands;
            for (const Box& box : pictures[size_t(timeUs / 40000)]) bands.push_back({box.top, box.bottom});
            return qv::HookReach::rows(bands);
        };
    HookPipeline pipeline(
        [&](qv::VideoFrame& frame) {
            ++hookCalls;
            drawBoxes(frame, pictures[size_t(frame.pts / 40000)]);
        },
        format, width, height, AVRational{1, 25}, reach);
    std::vector<FramePtr> out;
    for (size_t n = 0; n < pictures.size(); ++n) {
        const FramePtr in = decodedPicture(format, width, height, int(n));
        pipeline.push(in.get());
        FramePtr done = pipeline.pop(true);
        EXPECT_TRUE(done);
        if (!done) break;
        out.push_back(std::move(done));
    }
    EXPECT_FALSE(pipeline.failed());
    return out;
}

bool samePicture(const AVFrame* a, const AVFrame* b, std::string& where)
{
    const auto format = AVPixelFormat(a->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    for (int plane = 0; plane < av_pix_fmt_count_planes(format); ++plane) {
        const int shift = plane == 1 || plane == 2 ? desc->log2_chroma_h : 0;
        const int bytes = av_image_get_linesize(format, a->width, plane);
        for (int q = 0; q < AV_CEIL_RSHIFT(a->height, shift); ++q)
            if (std::memcmp(a->data[plane] + q * a->linesize[plane], b->data[plane] + q * b->linesize[plane],
                            size_t(bytes)) != 0) {
                where = "plane " + std::to_string(plane) + " row " + std::to_string(q);
                for (int x = 0; x < bytes; ++x)
                    if (a->data[plane][q * a->linesize[plane] + x] != b->data[plane][q * b->linesize[plane] + x])
                        where += " x" + std::to_string(x);
                return false;
            }
    }
    return true;
}

}  // namespace

TEST(HookReach, PicturesComeOutAsWithTheWholeConversion)
{
    struct Case {
        AVPixelFormat format;
        int width, height;
        std::vector<std::vector<Box>> pictures;  // the boxes drawn on each picture in turn
    };
    const std::vector<Box> caption{{950, 1010, 38, 700}};
    const std::vector<Box> logoAndCaption{{43, 158, 1612, 1804}, {951, 1009, 38, 700}};
    const std::vector<Case> cases = {
        {AV_PIX_FMT_YUV420P, 1920, 1080, {caption, logoAndCaption, {}, caption}},
        {AV_PIX_FMT_YUV420P, 321, 242, {{{0, 1, 0, 321}}, {{241, 242, 5, 9}}, {{0, 242, 3, 4}}}},  // edges, all
        {AV_PIX_FMT_YUV420P, 322, 180, {{{27, 31, 7, 8}, {131, 133, 300, 321}}, {{101, 102, 7, 8}, {103, 140, 0, 3}}}},
        {AV_PIX_FMT_YUV420P, 320, 240, {{{17, 18, 0, 320}}, {{60, 150, 10, 20}}, {{0, 200, 5, 6}}}},  // most rows
        {AV_PIX_FMT_YUV422P, 322, 180, {{{77, 91, 10, 200}}, {{3, 4, 0, 1}}}},
        {AV_PIX_FMT_YUV444P, 322, 180, {{{77, 91, 10, 200}}, {{179, 180, 0, 322}}}},
        {AV_PIX_FMT_YUVJ420P, 320, 180, {{{60, 61, 0, 320}}}},
        {AV_PIX_FMT_YUVA420P, 322, 180, {{{77, 91, 10, 200}}}},
        {AV_PIX_FMT_YUV420P10LE, 322, 180, {{{77, 91, 10, 200}}, {{31, 33, 100, 101}}}},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(av_get_pix_fmt_name(c.format)) + " " + std::to_string(c.width) + "x" +
                                 std::to_string(c.height);
        int wholeCalls = 0, reachCalls = 0;
        const std::vector<FramePtr> whole = run(c.format, c.width, c.height, c.pictures, false, wholeCalls);
        const std::vector<FramePtr> reached = run(c.format, c.width, c.height, c.pictures, true, reachCalls);
        ASSERT_EQ(whole.size(), c.pictures.size()) << name;
        ASSERT_EQ(reached.size(), c.pictures.size()) << name;
        int empty = 0;
        for (size_t n = 0; n < c.pictures.size(); ++n) {
            std::string where;
            EXPECT_TRUE(samePicture(reached[n].get(), whole[n].get(), where))
                << name << " picture " << n << " differs at " << where;
            empty += c.pictures[n].empty();
        }
        EXPECT_EQ(wholeCalls, int(c.pictures.size())) << name;
        EXPECT_EQ(reachCalls, int(c.pictures.size()) - empty) << name;
    }
}

TEST(HookReach, AnEmptyReachHandsOnTheDecodedPictureWithoutTheHook)
{
    int calls = 0;
    HookPipeline pipeline([&](qv::VideoFrame&) { ++calls; }, AV_PIX_FMT_YUV420P, 320, 240, AVRational{1, 25},
                          [](int64_t, int, int) { return qv::HookReach::rows({{-40, -1}, {240, 300}}); });
    const FramePtr in = decodedPicture(AV_PIX_FMT_YUV420P, 320, 240, 3);
    pipeline.push(in.get());
    const FramePtr out = pipeline.pop(true);
    ASSERT_TRUE(out);
    EXPECT_EQ(calls, 0);
    // The same memory, not a copy.
    EXPECT_EQ(out->data[0], in->data[0]);
    EXPECT_EQ(out->pts, in->pts);
}

TEST(HookReach, RowsOutOfReachAreNotConverted)
{
    // A hook that declares one band sees the decoded picture there, converted; rows far from it
    // are left as the pipeline's picture held them (the first picture: zero).
    std::vector<uint8_t> farRow, nearRow;
    HookPipeline pipeline(
        [&](qv::VideoFrame& frame) {
            farRow.assign(frame.data + 200 * frame.stride, frame.data + 200 * frame.stride + frame.width * 4);
            nearRow.assign(frame.data + 100 * frame.stride, frame.data + 100 * frame.stride + frame.width * 4);
        },
        AV_PIX_FMT_YUV420P, 320, 240, AVRational{1, 25},
        [](int64_t, int, int) { return qv::HookReach::rows({{96, 104}}); });
    const FramePtr in = decodedPicture(AV_PIX_FMT_YUV420P, 320, 240, 0);
    pipeline.push(in.get());
    ASSERT_TRUE(pipeline.pop(true));
    ASSERT_EQ(farRow.size(), 320u * 4);
    EXPECT_EQ(std::count(farRow.begin(), farRow.end(), 0), 320 * 4);
    EXPECT_LT(std::count(nearRow.begin(), nearRow.end(), 0), 320);
}
