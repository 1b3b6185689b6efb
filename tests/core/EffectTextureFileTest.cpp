/*
 * Checks the staged old-film texture in two ways. First it runs ffprobe and ffmpeg on the file to
 * check its size, frame count, brightness, grain and dirt. Then it feeds the file through the
 * engine's own decoder into VideoEffects for many calls in a row. Both tests locate the file
 * through stagedTexture, which reads the QV_STAGE_DIR environment variable.
 */
#include "common/MediaFixtures.h"
#include "core/Effects.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qv {
namespace {

QString stagedTexture()
{
    return QDir(qEnvironmentVariable("QV_STAGE_DIR")).filePath(QStringLiteral("Data/OldFilm.Dat"));
}

TEST(EffectTextureFile, StagedTextureIsAShortFilmGrainVideo)
{
    const QString path = stagedTexture();
    ASSERT_TRUE(QFileInfo::exists(path)) << qPrintable(path) << " (made by the qvoldfilm target)";
    // With -count_frames, ffprobe decodes the stream to count its frames, and csv=p=0 prints just
    // "width,height,frames" on one line.
    const QByteArray info = qvtest::runProgram("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                            "-show_entries", "stream=width,height,nb_read_frames",
                                            "-of", "csv=p=0", path});
    const QList<QByteArray> fields = info.trimmed().split(',');
    ASSERT_EQ(fields.size(), 3) << info.toStdString();
    EXPECT_EQ(fields[0].toInt(), 480);
    EXPECT_EQ(fields[1].toInt(), 360);
    const int frames = fields[2].toInt();
    EXPECT_GE(frames, 24);
    EXPECT_LE(frames, 75);

    // Light frames (the multiply darkens only a little), grain in every one, dirt in some.
    const QByteArray grey = qvtest::runProgram("ffmpeg", {"-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    const int size = 480 * 360;
    // Gray raw video has one byte per pixel, so each frame takes 172800 bytes and the whole output
    // must be that times the frame count.
    ASSERT_EQ(grey.size(), qsizetype(size) * frames);
    int framesWithDirt = 0;
    for (int f = 0; f < frames; ++f) {
        const auto* p = reinterpret_cast<const uint8_t*>(grey.constData()) + qsizetype(f) * size;
        const double mean = std::accumulate(p, p + size, 0.0) / size;
        double var = 0;
        for (int i = 0; i < size; ++i) var += (p[i] - mean) * (p[i] - mean);
        const double deviation = std::sqrt(var / size);
        EXPECT_GT(mean, 180) << f;
        EXPECT_LT(mean, 250) << f;
        EXPECT_GT(deviation, 2) << f;
        // A frame counts as dirty when its darkest pixel lies more than 80 below its mean, e.g.
        // below 140 for a mean of 220.
        framesWithDirt += *std::min_element(p, p + size) < mean - 80;
    }
    EXPECT_GT(framesWithDirt, frames / 4);
}

TEST(EffectTextureFile, EngineDecoderReadsItInALoop)
{
    IEngine* engine = qvengine_instance();
    ASSERT_NE(engine, nullptr);
    engine->LoadLibraries({});
    auto decoder = engine->CreateDecoder();
    // The test is skipped rather than failed when the engine offers no decoder.
    if (!decoder) GTEST_SKIP() << "the engine has no decoder";
    VideoEffects effects(1);
    ASSERT_TRUE(effects.openTexture(std::move(decoder), stagedTexture().toStdString()));
    effects.settings.OldFilm = 1;
    effects.rebuildScratchLines(1, 64);
    // 30 calls at two frames each run past the end of the texture and back to its start.
    for (int call = 0; call < 30; ++call) {
        QImage white(64, 48, QImage::Format_RGB32);
        white.fill(Qt::white);
        effects.ApplyEffects(white, true);
        ASSERT_TRUE(effects.textureOpen());
        int darkened = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) darkened += qGreen(white.pixel(x, y)) < 250;
        EXPECT_GT(darkened, 64 * 48 / 2) << "call " << call;  // the texture was blended in
    }
}

}  // namespace
}  // namespace qv
