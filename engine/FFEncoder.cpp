// The encoder: a queue of tasks, one output file each, carried out one after another on a
// worker thread. Events other than the picture hook reach the caller through its dispatcher.
#include "engine/EngineInternal.h"
#include "engine/EventGate.h"
#include "engine/Transcoder.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qv::engine {
namespace {

// Default spacing between progress events, half a second; SetProgressInterval replaces it but
// never goes below 1000 µs.
constexpr int64_t kProgressIntervalUs = 500'000;

// One queued job, whose two input vectors grow in step. inputSpecs keeps what is needed to reopen
// the files, and inputs holds the handles open right now. hasOutput tells whether output and
// totalUs have been filled, which only a successful SetOutput does.
struct Task {
    std::vector<std::pair<std::string, std::string>> inputSpecs;  // file name, options
    std::vector<TaskInput> inputs;  // opened when added: a file that cannot be read fails at once
    bool hasOutput = false;
    OutputSetup output;
    int64_t totalUs = 0;
};

// The encoder whose picture hook this thread is running.
thread_local const TFFEncoder* hookingEncoder = nullptr;

// Nice values for the priorities 0 (idle) to 6 (time critical).
constexpr int kNiceOfPriority[7] = {19, 10, 5, 0, -5, -10, -20};

// The caller's thread edits the queue and the flags, and the worker thread started by StartTask
// walks the queue. The atomics carry state between the two threads, mutex_ guards tasks_ and
// lastError_, and pauseMutex_ with pauseCv_ parks a paused worker.
class Encoder final : public TFFEncoder {
public:
    explicit Encoder(TEncoderEvents events) : TFFEncoder(std::move(events)) {}

    // Order matters here. stop_ is raised first so the worker ends its run, and a paused worker is
    // woken so it can see stop_. The worker is then joined, and closing the gate last makes events
    // still queued in the dispatcher drop rather than reach a destroyed encoder.
    ~Encoder() override
    {
        stop_ = true;
        wakeFromPause();
        joinWorker();
        gate_->close();
    }

    // post copies the dispatcher under the same mutex, so a change made during a run applies from
    // the next event on.
    void SetDispatcher(Dispatcher dispatcher) override
    {
        std::lock_guard lock(dispatchMutex_);
        dispatcher_ = std::move(dispatcher);
    }

    // Returns the new task's index, or -1 while working or when the first input cannot be opened;
    // in both failure cases nothing is queued.
    int AddTask(const std::string& fileName, const TInputOptions& input) override
    {
        if (refuseWhileWorking("AddTask")) return -1;
        auto task = std::make_unique<Task>();
        if (!addInputTo(*task, fileName, input)) return -1;
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        return int(tasks_.size()) - 1;
    }

    // Returns the input's position within the task, or -1 for a bad index, while working, or when
    // the file cannot be opened. AddTask's input is 0, so the first AddInput returns 1.
    int AddInput(int task, const std::string& fileName, const TInputOptions& input) override
    {
        if (refuseWhileWorking("AddInput")) return -1;
        Task* t = taskAt(task);
        if (!t || !addInputTo(*t, fileName, input)) return -1;
        return int(t->inputSpecs.size()) - 1;
    }

    // The inputs are reopened first because a finished run leaves them cleared. The output is
    // replaced only when prepareOutput succeeds, so a failed call keeps any earlier output.
    // totalUs becomes the total reported in progress events.
    int SetOutput(int task, const std::string& fileName, const TOutputOptions& output) override
    {
        if (refuseWhileWorking("SetOutput")) return -1;
        Task* t = taskAt(task);
        if (!t) return -1;
        OutputSetup setup;
        std::string error;
        if (!reopenInputs(*t)) return -1;
        if (!prepareOutput(t->inputs, fileName, output, setup, error)) {
            setError(error);
            return -1;
        }
        t->output = std::move(setup);
        t->hasOutput = true;
        t->totalUs = expectedDuration(t->inputs, t->output);
        return 0;
    }

