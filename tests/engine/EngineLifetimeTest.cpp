// Engine objects and their events: after Stop(true), or once the object is gone, nothing of
// theirs runs or starts any more, whatever was waiting in the dispatcher.
#include "engine/EncoderHarness.h"
#include "common/MediaFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

using namespace qvtest;
using namespace std::chrono_literals;

namespace {

// Holds dispatched events until the test runs them, as a busy event loop would.
struct HeldEvents {
    // The returned dispatcher only queues each posted function under the mutex, and nothing runs
    // until runAll.
    qv::Dispatcher dispatcher()
    {
        return [this](std::function<void()> f) {
            std::lock_guard lock(mutex);
            pending.push_back(std::move(f));
        };
    }
    // Swaps the queue out under the lock and runs the batch outside it. A function that posts
    // again lands in pending for the next call instead of blocking on the lock. Returns how many
    // functions ran.
    size_t runAll()
    {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex);
            batch.swap(pending);
        }
        for (auto& f : batch) f();
        return batch.size();
    }
    std::mutex mutex;
    std::deque<std::function<void()>> pending;
};

// Polls every 10 ms, up to 6000 times (about 60 s), and returns the condition's final value.
bool waitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 6000 && !condition(); ++i) std::this_thread::sleep_for(10ms);
    return condition();
}

// Counts every event and notes whether the hook is inside its work.
struct Counted {
    // Atomic because the hooks run on the encoder's threads while the test thread reads these.
    std::atomic<int> hooks{0}, progress{0}, ends{0};
    std::atomic<bool> insideHook{false};
    // The video hook sleeps for hookTime with insideHook set, so a Stop that returned in the
    // middle of a hook would be seen.
    qv::TEncoderEvents events(std::chrono::milliseconds hookTime)
    {
        qv::TEncoderEvents e;
        e.OnVideoInputHook = [this, hookTime](int, qv::VideoFrame&) {
            insideHook = true;
            ++hooks;
            std::this_thread::sleep_for(hookTime);
            insideHook = false;
        };
        e.OnProgress = [this](const qv::TProgressInfo&) { ++progress; };
        e.OnTerminate = [this](const qv::TTerminateInfo&) { ++ends; };
        return e;
    }
    int total() const { return hooks + progress + ends; }
};

// Queues two encodes of the same source to two outputs at 300k video bitrate.
void queueTwoTasks(qv::TFFEncoder& encoder)
{
    for (const char* name : {"life_a.mp4", "life_b.mp4"}) {
        const std::string out = tempPath(name);
        const int task = encoder.AddTask(h264Mp4(), qv::TInputOptions{h264Mp4(), ""});
        ASSERT_GE(task, 0) << encoder.LastError();
        ASSERT_GE(encoder.SetOutput(task, out, qv::TOutputOptions{out, " -b:v 300k", true}), 0) << encoder.LastError();
    }
}

}  // namespace

TEST(EngineLifetime, NoEventRunsOrStartsAfterStopWithWaiting)
{
    HeldEvents held;
    Counted counted;
    auto encoder = testEngine().CreateEncoder(counted.events(20ms));
    encoder->SetDispatcher(held.dispatcher());
    queueTwoTasks(*encoder);
    ASSERT_TRUE(encoder->StartTask(1));
    // Thirty hooks of 20 ms each take at least 0.6 s, and progress events pile up in held
    // meanwhile.
    ASSERT_TRUE(waitFor([&] { return counted.hooks >= 30; }));  // progress events are waiting too
    ASSERT_TRUE(encoder->Stop(true));
    // Stop(true) must not return while a hook is running.
    EXPECT_FALSE(counted.insideHook);
    const int atStop = counted.total();
    // Events held from before the stop must exist and, once run, change no count.
    EXPECT_GT(held.runAll(), 0u) << "the run posted events that were still waiting";
    // Gives any work that wrongly starts 50 ms to show in the counts.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(counted.total(), atStop);
}

