// Probes on the probe pool: results as signals, time limits counted from a probe's start,
// stuck probes given up without holding anything.
#include "core/FileListProbe.h"

#include "common/FileListTestFakes.h"
#include "common/WaitUntil.h"
#include "core/MediaProblem.h"

#include <gtest/gtest.h>
#include <map>
#include <tuple>
#include <vector>

namespace qv {
namespace {

using test::FakeLibrary;
using test::FakeMedia;

// Tests ProbeRunner against a FakeLibrary that the fixture shares with every test and that starts
// with one readable file, /v/ok.mp4. addStuck adds media that hangs at the library's gate until
// gate.release(), so a test can fill pool places and count held probes through gate.waiting.
// collect stores every probed signal under its ticket and keeps duplicates, so the checks of one
// report per ticket also catch a second, late report. The destructor opens the gate and waits for
// alive to reach zero, so no fake media is still running when a test ends.
class ProbeRunnerTest : public ::testing::Test {
protected:
    ProbeRunnerTest() : library(std::make_shared<FakeLibrary>())
    {
        library->add("/v/ok.mp4");
    }
    ~ProbeRunnerTest() override
    {
        // The gate is released first because a test may end with probes still held there, and
        // alive can only reach zero once they can finish.
        library->gate.release();
        EXPECT_TRUE(test::waitUntil([&] { return library->alive == 0; }));
    }

    QString addStuck(int i)
    {
        const QString name = QStringLiteral("/v/stuck%1.mp4").arg(i);
        FakeMedia m = test::plainMedia(name.toStdString());
        m.hangs = true;
        library->add(name, m);
        return name;
    }
    void collect(ProbeRunner& runner)
    {
        // With the runner as context, the connection goes when the runner does; a vector per
        // ticket keeps every delivery, so a size of 2 shows a ticket that was reported twice.
        QObject::connect(&runner, &ProbeRunner::probed, &runner,
                         [this](quint64 ticket, const ProbeResult& r) { results[ticket].push_back(r); });
    }

