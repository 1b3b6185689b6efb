// The task queue: order of events, pause, resume, stop, refusals while working, failures.
#include "engine/EncoderHarness.h"
#include "common/MediaFixtures.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <deque>
#include <thread>

using namespace qvtest;
using namespace std::chrono_literals;

namespace {

// A dispatcher like the program's: events wait in a queue until the owner's thread runs them.
struct EventQueue {
    qv::Dispatcher dispatcher()
    {
        // The returned function only queues. Events run when pumpUntil is called, on the thread
        // that calls it.
        return [this](std::function<void()> f) {
            std::lock_guard lock(mutex);
            pending.push_back(std::move(f));
        };
    }
    // Runs queued events on this thread until done() holds.
    template <class Done>
    bool pumpUntil(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 3min;
        while (!done()) {
            // The queue is swapped out under the lock and run outside it, so an event that queues
            // another does not block on the mutex.
            std::deque<std::function<void()>> batch;
            {
                std::lock_guard lock(mutex);
                batch.swap(pending);
            }
            for (auto& f : batch) f();
            // done() is tested before each pass, so a condition that already holds returns true at
            // once. After three minutes without it, the result is false.
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    std::mutex mutex;
    std::deque<std::function<void()>> pending;
};

int addTask(qv::TFFEncoder& encoder, const std::string& input, const std::string& output,
            const std::string& options = " -b:v 300k", bool hook = true)
{
    const int task = encoder.AddTask(input, qv::TInputOptions{input, ""});
    // Aggregate order is file name, option text and hook flag. The hook is on by default here.
    qv::TOutputOptions out{output, options, hook};
    // Returns the new index, or -1 when either AddTask or SetOutput refuses.
    return task >= 0 && encoder.SetOutput(task, output, out) >= 0 ? task : -1;
}

std::function<void(int, qv::VideoFrame&)> slowHook(std::atomic<int>& frames, std::chrono::milliseconds delay)
{
    // frames is captured by reference and must outlive the encoder. The sleep slows the worker so
    // the test can act while it runs.
    return [&frames, delay](int, qv::VideoFrame&) {
        ++frames;
        std::this_thread::sleep_for(delay);
    };
}

bool waitFor(const std::function<bool()>& condition)
{
    // Up to 6000 polls of 10 ms, about 60 s. The last check decides the result.
    for (int i = 0; i < 6000 && !condition(); ++i) std::this_thread::sleep_for(10ms);
    return condition();
}

}  // namespace

TEST(EncoderQueue, ThreeTasksRunInOrderWithEventsThroughTheDispatcher)
{
    EventQueue events;
    std::atomic<int> frames{0};
    const std::thread::id owner = std::this_thread::get_id();
    // At 12 ms per picture, 3 × 75 pictures take at least 2.7 s, leaving time to test the refusals
    // while Working.
    EncoderRun run(slowHook(frames, 12ms),
                   [owner](const qv::TTerminateInfo&) { EXPECT_EQ(std::this_thread::get_id(), owner); });
    run.encoder->SetDispatcher(events.dispatcher());
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(addTask(*run.encoder, h264Mp4(), tempPath(QString("queue_%1.mp4").arg(i))), i);
    EXPECT_EQ(run.encoder->TaskCount(), 3);
    EXPECT_EQ(run.encoder->GetOutputOptions(1, 0), tempPath("queue_1.mp4"));
    ASSERT_TRUE(run.encoder->StartTask(1));
    EXPECT_TRUE(run.encoder->Working());

    // Changes to the queue are refused while it works.
    EXPECT_LT(run.encoder->AddTask(h264Mp4(), qv::TInputOptions{h264Mp4(), ""}), 0);
    EXPECT_EQ(run.encoder->LastError(), "Cannot AddTask while working.");
    qv::TOutputOptions out{tempPath("x.mp4"), ""};
    EXPECT_LT(run.encoder->SetOutput(0, out.FileName, out), 0);
    EXPECT_EQ(run.encoder->LastError(), "Cannot SetOutput while working.");
    EXPECT_LT(run.encoder->AddInput(0, h264Mp4(), qv::TInputOptions{h264Mp4(), ""}), 0);
    EXPECT_EQ(run.encoder->LastError(), "Cannot AddInput while working.");
    EXPECT_FALSE(run.encoder->RemoveTask(2));
    EXPECT_EQ(run.encoder->LastError(), "Cannot RemoveTask while working.");
    EXPECT_FALSE(run.encoder->ClearTasks());
    EXPECT_EQ(run.encoder->LastError(), "Cannot ClearTasks while working.");
    EXPECT_EQ(run.encoder->TaskCount(), 3);

    // batchEnded is read under run.mutex, the lock OnTerminate takes when it writes it.
    ASSERT_TRUE(events.pumpUntil([&] { std::lock_guard l(run.mutex); return run.batchEnded; }));
    EXPECT_FALSE(run.encoder->Working());
    EXPECT_TRUE(run.encoder->ClearTasks()) << "the queue may be emptied from the end event on";
    const auto ends = run.terminations();
    // Three task ends, then the batch end.
    ASSERT_EQ(ends.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ends[i].TaskIndex, i);
        EXPECT_TRUE(ends[i].Finished);
        EXPECT_FALSE(ends[i].Exception);
    }
    EXPECT_EQ(ends[3].TaskIndex, -1);
    // Progress of a task comes before its end, and every task reports progress.
    std::string order;
    for (const auto& o : run.order) order += o + " ";
    int last = -1;
    // last becomes i+1 after "Ti". A later "Pj" then needs j ≥ i+1, so no task reports progress
    // after its end. For example, "P0 T0 P1 T1" passes, while "T0 P0" fails. Only single-digit
    // indices are read.
    for (const auto& o : run.order) {
        if (o[0] == 'P') {
            EXPECT_GE(o[1] - '0', last + 0) << order;
        }
        if (o[0] == 'T' && o != "T-1") last = o[1] - '0' + 1;
    }
    for (int i = 0; i < 3; ++i) EXPECT_NE(order.find("P" + std::to_string(i) + " "), std::string::npos) << order;
    // The seconds ffprobe reports are scaled by 1e6 and rounded, so a duration of "3.000000" gives
    // 3000000.
    const int64_t length = std::llround(probe(h264Mp4())["format"].toObject()["duration"].toString().toDouble() * 1e6);
    for (const auto& p : run.progress()) {
        EXPECT_EQ(p.TotalDuration, length);
        EXPECT_GE(p.CurrentDuration, 0);
        // CurrentDuration may run up to 100000 past the total, in the same units.
        EXPECT_LE(p.CurrentDuration, p.TotalDuration + 100'000);
    }
    // 75 hook calls per task across the three tasks.
    EXPECT_EQ(frames, 3 * 75);
}

TEST(EncoderQueue, PauseHoldsTheWorkAndResumeFinishesIt)
{
    std::atomic<int> frames{0};
    EncoderRun run(slowHook(frames, 5ms));
    ASSERT_EQ(addTask(*run.encoder, h264Mp4(), tempPath("paused.mp4")), 0);
    // Pause is refused before the batch is started.
    EXPECT_FALSE(run.encoder->Pause()) << "nothing to pause yet";
    ASSERT_TRUE(run.encoder->StartTask(1));
    // Ten pictures ensure the worker is mid-task when pausing.
    ASSERT_TRUE(waitFor([&] { return frames >= 10; }));
    ASSERT_TRUE(run.encoder->Pause());
    EXPECT_TRUE(run.encoder->Paused());
    // A picture already in flight may still arrive: wait until the count has settled.
    int held = frames;
    // The loop ends once the count has stayed still for 200 ms, or after 10 s in total. Any change
    // resets quietFor.
    for (int quietFor = 0, waited = 0; quietFor < 200 && waited < 10000; waited += 20) {
        std::this_thread::sleep_for(20ms);
        quietFor = frames == held ? quietFor + 20 : 0;
        held = frames;
    }
    // A further 300 ms with no new picture shows that the pause holds.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(frames, held);
    // A paused batch still counts as working.
    EXPECT_TRUE(run.encoder->Working());
    ASSERT_TRUE(run.encoder->Resume());
    EXPECT_FALSE(run.encoder->Paused());
    ASSERT_TRUE(run.waitForEnd());
    EXPECT_EQ(frames, 75);
    EXPECT_TRUE(run.terminations().at(0).Finished);
}

TEST(EncoderQueue, StopEndsTheBatchAndLeavesAPlayableFile)
{
    std::atomic<int> frames{0};
    EncoderRun run(slowHook(frames, 10ms));
    ASSERT_EQ(addTask(*run.encoder, h264Mp4(), tempPath("stopped.mp4")), 0);
    ASSERT_EQ(addTask(*run.encoder, h264Mp4(), tempPath("never.mp4")), 1);
    ASSERT_TRUE(run.encoder->StartTask(1));
    ASSERT_TRUE(waitFor([&] { return frames >= 15; }));
    run.encoder->Pause();  // stopping a paused batch must not hang
    ASSERT_TRUE(run.encoder->Stop(true));
    EXPECT_FALSE(run.encoder->Working());
    ASSERT_TRUE(run.waitForEnd());
    const auto ends = run.terminations();
    // Task 1 never starts, so it gets no end event and its file is never created.
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].TaskIndex, 0);
    EXPECT_FALSE(ends[0].Finished);
    EXPECT_FALSE(ends[0].Exception);
    EXPECT_EQ(ends[1].TaskIndex, -1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(tempPath("never.mp4"))));
    const QJsonObject p = probe(tempPath("stopped.mp4"));
    EXPECT_EQ(streamCount(p, "video"), 1);
    EXPECT_LT(p["format"].toObject()["duration"].toString().toDouble(), 2.9);
}

