#include "engine/FrameConverter.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/imgutils.h>
}

#include <cstring>

using qv::engine::FramePool;
using qv::engine::FramePtr;

namespace {

// A picture of the same format and size the library lays out itself, filled with a pattern.
FramePtr patterned(AVPixelFormat format, int width, int height)
{
    FramePtr frame = qv::engine::makeFrame();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    for (int plane = 0; plane < 4 && frame->buf[plane]; ++plane)
        for (size_t i = 0; i < frame->buf[plane]->size; ++i)
            frame->buf[plane]->data[i] = uint8_t(i * 7 + plane);
    return frame;
}

}  // namespace

// Odd sizes and the formats the encoders take: every plane holds a whole picture (a copy of
// one fills it without running over, which the address checker would catch) and the planes do
// not overlap.
TEST(FramePool, PicturesHoldEveryPlaneOfTheirFormat)
{
    struct Case { AVPixelFormat format; int width, height; };
    const Case cases[] = {{AV_PIX_FMT_YUV420P, 321, 241}, {AV_PIX_FMT_YUV420P, 1920, 1080},
                          {AV_PIX_FMT_YUV422P, 33, 7}, {AV_PIX_FMT_NV12, 65, 31},
                          {AV_PIX_FMT_BGRA, 17, 3}};
    for (const Case& c : cases) {
        FramePool pool(c.format, c.width, c.height);
        FramePtr frame = pool.get();
        ASSERT_TRUE(frame) << av_get_pix_fmt_name(c.format);
        EXPECT_TRUE(av_frame_is_writable(frame.get()));
        const FramePtr source = patterned(c.format, c.width, c.height);
        ASSERT_GE(av_frame_copy(frame.get(), source.get()), 0);
        const int planes = av_pix_fmt_count_planes(c.format);
        for (int p = 0; p < planes; ++p) {
            const int rows = p == 0 || planes == 1 ? c.height
                             : c.format == AV_PIX_FMT_YUV422P ? c.height
                                                              : (c.height + 1) / 2;
            const int bytes = av_image_get_linesize(c.format, c.width, p);
            for (int y = 0; y < rows; ++y)
                ASSERT_EQ(std::memcmp(frame->data[p] + y * frame->linesize[p],
                                      source->data[p] + y * source->linesize[p], size_t(bytes)),
                          0)
                    << av_get_pix_fmt_name(c.format) << " plane " << p << " row " << y;
        }
    }
}

TEST(FramePool, MemoryComesBackOnceTheLastHolderLetsGo)
{
    FramePool pool(AV_PIX_FMT_YUV420P, 640, 360);
    FramePtr first = pool.get();
    ASSERT_TRUE(first);
    const uint8_t* memory = first->data[0];
    FramePtr held = qv::engine::makeFrame();
    ASSERT_GE(av_frame_ref(held.get(), first.get()), 0);  // an encoder keeping the picture
    first.reset();
    FramePtr second = pool.get();
    EXPECT_NE(second->data[0], memory);  // still held: other memory
    held.reset();
    second.reset();
    FramePtr third = pool.get();
    FramePtr fourth = pool.get();
    EXPECT_TRUE(third->data[0] == memory || fourth->data[0] == memory);
}

TEST(FramePool, UnusableSizeGivesNoPicture)
{
    EXPECT_FALSE(FramePool(AV_PIX_FMT_YUV420P, 0, 10).get());
    EXPECT_FALSE(FramePool(AV_PIX_FMT_NONE, 10, 10).get());
}
