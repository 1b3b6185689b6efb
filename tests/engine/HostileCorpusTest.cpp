// The damaged media of tests/corpus (made by tools/make_corpus.sh) through the prober and the
// encoder: each file is read or refused with a message, never a crash, a hang or a runaway.
#include "engine/EncoderHarness.h"
#include "common/MediaFixtures.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace qvtest;

namespace {

// Builds the full path of every regular file in the corpus folder under QV_SOURCE_DIR, sorted by
// name. A missing folder gives an empty list, which would let the loops below pass without testing
// anything.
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
    // Fewer than eight files means the corpus was not built, and the other tests here would cover
    // too little.
    EXPECT_GE(corpusMedia().size(), 8) << "run tools/make_corpus.sh";
}

TEST(HostileCorpus, EveryDamagedFileIsProbedOrRefusedWithAReason)
{
    for (const QString& file : corpusMedia()) {
        SCOPED_TRACE(file.toStdString());
        auto decoder = testEngine().CreateDecoder();
        // A refused file is acceptable only if LastError carries a message saying why.
        if (!decoder->LoadFile(file.toStdString())) {
            EXPECT_FALSE(decoder->LastError().empty());
            continue;
        }
        // The results of these two calls are discarded: the calls are made so that the text and
        // records are built from damaged headers.
        decoder->FileInfoText();
        decoder->StreamRecords();
        qv::FrameBuffer picture;
        // Decoding stops after 60 pictures or at the first failed Decode, whichever comes first,
        // so a file that never ends cannot hang the loop.
        for (int i = 0; i < 60 && decoder->Decode(); ++i) decoder->CopyToBitmap(picture);
        // The seek's result is not checked; the only requirement is that it returns on damaged
        // input.
        decoder->Seek(qv::SeekAccurate, 1'000'000);
        decoder->CloseFile();
    }
}

TEST(HostileCorpus, EveryDamagedFileIsEncodedOrFailsWithAMessage)
{
    int index = 0;
    for (const QString& file : corpusMedia()) {
        SCOPED_TRACE(file.toStdString());
        // Each file gets its own numbered output name, so no run writes over another run's result.
        const std::string out = tempPath(QString("corpus_%1.mp4").arg(index++));
        // The output is limited to 3 s. The hook writes one byte into each picture that has data,
        // so the hook path also runs on damaged input.
        const EncodeResult r = encodeOnce({{file.toStdString(), ""}}, out, "-t 3 -b:v 200k", true,
                                          [](int, qv::VideoFrame& frame) {
                                              if (frame.data) frame.data[0] = 0xff;
                                          });
        // Finishing is allowed but not required; the test fails only when a task stops without an
        // error message.
        if (!r.finished) {
            EXPECT_FALSE(r.error.empty());
        }
    }
}

TEST(HostileCorpus, ALengthTheFileCannotHoldIsNotBelieved)
{
    const std::string file = qEnvironmentVariable("QV_SOURCE_DIR").toStdString() + "/tests/corpus/media/long_declared.avi";
    auto decoder = testEngine().CreateDecoder();
    ASSERT_TRUE(decoder->LoadFile(file));
    // StreamRecords().Duration is in microseconds, so it is divided by 1e6 and must come out at 2
    // s, give or take 0.2 s.
    EXPECT_NEAR(double(decoder->StreamRecords().Duration) / 1e6, 2.0, 0.2) << "the headers claim 5,000,000 s";

    // The encoder's progress runs against the length held, so that it moves.
    EncoderRun run;
    const int task = run.encoder->AddTask(file, qv::TInputOptions{file, ""});
    ASSERT_GE(task, 0) << run.encoder->LastError();
    const std::string out = tempPath("long_declared.mp4");
    ASSERT_GE(run.encoder->SetOutput(task, out, qv::TOutputOptions{out, "-b:v 200k"}), 0) << run.encoder->LastError();
    ASSERT_TRUE(run.encoder->StartTask(1));
    ASSERT_TRUE(run.waitForEnd());
    ASSERT_TRUE(run.terminations().at(0).Finished) << run.terminations().at(0).ExceptionMsg;
    // Every progress report's total must stay within 2,200,000 µs, which is the 2 s held plus the
    // same 10% tolerance. A total built from the declared length would be millions of seconds, and
    // progress against it would appear to stand still.
    for (const auto& p : run.progress()) EXPECT_LE(p.TotalDuration, 2'200'000);
}