TEST(EncoderQueue, AFailingTaskEndsWithItsMessageAndTheNextStillRuns)
{
    EncoderRun run;
    const std::string unwritable = tempPath("no/such/folder/out.mp4");
    // The folders under the temp path do not exist, so writing the output fails.
    ASSERT_EQ(addTask(*run.encoder, noAudioMp4(), unwritable, " -b:v 300k", false), 0);
    ASSERT_EQ(addTask(*run.encoder, noAudioMp4(), tempPath("survivor.mp4"), " -b:v 300k", false), 1);
    ASSERT_TRUE(run.encoder->StartTask(1));
    ASSERT_TRUE(run.waitForEnd());
    const auto ends = run.terminations();
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_TRUE(ends[0].Exception);
    EXPECT_FALSE(ends[0].Finished);
    // The message must name the output file.
    EXPECT_NE(ends[0].ExceptionMsg.find("out.mp4"), std::string::npos) << ends[0].ExceptionMsg;
    EXPECT_TRUE(ends[1].Finished);
    EXPECT_EQ(ends[2].TaskIndex, -1);
}

TEST(EncoderQueue, ATaskRunsAgainAfterAStoppedBatch)
{
    EncoderRun run;
    ASSERT_EQ(addTask(*run.encoder, noAudioMp4(), tempPath("again.mp4"), " -b:v 300k", false), 0);
    ASSERT_TRUE(run.encoder->StartTask(1));
    ASSERT_TRUE(run.waitForEnd());
    {
        // Without clearing batchEnded, the second waitForEnd would return at once from the first
        // batch. order and steps are left as they are.
        std::lock_guard lock(run.mutex);
        run.batchEnded = false;
        run.ends.clear();
    }
    ASSERT_TRUE(run.encoder->StartTask(1));
    ASSERT_TRUE(run.waitForEnd());
    ASSERT_EQ(run.terminations().size(), 2u);
    EXPECT_TRUE(run.terminations()[0].Finished) << run.terminations()[0].ExceptionMsg;
    // The second run rewrites again.mp4, which must still hold the whole source.
    EXPECT_NEAR(probe(tempPath("again.mp4"))["format"].toObject()["duration"].toString().toDouble(), 2.0, 0.1);
}