    // The parallel argument is ignored, because one worker runs the tasks one by one. The finished
    // previous worker must be joined, since assigning to a still joinable std::thread terminates
    // the program. The flags and runOpening_ are set before the thread starts, so runBatch reads
    // them without a lock.
    bool StartTask(int /*parallel*/) override
    {
        if (refuseWhileWorking("StartTask")) return false;
        joinWorker();
        stop_ = false;
        paused_ = false;
        working_ = true;
        runOpening_ = gate_->opening();
        worker_ = std::thread([this] { runBatch(); });
        return true;
    }

    // This only marks the pause; the worker halts at its next pause point inside transcode, in
    // waitWhilePaused.
    bool Pause() override
    {
        if (!working_) return false;
        paused_ = true;
        return true;
    }

    // Returns false when not paused; clearing paused_ and notifying is what releases the waiting
    // worker.
    bool Resume() override
    {
        if (!paused_) return false;
        wakeFromPause();
        return true;
    }

    bool Paused() const override { return paused_; }

    // Without wait it only raises stop_ and wakes a paused worker, which notices at its next
    // check. With wait the gate is closed afterwards, so events of this run still pending in the
    // dispatcher are dropped.
    bool Stop(bool wait) override
    {
        stop_ = true;
        wakeFromPause();
        if (!wait) return true;
        // The worker waits for the picture hook: a stop from inside it cannot wait for the worker.
        if (hookingEncoder != this) joinWorker();
        gate_->close();
        return true;
    }

    // A finished worker is joined before the queue is emptied.
    bool ClearTasks() override
    {
        if (working_) {
            setError("Cannot ClearTasks while working.");
            return false;
        }
        joinWorker();
        std::lock_guard lock(mutex_);
        tasks_.clear();
        return true;
    }

    // Tasks after the removed one move down by one index.
    bool RemoveTask(int task) override
    {
        if (refuseWhileWorking("RemoveTask") || !taskAt(task)) return false;
        std::lock_guard lock(mutex_);
        tasks_.erase(tasks_.begin() + task);
        return true;
    }

    int TaskCount() const override
    {
        std::lock_guard lock(mutex_);
        return int(tasks_.size());
    }

    // Returns the output file name, or an empty string for a bad index or a task without output;
    // index is not used.
    std::string GetOutputOptions(int task, int /*index*/) const override
    {
        std::lock_guard lock(mutex_);
        if (task < 0 || task >= int(tasks_.size()) || !tasks_[task]->hasOutput) return {};
        return tasks_[task]->output.fileName;
    }

    bool Working() const override { return working_; }

    // The value is clamped to 0..6 so it can index kNiceOfPriority, so 9 becomes 6 (nice -20).
    // While a worker runs, its thread id is non-zero and the new value applies at once.
    void SetThreadPriority(int priority) override
    {
        priority_ = std::clamp(priority, 0, 6);
        if (const pid_t tid = workerTid_) applyPriority(tid);
    }

    int ThreadPriority() const override { return priority_; }
    // Values below 1000 µs are raised, so 0 allows at most one progress event per millisecond.
    void SetProgressInterval(int64_t intervalUs) override { progressIntervalUs_ = std::max<int64_t>(intervalUs, 1000); }

    std::string LastError() const override
    {
        std::lock_guard lock(mutex_);
        return lastError_;
    }

private:
    // When a batch runs, this records "Cannot <operation> while working." and returns true, and
    // the caller then returns its failure value.
    bool refuseWhileWorking(const char* operation)
    {
        if (!working_) return false;
        setError(std::string("Cannot ") + operation + " while working.");
        return true;
    }

    void setError(const std::string& text)
    {
        logLine(AV_LOG_ERROR, text);
        std::lock_guard lock(mutex_);
        lastError_ = text;
    }

    // An out-of-range index stores the error directly rather than through setError, so nothing is
    // logged, and returns null.
    Task* taskAt(int index)
    {
        std::lock_guard lock(mutex_);
        if (index >= 0 && index < int(tasks_.size())) return tasks_[index].get();
        lastError_ = "Invalid task index " + std::to_string(index) + ".";
        return nullptr;
    }

