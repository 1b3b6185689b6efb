// The frame converter gives the same bytes as one scaler on one thread, whatever the picture's
// width: slice threads may split the picture, never change it.
#include "engine/FrameConverter.h"

#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>
#include <string>

using namespace qv::engine;

TEST(FrameConverter, ThreadsGiveTheBytesOfOneThread)
{
    struct Case {
        AVPixelFormat from, to;
        int width, height;
    };
    // Widths that are not whole 16-pixel blocks came out differently from run to run on the
    // first row of a slice.
    const Case cases[] = {
        {AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA, 322, 180}, {AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA, 1366, 242},
        {AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA, 321, 480}, {AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA, 640, 360},
        {AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV420P, 322, 180},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        FramePtr in = makeFrame();
        in->format = c.from;
        in->width = c.width;
        in->height = c.height;
        ASSERT_GE(av_frame_get_buffer(in.get(), 0), 0);
        for (int i = 0; i < 4 && in->buf[i]; ++i)
            for (size_t b = 0; b < in->buf[i]->size; ++b) in->buf[i]->data[b] = uint8_t(40 + (b * 7 + i) % 170);
        FramePtr one = makeFrame();
        one->format = c.to;
        one->width = c.width;
        one->height = c.height;
        ASSERT_GE(av_frame_get_buffer(one.get(), 0), 0);
        const ScalerPtr single = makeScaler(c.width, c.height, c.from, c.width, c.height, c.to, 1);
        ASSERT_GE(sws_scale_frame(single.get(), one.get(), in.get()), 0) << name;
        const int planes = c.to == AV_PIX_FMT_BGRA ? 1 : 3;
        for (int run = 0; run < 20; ++run) {
            FrameConverter converter;
            FramePtr out = makeFrame();
            ASSERT_TRUE(converter.convert(in.get(), out.get(), c.to, c.width, c.height)) << name;
            for (int plane = 0; plane < planes; ++plane) {
                const int rows = plane ? (c.height + 1) / 2 : c.height;
                const int bytes = c.to == AV_PIX_FMT_BGRA ? c.width * 4 : plane ? (c.width + 1) / 2 : c.width;
                for (int y = 0; y < rows; ++y)
                    ASSERT_EQ(std::memcmp(out->data[plane] + y * out->linesize[plane],
                                          one->data[plane] + y * one->linesize[plane], size_t(bytes)),
                              0)
                        << name << " run " << run << " plane " << plane << " row " << y;
            }
        }
    }
}