    std::shared_ptr<FakeLibrary> library;
    std::map<quint64, std::vector<ProbeResult>> results;
};

// Every place of the pool taken by a stuck probe: each is reported once as timed out, and a
// probe queued behind them still runs, its own time limit counted from its start.
TEST_F(ProbeRunnerTest, StuckProbesTimeOutOnceAndDoNotStarveThePool)
{
    ProbeRunner runner(test::fakeFactory(library));
    runner.setTimeout(300);
    collect(runner);
    const int places = ProbeRunner::parallelProbes();
    std::vector<quint64> stuck;
    for (int i = 0; i < places; ++i) stuck.push_back(runner.start(addStuck(i)));
    // One stuck probe per place, each confirmed as held, so the ok probe is started while no place
    // is free.
    ASSERT_TRUE(test::waitUntil([&] { return library->gate.waiting == places; }));
    const quint64 queued = runner.start("/v/ok.mp4");

    // The places stuck tickets plus the queued one; with a 300 ms limit counted from the start
    // call instead of the probe's own start, the queued probe would time out with the stuck ones
    // instead of being Added.
    ASSERT_TRUE(test::waitUntil([&] { return results.size() == size_t(places) + 1; }));
    ASSERT_EQ(results.count(queued), 1u);
    EXPECT_EQ(results[queued][0].outcome, ProbeOutcome::Added);
    EXPECT_EQ(results[queued][0].item.FileName, "/v/ok.mp4");
    for (quint64 t : stuck) {
        ASSERT_EQ(results[t].size(), 1u);
        EXPECT_EQ(results[t][0].outcome, ProbeOutcome::NotRecognised);
        EXPECT_EQ(results[t][0].problem, TimeoutProblem(300));
    }
    EXPECT_EQ(runner.unfinished(), 0);

    // Released, the given-up probes end on their own and report nothing more.
    library->gate.release();
    ASSERT_TRUE(test::waitUntil([&] { return library->alive == 0; }));
    // A fresh probe started after all fake media ended; a late report from a given-up probe would
    // show as a second entry, which the loop below checks.
    const quint64 after = runner.start("/v/ok.mp4");
    ASSERT_TRUE(test::waitUntil([&] { return results.count(after) == 1; }));
    EXPECT_EQ(results.size(), size_t(places) + 2);
    for (const auto& [ticket, delivered] : results) EXPECT_EQ(delivered.size(), 1u) << ticket;
}

TEST_F(ProbeRunnerTest, AbandonedProbesReportNothing)
{
    ProbeRunner runner(test::fakeFactory(library));
    collect(runner);
    const quint64 held = runner.start(addStuck(0));
    ASSERT_TRUE(test::waitUntil([&] { return library->gate.waiting == 1; }));
    // held is given up while it is still waiting at the gate, and never is given up straight after
    // its start call; neither may report.
    runner.abandon(held);
    const quint64 never = runner.start("/v/ok.mp4");
    runner.abandon(never);
    library->gate.release();
    ASSERT_TRUE(test::waitUntil([&] { return library->alive == 0; }));
    const quint64 last = runner.start("/v/ok.mp4");
    ASSERT_TRUE(test::waitUntil([&] { return results.count(last) == 1; }));
    // last is the only ticket expected, so a size of 1 shows that neither abandoned ticket
    // reported, even after the gate opened.
    EXPECT_EQ(results.size(), 1u);
}

// A runner goes at once though its probe is stuck; the probe ends later without it.
TEST_F(ProbeRunnerTest, RunnerGoesWithoutWaitingForAStuckProbe)
{
    bool delivered = false;
    {
        ProbeRunner runner(test::fakeFactory(library));
        QObject::connect(&runner, &ProbeRunner::probed, [&] { delivered = true; });
        runner.start(addStuck(0));
        // The runner is destroyed at the closing brace while its probe is still held and before
        // the gate opens, so a destructor that waited for the probe would never return.
        ASSERT_TRUE(test::waitUntil([&] { return library->gate.waiting == 1; }));
    }
    library->gate.release();
    ASSERT_TRUE(test::waitUntil([&] { return library->alive == 0; }));
    EXPECT_FALSE(delivered);
}

TEST_F(ProbeRunnerTest, WaitingProbeGivesUpAtItsTimeLimit)
{
    // probeAndWait blocks until it has one result; the 200 limit comes back inside TimeoutProblem.
    const ProbeResult timedOut = probeAndWait(test::fakeFactory(library), addStuck(0), 200);
    EXPECT_EQ(timedOut.outcome, ProbeOutcome::NotRecognised);
    EXPECT_EQ(timedOut.problem, TimeoutProblem(200));
    // A 60000 limit leaves the readable file time to finish, and its duration comes back as hours,
    // minutes and seconds.
    const ProbeResult read = probeAndWait(test::fakeFactory(library), "/v/ok.mp4", 60000);
    EXPECT_EQ(read.outcome, ProbeOutcome::Added);
    EXPECT_EQ(read.item.DurationText, "00:00:02");
}

// Without the thumbnail the record is the same, made without seeking; a file whose first picture
// does not decode is refused with the same words.
TEST_F(ProbeRunnerTest, ARecordWithoutThumbnailIsTheSameRecordMadeWithoutSeeking)
{
    FakeMedia broken = test::plainMedia("/v/broken.mp4");
    broken.decodes = false;
    library->add("/v/broken.mp4", broken);
    for (const char* name : {"/v/ok.mp4", "/v/broken.mp4"}) {
        const ProbeResult full = probeAndWait(test::fakeFactory(library), name, 60000);
        // Read between the two probes, so only the seeks made by the bare probe are compared.
        const int seeksBefore = library->seeks;
        const ProbeResult bare = probeAndWait(test::fakeFactory(library), name, 60000, &probeWithoutThumbnail);
        EXPECT_EQ(library->seeks, seeksBefore) << name;
        EXPECT_EQ(bare.outcome, full.outcome) << name;
        EXPECT_EQ(bare.problem, full.problem) << name;
        EXPECT_TRUE(bare.item.Thumbnail.isNull()) << name;
        // The full record with its thumbnail cleared must equal the bare one in every field that
        // fields lists.
        TList_item withoutThumbnail = full.item;
        withoutThumbnail.Thumbnail = QImage();
        const auto fields = [](const TList_item& r) {
            return std::tuple(r.DisplayName, r.FileName, r.DurationText, r.SizeText, r.InputFormat, r.FrameRateText,
                              r.VideoBitRateText, r.AudioBitRateText, r.AudioChannels, r.DisplayAspect,
                              r.AudioCodec, r.VideoCodec, r.Width, r.Height, r.Duration);
        };
        EXPECT_TRUE(fields(bare.item) == fields(withoutThumbnail)) << name;
    }
    // The full probe does make a thumbnail for the readable file, so the comparison above is not
    // between two empty pictures.
    EXPECT_FALSE(probeAndWait(test::fakeFactory(library), "/v/ok.mp4", 60000).item.Thumbnail.isNull());
}

TEST_F(ProbeRunnerTest, InformationReadingKeepsTheProbersWords)
{
    ProbeRunner runner(test::fakeFactory(library));
    collect(runner);
    const quint64 info = runner.start("/v/ok.mp4", &readFileInformation);
    // /v/missing.mp4 was never added to the library, so opening it fails and the problem names its
    // path.
    const quint64 missing = runner.start("/v/missing.mp4", &readFileInformation);
    ASSERT_TRUE(test::waitUntil([&] { return results.size() == 2; }));
    const ProbeResult& r = results[info][0];
    EXPECT_EQ(r.outcome, ProbeOutcome::Added);
    EXPECT_EQ(r.infoText.toStdString(), test::plainMedia("/v/ok.mp4").info);
    EXPECT_EQ(r.streams.VideoWidth, 320);
    EXPECT_EQ(library->seeks, 0);  // no picture is decoded for the information
    EXPECT_EQ(results[missing][0].outcome, ProbeOutcome::NotRecognised);
    EXPECT_EQ(results[missing][0].problem, OpenProblem("/v/missing.mp4"));
}

}  // namespace
}  // namespace qv
