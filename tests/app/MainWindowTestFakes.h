// A stand-in engine for main window tests: an encoder and a player that record what the window
// asks of them, in one shared journal with the test's own notes.
#pragma once

#include "app/MainWindow.h"
#include "common/WaitUntil.h"
#include "engine/EngineApi.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QThread>
#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

using Journal = std::vector<std::string>;

// An encoder that runs nothing: every task call fails with -1 or false, and only Stop leaves a
// trace, in the journal it points to but does not own. The journal must outlive the encoder, since
// Stop writes to it.
class RecordingEncoder : public TFFEncoder {
public:
    RecordingEncoder(Journal* journal, TEncoderEvents events) : TFFEncoder(std::move(events)), journal_(journal) {}
    void SetDispatcher(Dispatcher) override {}
    int AddTask(const std::string&, const TInputOptions&) override { return -1; }
    int AddInput(int, const std::string&, const TInputOptions&) override { return -1; }
    int SetOutput(int, const std::string&, const TOutputOptions&) override { return -1; }
    bool StartTask(int) override { return false; }
    bool Pause() override { return false; }
    bool Resume() override { return false; }
    bool Paused() const override { return false; }
    bool Stop(bool wait) override
    {
        // This is true only when all three handlers in Events() are empty. It lets the journal
        // show whether the window cleared the encoder's callbacks before asking it to stop.
        const bool handlersGone = !Events().OnProgress && !Events().OnTerminate && !Events().OnVideoInputHook;
        // For example, a waiting stop with no handlers left is logged as "encoder.Stop(true)
        // detached". A stop without waiting while any handler is still set is logged as
        // "encoder.Stop(false) attached".
        journal_->push_back(std::string("encoder.Stop(") + (wait ? "true" : "false") + ")" +
                            (handlersGone ? " detached" : " attached"));
        // It reports success, so the caller goes on as after a real stop.
        return true;
    }
    bool ClearTasks() override { return true; }
    bool RemoveTask(int) override { return false; }
    int TaskCount() const override { return 0; }
    std::string GetOutputOptions(int, int) const override { return {}; }
    bool Working() const override { return false; }
    void SetThreadPriority(int) override {}
    // This is a fixed value; SetThreadPriority discards what it is given.
    int ThreadPriority() const override { return 3; }
    std::string LastError() const override { return {}; }

private:
    Journal* journal_;
};

// A player with nothing to play that notes its stops.
class RecordingPlayer : public TFFPlayer {
public:
    // The player keeps a pointer to the same journal as the encoder, so a test can check the order
    // in which the window stops the two.
    explicit RecordingPlayer(Journal* journal) : journal_(journal) {}
    bool Open(const std::string&, bool) override { return false; }
    void Stop(bool wait) override { journal_->push_back(std::string("player.Stop(") + (wait ? "true" : "false") + ")"); }
    bool Pause() override { return false; }
    bool Resume() override { return false; }
    // Open fails and Paused reports true, so this player never looks as if it is playing.
    bool Paused() const override { return true; }
    bool Seek(int, int64_t) override { return false; }
    int VideoStreamIndex() const override { return -1; }
    int AudioStreamIndex() const override { return -1; }
    FrameBuffer CurrentFrame() const override { return {}; }
    void SetBitsPixel(int) override {}
    void SetAspectRatio(double) override {}
    double AspectRatio() const override { return 0; }
    void SetAudioVolume(int) override {}
    // This is a fixed value; SetAudioVolume and SetMute store nothing.
    int AudioVolume() const override { return 255; }
    void SetMute(bool) override {}
    bool Mute() const override { return false; }
    void SetScreenSize(int, int) override {}
    int ScreenWidth() const override { return 0; }
    int ScreenHeight() const override { return 0; }
    void SetDisplaySize(int, int) override {}
    std::string FileName() const override { return {}; }

private:
    Journal* journal_;
};