TEST(EngineLifetime, EventsOfAStoppedRunDoNotReachTheNextRun)
{
    HeldEvents held;
    Counted counted;
    auto encoder = testEngine().CreateEncoder(counted.events(5ms));
    encoder->SetDispatcher(held.dispatcher());
    queueTwoTasks(*encoder);
    ASSERT_TRUE(encoder->StartTask(1));
    ASSERT_TRUE(waitFor([&] { return counted.hooks >= 10; }));
    ASSERT_TRUE(encoder->Stop(true));
    // The queue is kept: a new run of it reports as usual, the stale events still do not.
    ASSERT_TRUE(encoder->StartTask(1));
    // held is the only dispatcher, so polling must also run the queue or no terminate event would
    // arrive.
    ASSERT_TRUE(waitFor([&] {
        held.runAll();
        return counted.ends >= 3;
    }));
    EXPECT_EQ(counted.ends, 3) << "two task ends and the batch end of the second run only";
}

TEST(EngineLifetime, StopWithWaitingFromInsideTheHookReturns)
{
    std::atomic<int> frames{0};
    // The hook needs the encoder, which exists only after the events are moved into it, hence a
    // pointer that is filled in afterwards.
    std::unique_ptr<qv::TFFEncoder>* self = nullptr;
    std::atomic<bool> stopped{false};
    qv::TEncoderEvents events;
    events.OnVideoInputHook = [&](int, qv::VideoFrame&) {
        // Calls Stop(true) from inside the hook on the fifth frame. It must return rather than
        // wait on the hook that called it.
        if (++frames == 5) stopped = (*self)->Stop(true);
    };
    auto encoder = testEngine().CreateEncoder(std::move(events));
    self = &encoder;
    queueTwoTasks(*encoder);
    ASSERT_TRUE(encoder->StartTask(1));
    ASSERT_TRUE(waitFor([&] { return !encoder->Working(); }));
    EXPECT_TRUE(stopped);
    // The source has 75 video packets (as the copy test asserts), so fewer frames shows the stop
    // ended the batch early.
    EXPECT_LT(frames, 75) << "the stop ended the batch";
}

TEST(EngineLifetime, EventsWaitingWhenTheEncoderIsDestroyedAreDropped)
{
    HeldEvents held;
    Counted counted;
    {
        // The encoder is destroyed at the end of this block while its run is still going.
        auto encoder = testEngine().CreateEncoder(counted.events(1ms));
        encoder->SetDispatcher(held.dispatcher());
        queueTwoTasks(*encoder);
        ASSERT_TRUE(encoder->StartTask(1));
        ASSERT_TRUE(waitFor([&] { return counted.hooks >= 10; }));
    }
    const int atEnd = counted.total();
    // Events posted before the destruction are run here, and none may change a count.
    held.runAll();
    EXPECT_EQ(counted.total(), atEnd);
}

TEST(EngineLifetime, AWaveAdapterIsDestroyedOnlyAfterTheReadInProgress)
{
    std::atomic<bool> reading{false}, returned{false};
    // The read blocks for 300 ms, zero-fills BufferSize bytes, then returns -1.
    auto adapter = testEngine().CreateWaveInputAdapter([&](uint8_t* buffer, const qv::TWaveReadInfo& info) {
        reading = true;
        std::this_thread::sleep_for(300ms);
        std::fill(buffer, buffer + info.BufferSize, uint8_t(0));
        returned = true;
        return -1;
    });
    // The adapter's Identity, as text, is the input name the waveinput format opens.
    const std::string id = std::to_string(adapter->Identity());
    std::thread encoding([id] {
        encodeOnce({{id, "-f waveinput -ar 8000 -ac 1 -sample_fmt s16"}}, tempPath("adapter_gone.wav"), "");
    });
    ASSERT_TRUE(waitFor([&] { return reading.load(); }));
    // Reset happens while the read is still sleeping. Destruction has to wait for the read, so
    // returned is already true when reset returns.
    adapter.reset();
    EXPECT_TRUE(returned) << "the adapter went away while its read event ran";
    encoding.join();
}