    // The file is opened right away so a bad input fails this call. The spec and the handle are
    // appended only on success, which keeps both vectors the same length.
    bool addInputTo(Task& task, const std::string& fileName, const TInputOptions& input)
    {
        TaskInput opened;
        std::string error;
        if (!openTaskInput(fileName, input.Options, opened, error, false)) {
            setError(error);
            return false;
        }
        task.inputSpecs.emplace_back(fileName, input.Options);
        task.inputs.push_back(std::move(opened));
        return true;
    }

    // After a run the inputs are spent; checking a new output needs them open again.
    bool reopenInputs(Task& task)
    {
        // Equal sizes mean the inputs are still open from when they were added. After a run of a
        // two-input task inputs is empty, so both files are opened again in order.
        if (task.inputs.size() == task.inputSpecs.size()) return true;
        task.inputs.clear();
        for (const auto& [fileName, options] : task.inputSpecs) {
            TaskInput opened;
            std::string error;
            if (!openTaskInput(fileName, options, opened, error, false)) {
                setError(error);
                return false;
            }
            task.inputs.push_back(std::move(opened));
        }
        return true;
    }

    // paused_ is cleared under pauseMutex_ before notifying, so the wakeup cannot slip in between
    // the waiter's predicate check and its wait.
    void wakeFromPause()
    {
        {
            std::lock_guard lock(pauseMutex_);
            paused_ = false;
        }
        pauseCv_.notify_all();
    }

    void waitWhilePaused()
    {
        std::unique_lock lock(pauseMutex_);
        // The wait also ends when stop_ is set, so a Stop frees a paused worker.
        pauseCv_.wait(lock, [this] { return !paused_ || stop_; });
    }

    void joinWorker()
    {
        // The join is skipped on the worker itself, for example when an event runs there without a
        // dispatcher, because a thread cannot join itself.
        if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
    }

    // Posts an event of the running batch to the caller's thread (runs it here without a
    // dispatcher); dropped once the batch was stopped with waiting or this encoder is gone.
    void post(std::function<void()> event)
    {
        // The dispatcher is copied and then called outside the lock. The wrapped event carries the
        // run's opening and its own share of the gate, so it can run after this encoder is
        // destroyed.
        Dispatcher dispatcher;
        {
            std::lock_guard lock(dispatchMutex_);
            dispatcher = dispatcher_;
        }
        const uint64_t opening = runOpening_;
        if (!dispatcher) {
            gate_->pass(opening, event);
            return;
        }
        dispatcher([gate = gate_, opening, event = std::move(event)] { gate->pass(opening, event); });
    }

    // The highest priority at or below the wish that this user may set.
    void applyPriority(pid_t tid)
    {
        // Tries the wished nice value and then each weaker one up to 19. If -20 is refused, -19 is
        // tried next, and so on. If every value is refused the priority stays as it was.
        const int wanted = kNiceOfPriority[priority_];
        for (int nice = wanted; nice <= 19; ++nice)
            if (::setpriority(PRIO_PROCESS, id_t(tid), nice) == 0) return;
    }

    void runBatch()
    {
        // PRIO_PROCESS with a kernel thread id changes only that thread. The id is stored so that
        // SetThreadPriority can reach the running worker.
        const pid_t tid = pid_t(::syscall(SYS_gettid));
        workerTid_ = tid;
        applyPriority(tid);
        // The count is read once; the editing calls refuse while working_ is set, so the queue
        // keeps this size.
        const int count = TaskCount();
        bool stopped = false;
        // stop_ is checked before each task, so a stop between tasks skips the rest, and runOne
        // reports stops that happen during a task.
        for (int index = 0; index < count && !stopped; ++index) {
            stopped = stop_;
            if (!stopped) stopped = runOne(index);
        }
        // working_ is cleared before the closing event (index -1) is posted, so its handler may
        // already queue or start work. That event says whether the batch ended without being
        // stopped.
        workerTid_ = 0;
        working_ = false;
        post([this, stopped] { terminated(TTerminateInfo{-1, !stopped, false, {}}); });
    }