// An engine whose encoders and players all write to one journal. The decoder and wave adapter
// factories return null, and the libraries always report as loaded.
class FakeEngine : public IEngine {
public:
    explicit FakeEngine(Journal* journal) : journal_(journal) {}
    bool LoadLibraries(const std::string&) override { return true; }
    bool LibrariesLoaded() const override { return true; }
    std::string LibraryVersions() const override { return "fake 1.0\n"; }
    std::unique_ptr<TFFDecoder> CreateDecoder() override { return nullptr; }
    // Each call makes a new encoder that keeps the window's events, so its Stop can report whether
    // they were cleared.
    std::unique_ptr<TFFEncoder> CreateEncoder(TEncoderEvents events) override
    {
        return std::make_unique<RecordingEncoder>(journal_, std::move(events));
    }
    // The player events are dropped, so this player never calls back into the window.
    std::unique_ptr<TFFPlayer> CreatePlayer(TPlayerEvents) override
    {
        return std::make_unique<RecordingPlayer>(journal_);
    }
    std::unique_ptr<TWaveInputAdapter> CreateWaveInputAdapter(TWaveReadEvent) override { return nullptr; }
    // Reaching the logger aborts the process, so a test that needs a logger cannot pass silently
    // with this engine.
    TFFLogger& Logger() override { std::abort(); }
    std::string GuessDefaultEncoder(const std::string&, const std::string&) override { return {}; }
    std::string AacEncoderName() override { return {}; }

private:
    Journal* journal_;
};

// Folders of a test's own, a fake engine and a settable clock for a TForm1.
struct MainWindowWorld {
    // Every folder that setup() hands out lies under this temporary directory, which is removed
    // when the world is destroyed.
    QTemporaryDir temp;
    Journal journal;
    // The engine is declared after journal, so the journal exists before the engine takes its
    // address and is destroyed after the engine.
    FakeEngine engine{&journal};
    // The window reads this through setup().today on each call, so a test may change it at any
    // time.
    QDate today{2026, 12, 16};
    // Setting this false makes loadEngine return null, so a test can see how the window handles an
    // engine that fails to load.
    bool engineLoads = true;

    // The program folder path ends in a slash, so callers append file names directly, as in
    // programFolder() + "License.txt"; userDataFolder ends in one too.
    QString programFolder() const { return temp.filePath(QStringLiteral("program/")); }
    QString documentsFolder() const { return temp.filePath(QStringLiteral("Documents")); }
    QString userDataFolder() const { return documentsFolder() + QStringLiteral("/Brindlewick/Quorvel/"); }

    // It creates the program and documents folders, but not the fallback folder. The lambdas
    // capture this, so the world must outlive every window built from the returned setup.
    MainWindowSetup setup()
    {
        QDir().mkpath(programFolder());
        QDir().mkpath(documentsFolder());
        MainWindowSetup s;
        s.programFolder = programFolder();
        s.documentsFolder = documentsFolder();
        s.fallbackFolder = temp.filePath(QStringLiteral("share/Brindlewick/Quorvel/"));
        // This ignores both arguments and reads engineLoads on each call, not once when the setup
        // is made.
        s.loadEngine = [this](const QString&, QString*) -> IEngine* {
            return engineLoads ? &engine : nullptr;
        };
        s.today = [this] { return today; };
        return s;
    }

    // The same folders with the real media engine, for tests that decode and encode.
    MainWindowSetup setupWithRealEngine()
    {
        // It starts from setup(), so the folders are still made and the clock still reads today;
        // only the engine loader is replaced.
        MainWindowSetup s = setup();
        s.loadEngine = [](const QString&, QString*) -> IEngine* {
            IEngine* engine = qvengine_instance();
            // The libraries are loaded with an empty path. If loading fails the window gets null,
            // the same result as engineLoads set to false.
            return engine->LoadLibraries({}) ? engine : nullptr;
        };
        return s;
    }
};

}  // namespace qv::test
