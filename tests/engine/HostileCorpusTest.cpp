// The damaged media of tests/corpus (made by tools/make_corpus.sh) through the prober and the
// encoder: each file is read or refused with a message, never a crash, a hang or a runaway.
#include "engine/EncoderHarness.h"
#include "engine/MediaFixtures.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace qvtest;

namespace {

QStringList corpusMedia()
{
    const QDir dir(qEnvironmentVariable("QV_SOURCE_DIR") + "/tests/corpus/media");
    QStringList files;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) files << dir.filePath(name);
    return files;
}

}  // namespace

TEST(HostileCorpus, TheCorpusIsThere)
{
    EXPECT_GE(corpusMedia().size(), 8) << "run tools/make_corpus.sh";
}

TEST(HostileCorpus, EveryDamagedFileIsProbedOrRefusedWithAReason)
{
    for (const QString& file : corpusMedia()) {
        SCOPED_TRACE(file.toStdString());
        auto decoder = testEngine().CreateDecoder();
        if (!decoder->LoadFile(file.toStdString())) {
            EXPECT_FALSE(decoder->LastError().empty());
            continue;
        }
        decoder->FileInfoText();
        decoder->StreamRecords();
        qv::FrameBuffer picture;
        for (int i = 0; i < 60 && decoder->Decode(); ++i) decoder->CopyToBitmap(picture);
        decoder->Seek(qv::SeekAccurate, 1'000'000);
        decoder->CloseFile();
    }
}

TEST(HostileCorpus, EveryDamagedFileIsEncodedOrFailsWithAMessage)
{
    int index = 0;
    for (const QString& file : corpusMedia()) {
        SCOPED_TRACE(file.toStdString());
        const std::string out = tempPath(QString("corpus_%1.mp4").arg(index++));
        const EncodeResult r = encodeOnce({{file.toStdString(), ""}}, out, "-t 3 -b:v 200k", true,
                                          [](int, qv::VideoFrame& frame) {
                                              if (frame.data) frame.data[0] = 0xff;
                                          });
        if (!r.finished) EXPECT_FALSE(r.error.empty());
    }
}
