// The picture hook: input size, times from the file start, and what it draws is encoded.
#include "engine/EncoderHarness.h"
#include "common/MediaFixtures.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace qvtest;

// The hook sees the 320x240 source before the scale filter halves it. A white square drawn at
// input x and y 40 to 119 therefore lands at 20 to 59 in the 160x120 output. Points 25, 40 and 55
// fall inside it; points (10,10), (100,80) and (65,30) fall outside.
TEST(EncoderHook, DrawingAppearsAtInputCoordinatesAfterScaling)
{
    const std::string blue = fixture("blue.mp4", {"-f", "lavfi", "-i", "color=c=0x0000FF:size=320x240:rate=25:duration=1",
                                                  "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    const std::string out = tempPath("hooked.mp4");
    int calls = 0;
    const EncodeResult r = encodeOnce({{blue, ""}}, out, " -b:v 800k -vf \"scale=160:120\"", true,
                                      [&](int task, qv::VideoFrame& f) {
                                          EXPECT_EQ(task, 0);
                                          EXPECT_EQ(f.width, 320);
                                          EXPECT_EQ(f.height, 240);
                                          for (int y = 40; y < 120; ++y)
                                              for (int x = 40; x < 120; ++x) {
                                                  // Four bytes per pixel and stride bytes per row.
                                                  // Bytes 0 to 2 become 255 and byte 3 is left as it
                                                  // was.
                                                  uint8_t* px = f.data + y * f.stride + x * 4;
                                                  px[0] = px[1] = px[2] = 255;
                                              }
                                          ++calls;
                                      });
    ASSERT_TRUE(r.finished) << r.error;
    // A one-second source at 25 fps gives one hook call per picture.
    EXPECT_EQ(calls, 25);
    auto decoder = testEngine().CreateDecoder();
    ASSERT_TRUE(decoder->LoadFile(out, {}));
    ASSERT_TRUE(decoder->Seek(qv::SeekAccurate, 500'000));
    qv::FrameBuffer frame;
    ASSERT_TRUE(decoder->CopyToBitmap(frame));
    ASSERT_EQ(frame.width, 160);
    auto pixel = [&](int x, int y) { return frame.pixels.data() + y * frame.stride + x * 4; };
    for (auto [x, y] : {std::pair{25, 25}, std::pair{40, 40}, std::pair{55, 55}}) {
        // White also has a high byte 0, so only bytes 1 and 2 tell it apart from the blue
        // background.
        EXPECT_GT(pixel(x, y)[1], 230) << x << "," << y;  // white: green high
        EXPECT_GT(pixel(x, y)[2], 230) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{10, 10}, std::pair{100, 80}, std::pair{65, 30}}) {
        EXPECT_GT(pixel(x, y)[0], 200) << x << "," << y;  // still blue
        EXPECT_LT(pixel(x, y)[1], 40) << x << "," << y;
    }
}

TEST(EncoderHook, TimesCountFromTheFileStartLikeTheProber)
{
    // MPEG-TS time stamps start late; the hook and the prober share the origin anyway.
    std::vector<int64_t> probed;
    auto decoder = testEngine().CreateDecoder();
    // Decoding with -1 until it fails records the time of every picture the file yields.
    ASSERT_TRUE(decoder->LoadFile(lateStartTs(), {}));
    while (decoder->Decode(-1)) probed.push_back(decoder->FramePTS());
    ASSERT_FALSE(probed.empty());

    std::mutex mutex;
    std::vector<int64_t> hooked;
    const EncodeResult r = encodeOnce({{lateStartTs(), ""}}, tempPath("hooked_ts.mp4"), " -b:v 300k", true,
                                      [&](int, qv::VideoFrame& f) {
                                          // The hook runs while the encoder works, so pushes are
                                          // locked. The vector is only read after encodeOnce has
                                          // returned.
                                          std::lock_guard lock(mutex);
                                          hooked.push_back(f.pts);
                                      });
    ASSERT_TRUE(r.finished) << r.error;
    // Comparing the whole vectors demands the same number of hook calls, the same times and the
    // same order as the decoder.
    EXPECT_EQ(hooked, probed);
}

TEST(EncoderHook, SwitchedOffTheHookIsNotCalled)
{
    int calls = 0;
    // A callback is given but the hook flag is false, which proves the flag alone switches the
    // calls off.
    const EncodeResult r = encodeOnce({{noAudioMp4(), ""}}, tempPath("unhooked.mp4"), " -b:v 300k", false,
                                      [&](int, qv::VideoFrame&) { ++calls; });
    ASSERT_TRUE(r.finished) << r.error;
    EXPECT_EQ(calls, 0);
}