TEST(EncoderQueue, RemoveTaskAndEmptyStart)
{
    EncoderRun run;
    ASSERT_EQ(addTask(*run.encoder, noAudioMp4(), tempPath("r0.mp4")), 0);
    ASSERT_EQ(addTask(*run.encoder, noAudioMp4(), tempPath("r1.mp4")), 1);
    EXPECT_TRUE(run.encoder->RemoveTask(0));
    EXPECT_EQ(run.encoder->TaskCount(), 1);
    // Removing task 0 shifts the former task 1 to index 0.
    EXPECT_EQ(run.encoder->GetOutputOptions(0, 0), tempPath("r1.mp4"));
    // Index 5 does not exist, so removal is refused.
    EXPECT_FALSE(run.encoder->RemoveTask(5));
    EXPECT_TRUE(run.encoder->ClearTasks());
    ASSERT_TRUE(run.encoder->StartTask(1));  // an empty queue ends at once
    ASSERT_TRUE(run.waitForEnd());
    ASSERT_EQ(run.terminations().size(), 1u);
    // The only end is the batch end; no task end comes before it.
    EXPECT_EQ(run.terminations()[0].TaskIndex, -1);
}

TEST(EncoderQueue, ThreadPriorityReachesTheWorker)
{
    // 100 lies outside the nice range of -20 to 19, so a hook that never ran cannot pass.
    std::atomic<int> nice{100};
    EncoderRun run([&](int, qv::VideoFrame&) {
        // getpriority may legitimately return -1, so errno is cleared before the call.
        errno = 0;
        // Using the thread id from SYS_gettid reads the nice value of the worker thread itself
        // rather than the process.
        nice = ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
    });
    EXPECT_EQ(run.encoder->ThreadPriority(), 3);
    run.encoder->SetThreadPriority(1);
    EXPECT_EQ(run.encoder->ThreadPriority(), 1);
    ASSERT_EQ(addTask(*run.encoder, noAudioMp4(), tempPath("prio.mp4")), 0);
    ASSERT_TRUE(run.encoder->StartTask(1));
    ASSERT_TRUE(run.waitForEnd());
    // Setting priority 1 must show up as nice 10 on the worker.
    EXPECT_EQ(nice, 10);
    run.encoder->SetThreadPriority(9);
    // 9 reads back as 6, so a value above that is not stored as given.
    EXPECT_EQ(run.encoder->ThreadPriority(), 6);
}
