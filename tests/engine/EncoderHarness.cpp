/*
 * Gives the tests one engine and a way to run encoder batches and read what happened. EncoderRun
 * wires the encoder's terminate and progress events into vectors guarded by one mutex. Only the
 * batch end, a negative task index, sets batchEnded and wakes waitForEnd. encodeOnce builds a
 * single task from inputs, output and option text, starts it, waits, and folds task 0's end into
 * an EncodeResult. A LogLines object lives for the whole call so failed runs can append the
 * logger's lines. LogLines chains onto the logger's OnLog and puts the previous handler back when
 * it is destroyed.
 */
#include "engine/EncoderHarness.h"

#include <chrono>

namespace qvtest {

qv::IEngine& testEngine()
{
    // Every call repeats LoadLibraries({}), so each test that reaches the engine through this
    // function passes through it.
    qv::IEngine* e = qvengine_instance();
    e->LoadLibraries({});
    return *e;
}

EncoderRun::EncoderRun(std::function<void(int, qv::VideoFrame&)> hook,
                       std::function<void(const qv::TTerminateInfo&)> onTerminate)
{
    qv::TEncoderEvents events;
    events.OnVideoInputHook = std::move(hook);
    // The caller's callback runs before the lock is taken. Because std::mutex is not recursive,
    // this lets the callback call terminations() or progress() without deadlocking.
    events.OnTerminate = [this, onTerminate = std::move(onTerminate)](const qv::TTerminateInfo& info) {
        if (onTerminate) onTerminate(info);
        std::lock_guard lock(mutex);
        ends.push_back(info);
        order.push_back("T" + std::to_string(info.TaskIndex));
        // A negative TaskIndex is the only thing that sets batchEnded, and it is the predicate
        // waitForEnd waits on.
        if (info.TaskIndex < 0) batchEnded = true;
        changed.notify_all();
    };
    // Progress is only recorded and wakes no one, so waiters see the batch end and nothing else.
    events.OnProgress = [this](const qv::TProgressInfo& info) {
        std::lock_guard lock(mutex);
        steps.push_back(info);
        order.push_back("P" + std::to_string(info.TaskIndex));
    };
    // The lambdas hold this, which is why the header keeps encoder as the last member: it is
    // destroyed before the mutex and vectors they use.
    encoder = testEngine().CreateEncoder(std::move(events));
}

bool EncoderRun::waitForEnd()
{
    std::unique_lock lock(mutex);
    // The predicate guards against spurious wakeups. The result is the predicate's value, so it is
    // false only when three minutes pass without a batch end.
    return changed.wait_for(lock, std::chrono::minutes(3), [this] { return batchEnded; });
}

std::vector<qv::TTerminateInfo> EncoderRun::terminations()
{
    std::lock_guard lock(mutex);
    // Returns a copy so the caller can iterate while the worker keeps appending.
    return ends;
}

std::vector<qv::TProgressInfo> EncoderRun::progress()
{
    std::lock_guard lock(mutex);
    return steps;
}

EncodeResult encodeOnce(const std::vector<std::pair<std::string, std::string>>& inputs, const std::string& output,
                        const std::string& options, bool hook, std::function<void(int, qv::VideoFrame&)> onHook)
{
    EncodeResult result;
    // It is declared before run, so it is destroyed after it and collects lines through the whole
    // encode, including the encoder's teardown.
    LogLines log;
    EncoderRun run(std::move(onHook));
    // inputs.at(0) throws std::out_of_range on an empty list. A negative index means refusal, and
    // the reason is read from LastError.
    const int task = run.encoder->AddTask(inputs.at(0).first, qv::TInputOptions{inputs[0].first, inputs[0].second});
    if (task < 0) {
        result.error = run.encoder->LastError();
        return result;
    }
    // Further inputs join the same task. The first refusal returns with its message.
    for (size_t i = 1; i < inputs.size(); ++i)
        if (run.encoder->AddInput(task, inputs[i].first, qv::TInputOptions{inputs[i].first, inputs[i].second}) < 0) {
            result.error = run.encoder->LastError();
            return result;
        }
    qv::TOutputOptions out;
    out.FileName = output;
    out.Options = options;
    // This flag decides whether the hook is called for this output. onHook is handed to the
    // encoder either way.
    out.VideoInputHook = hook;
    result.setOutput = run.encoder->SetOutput(task, output, out);
    if (result.setOutput < 0) {
        result.error = run.encoder->LastError();
        return result;
    }
    run.encoder->StartTask(1);
    if (!run.waitForEnd()) {
        // The batch is stopped on timeout so the encoder's worker is not left running when run is
        // destroyed.
        run.encoder->Stop(true);
        result.error = "batch did not end";
        return result;
    }
    // Only task 0's end is kept. With one task, the other end received is the batch end, -1.
    for (const auto& t : run.terminations())
        if (t.TaskIndex == 0) {
            result.finished = t.Finished;
            result.error = t.ExceptionMsg;
            result.damagedPackets = t.DamagedPackets;
        }
    if (!result.finished) {
        // This takes the same mutex that the OnLog lambda takes for each line it appends.
        std::lock_guard lock(log.mutex);
        for (const auto& line : log.lines) result.error += "\n  log: " + line;
    }
    return result;
}

LogLines::LogLines()
{
    testEngine().Logger().SetDispatcher(nullptr);
    // The new handler calls the saved one first, so nested collectors each see every line.
    // Restoring in the destructor keeps this right only while collectors end in reverse order of
    // creation, as scoped locals do.
    previous = testEngine().Logger().OnLog;  // collectors nest
    testEngine().Logger().OnLog = [this, outer = previous](int thread, int level, const std::string& m) {
        if (outer) outer(thread, level, m);
        std::lock_guard lock(mutex);
        lines.push_back(m);
    };
}

LogLines::~LogLines() { testEngine().Logger().OnLog = previous; }

bool LogLines::contains(const std::string& text)
{
    std::lock_guard lock(mutex);
    // A plain substring search. An empty text matches as soon as any line exists, and nothing
    // matches when no lines were logged.
    for (const auto& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace qvtest
