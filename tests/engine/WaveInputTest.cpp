// The wave input adapter as the silent-track encoder uses it.
#include "engine/EncoderHarness.h"
#include "common/MediaFixtures.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

using namespace qvtest;

namespace {

// Collects the info of every read the callback receives; the mutex guards the list between the
// callback and the test's checks.
struct Recorder {
    std::mutex mutex;
    std::vector<qv::TWaveReadInfo> reads;
};

// Fills every buffer with 16-bit samples of value 1, as the silent track does.
qv::TWaveReadEvent serveOnes(Recorder& recorder, int64_t lastPacket)
{
    // The recorder is captured by reference, so it must outlive every call the adapter makes.
    return [&recorder, lastPacket](uint8_t* buffer, const qv::TWaveReadInfo& info) {
        std::lock_guard lock(recorder.mutex);
        recorder.reads.push_back(info);
        // Packet counts start at 1, so a lastPacket of 20 serves 20 buffers and the 21st call
        // returns -1.
        if (info.PacketCount > lastPacket) return -1;
        // Each byte pair is a little-endian sample of value 1; an odd last byte is left as it is.
        for (int i = 0; i + 1 < info.BufferSize; i += 2) {
            buffer[i] = 1;
            buffer[i + 1] = 0;
        }
        return info.BufferSize;
    };
}

}  // namespace

TEST(WaveInput, SilentTrackOfTheRequestedLength)
{
    Recorder recorder;
    // 550000 packets is far more than 2.5 seconds needs, so the -t option ends the encode rather
    // than the callback.
    auto adapter = testEngine().CreateWaveInputAdapter(serveOnes(recorder, 550000));
    const std::string id = std::to_string(adapter->Identity());
    const std::string out = tempPath("silence.wav");
    const EncodeResult r = encodeOnce({{id, "-f waveinput -ar 44100 -ac 2 -sample_fmt s16"}}, out, "-t 2.5");
    ASSERT_TRUE(r.finished) << r.error;
    const QJsonObject p = probe(out);
    const QJsonObject a = streamOf(p, "audio");
    EXPECT_EQ(a["codec_name"], "pcm_s16le");
    EXPECT_EQ(a["sample_rate"], "44100");
    EXPECT_EQ(a["channels"].toInt(), 2);
    EXPECT_NEAR(p["format"].toObject()["duration"].toString().toDouble(), 2.5, 0.001);

    QFile f(QString::fromStdString(out));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_GT(bytes.size(), 10000);
    int16_t sample = 0;
    // Reads a sample 4000 bytes before the end, well past the header, where the served ones must
    // have landed.
    std::memcpy(&sample, bytes.constData() + bytes.size() - 4000, 2);
    EXPECT_EQ(sample, 1);

    std::lock_guard lock(recorder.mutex);
    ASSERT_GT(recorder.reads.size(), 2u);
    int64_t delivered = 0;
    for (size_t i = 0; i < recorder.reads.size(); ++i) {
        const qv::TWaveReadInfo& info = recorder.reads[i];
        EXPECT_EQ(info.PacketCount, int64_t(i) + 1);
        EXPECT_EQ(info.SampleRate, 44100);
        EXPECT_EQ(info.Channels, 2);
        EXPECT_EQ(info.BitsPerSample, 16);
        EXPECT_EQ(info.BytesDelivered, delivered);
        // Microseconds from bytes: 4 bytes per stereo s16 frame, so 17640 bytes delivered is 4410
        // frames, which is 100000 µs.
        EXPECT_EQ(info.PacketPTS, delivered / 4 * 1'000'000 / 44100);
        delivered += info.BufferSize;
    }
}

TEST(WaveInput, MinusOneEndsTheInput)
{
    Recorder recorder;
    auto adapter = testEngine().CreateWaveInputAdapter(serveOnes(recorder, 20));
    const std::string out = tempPath("short_silence.wav");
    const EncodeResult r = encodeOnce({{std::to_string(adapter->Identity()), "-f waveinput -ar 8000 -ac 1 -sample_fmt s16"}},
                                      out, "");
    ASSERT_TRUE(r.finished) << r.error;
    int64_t bytes = 0;
    {
        std::lock_guard lock(recorder.mutex);
        // The last read is the one answered with -1, so its BytesDelivered is the total of every
        // served buffer.
        bytes = recorder.reads.back().BytesDelivered;
    }
    // Mono s16 is 2 bytes a sample, so 32000 bytes at 8000 Hz is 2.0 seconds.
    EXPECT_NEAR(probe(out)["format"].toObject()["duration"].toString().toDouble(), bytes / 2 / 8000.0, 0.001);
}

TEST(WaveInput, UnknownIdentityOrFormatIsRefused)
{
    EncoderRun run;
    // An identity no adapter holds is refused, and the error names it.
    EXPECT_LT(run.encoder->AddTask("123456789", qv::TInputOptions{"123456789", "-f waveinput -ar 44100 -ac 2"}), 0);
    EXPECT_NE(run.encoder->LastError().find("123456789"), std::string::npos);
    auto adapter = testEngine().CreateWaveInputAdapter(nullptr);
    const std::string id = std::to_string(adapter->Identity());
    EXPECT_LT(run.encoder->AddTask(id, qv::TInputOptions{id, "-f waveinput -sample_fmt flt"}), 0);
    EXPECT_NE(run.encoder->LastError().find("flt"), std::string::npos);
    // Each new adapter gets an identity of its own.
    EXPECT_NE(testEngine().CreateWaveInputAdapter(nullptr)->Identity(), adapter->Identity());
}
