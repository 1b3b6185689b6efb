// A source with damaged packets in the middle converts, and says how many packets it lost.
#include "common/DamagedMedia.h"
#include "engine/EncoderHarness.h"
#include "common/MediaFixtures.h"

#include <gtest/gtest.h>

namespace {

// A clean two-second MPEG-4 AVI with a key frame every ten pictures, converted as it is and as
// copies with one and six packets damaged; the reported count must match exactly, and the log line
// appears only when packets were lost.
TEST(DamagedInput, SkippedPacketsAreCountedAndLogged)
{
    const std::string clean = qvtest::fixture(
        "clean.avi", {"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=2", "-c:v", "mpeg4", "-g", "10"});
    ASSERT_FALSE(clean.empty());
    for (const int count : {0, 1, 6}) {
        SCOPED_TRACE(count);
        std::string source = clean;
        if (count) {
            source = qvtest::tempPath(QStringLiteral("damaged_%1.avi").arg(count));
            ASSERT_TRUE(qvtest::writeDamagedAviCopy(QString::fromStdString(clean), QString::fromStdString(source), count));
        }
        qvtest::LogLines log;
        const qvtest::EncodeResult r =
            qvtest::encodeOnce({{source, ""}}, qvtest::tempPath(QStringLiteral("from_damaged_%1.mp4").arg(count)),
                               "-c:v mpeg4");
        ASSERT_TRUE(r.finished) << r.error;
        EXPECT_EQ(r.damagedPackets, count);
        // The expected line is built from the reported count, so for a count of 6 it ends in
        // "skipped: 6 packets".
        const std::string line = source + ": damaged data skipped: " + std::to_string(r.damagedPackets) + " packets";
        EXPECT_EQ(log.contains(line), count > 0) << line;
    }
}

}  // namespace