    // Returns true when the batch was stopped during this task.
    bool runOne(int index)
    {
        Task& task = *tasks_[index];  // the queue does not change while working
        TTerminateInfo done{index, false, false, {}};
        // A task without output reports an exception event, and the batch goes on with the next
        // task.
        if (!task.hasOutput) {
            done.Exception = true;
            done.ExceptionMsg = "The task has no output.";
            post([this, done] { terminated(done); });
            return false;
        }
        const int64_t total = task.totalUs;
        int64_t lastProgress = monotonicUs();
        TranscodeHooks hooks;
        hooks.stop = &stop_;
        hooks.pausePoint = [this] { waitWhilePaused(); };
        // The hooks are set only when the output wants them and the caller supplied the event, and
        // videoReach also needs videoHook. Each call passes the gate with the run's opening, and
        // hookingEncoder marks the thread so that a Stop from inside the hook does not join.
        if (task.output.hook && Events().OnVideoInputHook)
            hooks.videoHook = [this, index, opening = runOpening_](VideoFrame& frame) {
                gate_->pass(opening, [&] {
                    hookingEncoder = this;
                    Events().OnVideoInputHook(index, frame);
                    hookingEncoder = nullptr;
                });
            };
        if (hooks.videoHook && Events().OnVideoInputReach)
            hooks.videoReach = [this, index, opening = runOpening_](int64_t timeUs, int width, int height) {
                // If the gate does not run the callback, a default HookReach is returned.
                HookReach reach;
                gate_->pass(opening, [&] {
                    hookingEncoder = this;
                    reach = Events().OnVideoInputReach(index, timeUs, width, height);
                    hookingEncoder = nullptr;
                });
                return reach;
            };
        // Throttled by wall-clock time, not by media time: with the default 500 ms, any call less
        // than that after the last event is dropped.
        hooks.progress = [&](int64_t current) {
            const int64_t now = monotonicUs();
            if (now - lastProgress < progressIntervalUs_) return;
            lastProgress = now;
            const TProgressInfo info{index, current, total};
            post([this, info] {
                if (Events().OnProgress) Events().OnProgress(info);
            });
        };
        // The opened inputs are read by this run; a later run of the same task opens them anew.
        const TranscodeResult result = transcode(task.inputSpecs, std::move(task.inputs), task.output, hooks);
        // The vector was moved out, and clearing it leaves it surely empty, which reopenInputs
        // takes as the sign to open the inputs again.
        task.inputs.clear();
        // A stop counts neither as finished nor as an exception.
        done.Finished = result.ok && !result.stopped;
        done.Exception = !result.ok;
        done.ExceptionMsg = result.error;
        done.DamagedPackets = result.damagedPackets;
        post([this, done] { terminated(done); });
        // A stop_ raised just after transcode returned also counts, so runBatch starts no further
        // task.
        return result.stopped || stop_;
    }

    void terminated(const TTerminateInfo& info) const
    {
        if (Events().OnTerminate) Events().OnTerminate(info);
    }

    // mutable so that the const TaskCount, GetOutputOptions and LastError can lock it.
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Task>> tasks_;
    std::string lastError_;
    std::mutex dispatchMutex_;
    Dispatcher dispatcher_;
    std::mutex pauseMutex_;
    std::condition_variable pauseCv_;
    std::thread worker_;
    std::atomic<bool> working_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> stop_{false};
    std::atomic<int> priority_{3};
    std::atomic<int64_t> progressIntervalUs_{kProgressIntervalUs};
    std::atomic<pid_t> workerTid_{0};
    // Shared with the events waiting in the dispatcher, which may outlive this encoder.
    std::shared_ptr<EventGate> gate_ = std::make_shared<EventGate>();
    uint64_t runOpening_ = 0;  // written before the worker starts, read by it
};

}  // namespace

std::unique_ptr<TFFEncoder> createEncoder(TEncoderEvents events)
{
    return std::make_unique<Encoder>(std::move(events));
}

}  // namespace qv::engine
