// A scripted encoder and engine for batch tests: every call is journalled, failures are set
// per operation, and events are raised by the test itself.
#pragma once

#include "engine/EngineApi.h"

#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qv::test {

// Stands in for the engine's encoder: each command appends an entry to journal, and the tasks
// vector plays the queue. failAddTask, failAddInput and failSetOutput make the matching call
// return -1 after copying error into lastError.
class ScriptedEncoder : public TFFEncoder {
public:
    ScriptedEncoder() = default;
    explicit ScriptedEncoder(TEncoderEvents events) : TFFEncoder(std::move(events)) {}
    // One queued job: inputs in the order they were added, the first from AddTask, plus the output
    // name and options that SetOutput stores.
    struct Task {
        std::vector<std::pair<std::string, TInputOptions>> inputs;
        std::string output;
        TOutputOptions outputOptions;
    };

    // Operations that fail, with the error they leave.
    bool failAddTask = false, failAddInput = false, failSetOutput = false;
    std::string error = "scripted failure";
    // Runs inside SetOutput just before lastError is set, on whatever thread called SetOutput.
    std::function<void()> onSetOutputFailure;  // e.g. the engine logging its reason
    // StartTask sets working and Stop clears it; ClearTasks refuses while it is set, and Pause
    // copies it into paused.
    bool working = false, paused = false;
    int priority = 3;
    std::vector<Task> tasks;
    // One entry per call, in call order, failed calls included, because each journalled method
    // pushes its entry before checking any failure flag; queries such as TaskCount and Working
    // leave no entry.
    std::vector<std::string> journal;

    void SetDispatcher(Dispatcher) override {}
    // Called before the journal entry and before failAddTask is read, so a hook can block the
    // calling thread or set failAddTask for this very call.
    std::function<void(const std::string& fileName)> onAddTask;  // e.g. hold a set-up there
    int AddTask(const std::string& fileName, const TInputOptions& input) override
    {
        if (onAddTask) onAddTask(fileName);
        journal.push_back("AddTask " + fileName);
        if (failAddTask) return fail();
        tasks.push_back(Task{{{fileName, input}}, {}, {}});
        // The new task's index is its position in tasks, so the first AddTask returns 0.
        return int(tasks.size()) - 1;
    }
    int AddInput(int task, const std::string& fileName, const TInputOptions& input) override
    {
        journal.push_back("AddInput " + fileName);
        // An index outside tasks fails just as failAddInput does.
        if (failAddInput || task < 0 || task >= int(tasks.size())) return fail();
        tasks[size_t(task)].inputs.emplace_back(fileName, input);
        // AddTask's own input sits at index 0, so the first AddInput on a task returns 1.
        return int(tasks[size_t(task)].inputs.size()) - 1;
    }
    int SetOutput(int task, const std::string& fileName, const TOutputOptions& output) override
    {
        journal.push_back("SetOutput " + fileName);
        if (failSetOutput || task < 0 || task >= int(tasks.size())) {
            if (onSetOutputFailure) onSetOutputFailure();
            return fail();
        }
        tasks[size_t(task)].output = fileName;
        tasks[size_t(task)].outputOptions = output;
        return 0;
    }
    // The task index is ignored and the call always succeeds.
    bool StartTask(int) override
    {
        journal.push_back("StartTask");
        working = true;
        // working is already true when onStart runs, so the hook sees a running encoder.
        if (onStart) onStart(*this);
        return true;
    }
    std::function<void(ScriptedEncoder&)> onStart;  // e.g. queue the batch's end
    bool Pause() override
    {
        journal.push_back("Pause");
        // Pause succeeds only while working, and paused records that result.
        paused = working;
        return working;
    }
    bool Resume() override
    {
        journal.push_back("Resume");
        // Returns whether the encoder was paused, so a Resume without an earlier Pause returns
        // false.
        const bool was = paused;
        paused = false;
        return was;
    }
    bool Paused() const override { return paused; }
    bool Stop(bool wait) override
    {
        // wait changes only the journal entry, which lets tests tell Stop(true) from Stop(false);
        // the queued tasks stay.
        journal.push_back(wait ? "Stop(true)" : "Stop(false)");
        working = false;
        paused = false;
        return true;
    }
    bool ClearTasks() override
    {
        journal.push_back("ClearTasks");
        if (working) return false;
        tasks.clear();
        return true;
    }
    bool RemoveTask(int task) override
    {
        journal.push_back("RemoveTask");
        if (task < 0 || task >= int(tasks.size())) return false;
        // Erasing shifts every later task's index down by one.
        tasks.erase(tasks.begin() + task);
        return true;
    }
    int TaskCount() const override { return int(tasks.size()); }
    std::string GetOutputOptions(int task, int) const override
    {
        // Returns the task's output file name, not its options; an index out of range gives an
        // empty string and the second argument is ignored.
        return task >= 0 && task < int(tasks.size()) ? tasks[size_t(task)].output : std::string();
    }
    bool Working() const override { return working; }
    void SetThreadPriority(int p) override { priority = p; }
    int ThreadPriority() const override { return priority; }
    std::string LastError() const override { return lastError; }

