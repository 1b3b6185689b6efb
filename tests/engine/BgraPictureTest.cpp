// Decoded pictures of odd sizes copied to BGRA: the scaler's vector stores stay inside the
// buffer, and every pixel up to the last row's last column is the picture's.
#include "engine/BgraPicture.h"
#include "engine/EngineApi.h"
#include "common/MediaFixtures.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <QString>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Size {
    int width;
    int height;
};

// Widths the scaler overran by 16, 24 and 8 bytes, the odd size users met, and edge cases.
const Size kSizes[] = {{332, 188}, {330, 186}, {334, 188}, {333, 187}, {1, 1},    {2, 2},
                       {3, 5},     {17, 9},    {101, 3},   {250, 141}, {1366, 7}, {720, 576}};

constexpr uint8_t kCanary = 0xA5;
constexpr size_t kCanaryBytes = 512;

// A mid-grey 4:2:0 picture (Y 126, no colour) as decoders hand them over.
AVFrame* greyPicture(Size size)
{
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = size.width;
    f->height = size.height;
    if (av_frame_get_buffer(f, 0) < 0) {
        av_frame_free(&f);
        return nullptr;
    }
    std::memset(f->data[0], 126, size_t(f->linesize[0]) * size_t(size.height));
    std::memset(f->data[1], 128, size_t(f->linesize[1]) * size_t((size.height + 1) / 2));
    std::memset(f->data[2], 128, size_t(f->linesize[2]) * size_t((size.height + 1) / 2));
    return f;
}

void expectGreyCorners(const uint8_t* pixels, int stride, Size size, int grey, int tolerance)
{
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{size.width - 1, size.height - 1}}) {
        const uint8_t* px = pixels + size_t(y) * size_t(stride) + size_t(x) * 4;
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[c], grey, tolerance) << x << "," << y << " channel " << c;
        EXPECT_EQ(px[3], 255);
    }
}

TEST(BgraPicture, ScalerStoresStayInsideTheLayout)
{
    for (const Size size : kSizes) {
        SCOPED_TRACE(QString("%1x%2").arg(size.width).arg(size.height).toStdString());
        AVFrame* picture = greyPicture(size);
        ASSERT_NE(picture, nullptr);
        const qv::engine::BgraLayout layout = qv::engine::bgraLayout(size.width, size.height);
        ASSERT_GE(layout.stride, size.width * 4);
        std::vector<uint8_t> memory(layout.bytes + kCanaryBytes, kCanary);
        SwsContext* scaler = nullptr;
        EXPECT_TRUE(qv::engine::scaleToBgra(scaler, picture, memory.data(), layout.stride));
        sws_freeContext(scaler);
        av_frame_free(&picture);
        size_t touched = 0;
        for (size_t i = layout.bytes; i < memory.size(); ++i) touched += memory[i] != kCanary;
        EXPECT_EQ(touched, 0u) << "bytes written after the layout's end";
        // Y 126 in limited range is about 127 in full range.
        expectGreyCorners(memory.data(), layout.stride, size, 127, 3);
    }
}

// Each file is opened and copied twice into the same buffer, as the file list and the
// effects window do.
TEST(BgraPicture, DecoderCopiesOddSizedFilesWhole)
{
    qv::IEngine* engine = qvengine_instance();
    engine->LoadLibraries({});
    for (const Size size : kSizes) {
        if (size.width < 2 || size.height < 2) continue;  // below what MPEG-4 encodes
        const QString name = QString("flat_%1x%2.avi").arg(size.width).arg(size.height);
        SCOPED_TRACE(name.toStdString());
        const std::string file = qvtest::fixture(
            name, {"-f", "lavfi", "-i",
                   QString("testsrc=size=%1x%2:rate=5:duration=0.4,format=yuv420p,lutyuv=y=126:u=128:v=128")
                       .arg(size.width)
                       .arg(size.height),
                   "-c:v", "mpeg4", "-q:v", "2"});
        ASSERT_FALSE(file.empty());
        qv::FrameBuffer frame;
        for (int round = 0; round < 2; ++round) {
            auto decoder = engine->CreateDecoder();
            ASSERT_TRUE(decoder->LoadFile(file, {}));
            ASSERT_TRUE(decoder->Decode(-1));
            ASSERT_TRUE(decoder->CopyToBitmap(frame));
            EXPECT_EQ(frame.width, size.width);
            EXPECT_EQ(frame.height, size.height);
            EXPECT_GE(frame.pixels.size(), qv::engine::bgraLayout(size.width, size.height).bytes);
            expectGreyCorners(frame.pixels.data(), frame.stride, size, 127, 8);
        }
    }
}

}  // namespace