    // Matches whole entries only, so called("Stop") is false after Stop(true).
    bool called(const std::string& entry) const
    {
        for (const std::string& e : journal)
            if (e == entry) return true;
        return false;
    }

    std::string lastError;

private:
    // Shared exit for the failing add and set calls: it records the scripted error and yields -1.
    int fail()
    {
        lastError = error;
        return -1;
    }
};

class ScriptedLogger : public TFFLogger {
public:
    void SetDispatcher(Dispatcher d) override { dispatcher = std::move(d); }
    void log(const std::string& line)
    {
        // line is captured by value so the message outlives log() when the dispatcher runs it
        // later.
        auto deliver = [this, line] {
            if (OnLog) OnLog(0, LogError, line);
        };
        // Without a dispatcher, OnLog runs at once on the calling thread.
        if (dispatcher) dispatcher(deliver);
        else deliver();
    }
    Dispatcher dispatcher;
};

class ScriptedWaveAdapter : public TWaveInputAdapter {
public:
    // A fixed identity, so a test can pick the adapter out of a task's input names.
    int64_t Identity() const override { return 4242; }
};

// Hands out scripted encoders; the first one made is the main window's.
class ScriptedEngine : public IEngine {
public:
    bool LoadLibraries(const std::string&) override { return true; }
    bool LibrariesLoaded() const override { return true; }
    std::string LibraryVersions() const override { return "scripted 1.0\n"; }
    std::unique_ptr<TFFDecoder> CreateDecoder() override { return nullptr; }
    // The caller owns the encoder; encoders only keeps its raw pointer, in creation order, and
    // that pointer dangles once the caller destroys it.
    std::unique_ptr<TFFEncoder> CreateEncoder(TEncoderEvents events) override
    {
        auto encoder = std::make_unique<ScriptedEncoder>(std::move(events));
        encoders.push_back(encoder.get());
        return encoder;
    }
    std::unique_ptr<TFFPlayer> CreatePlayer(TPlayerEvents) override { return nullptr; }
    std::unique_ptr<TWaveInputAdapter> CreateWaveInputAdapter(TWaveReadEvent) override
    {
        return std::make_unique<ScriptedWaveAdapter>();
    }
    TFFLogger& Logger() override { return logger; }
    std::string GuessDefaultEncoder(const std::string&, const std::string&) override { return {}; }
    std::string AacEncoderName() override { return "aac"; }

    std::vector<ScriptedEncoder*> encoders;  // not owned
    ScriptedLogger logger;
};

// Holds a batch set-up thread at its first AddTask until released; armed again by holdAt.
class SetUpGate {
public:
    // Both flags are reset under the lock before the hook is installed, so a gate released earlier
    // holds again; the hook replaces any onAddTask already set.
    void holdAt(ScriptedEncoder& encoder)
    {
        {
            std::lock_guard lock(mutex_);
            reached_ = released_ = false;
        }
        encoder.onAddTask = [this](const std::string&) {
            std::unique_lock lock(mutex_);
            reached_ = true;
            // The predicate covers spurious wakeups and a release that came before the wait; every
            // AddTask on the held encoder blocks here until release.
            open_.wait(lock, [this] { return released_; });
        };
    }
    bool reached()
    {
        std::lock_guard lock(mutex_);
        return reached_;
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        // released_ stays true after this, so later AddTask calls pass straight through until the
        // next holdAt.
        released_ = true;
        open_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable open_;
    bool reached_ = false, released_ = false;
};

}  // namespace qv::test
