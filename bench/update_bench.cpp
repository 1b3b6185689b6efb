// The update over loopback: a 50 MB file downloaded through the real update window (offscreen)
// from a server on a thread of its own, with the window's longest stall and the bar's longest
// pause; the digest list's verification with the file's SHA-256; and the update program's time
// from the moment the program lets go of its lock to the restarted program running.
#include "output/UpdataForm.h"
#include "common/UpdateTestServer.h"
#include "platform/PromptService.h"
#include "platform/Services.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

using namespace qv;

// Decimal megabytes, matching the 1e6 used for MB_per_s.
constexpr qint64 kFileBytes = 50 * 1000 * 1000;

QByteArray bigFile()
{
    // Built once, on first use, from a linear congruential generator with a fixed seed, so every
    // call and every run gets the same bytes. Each byte is the top 8 bits of the state. QByteArray
    // is implicitly shared, so returning it by value does not copy the 50 MB.
    static const QByteArray bytes = [] {
        QByteArray data(kFileBytes, Qt::Uninitialized);
        quint32 state = 12345;
        for (qint64 i = 0; i < data.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            data[i] = static_cast<char>(state >> 24);
        }
        return data;
    }();
    return bytes;
}

// The test server, living on a thread of its own so that its writes never hold the window's.
struct ServerThread {
    QThread thread;
    QObject context;
    qvtest::UpdateTestServer* server = nullptr;

    // The server is created through a blocking queued call on the thread, so it belongs to that
    // thread, and the constructor returns only once server is set.
    ServerThread()
    {
        thread.start();
        context.moveToThread(&thread);
        QMetaObject::invokeMethod(&context, [this] { server = new qvtest::UpdateTestServer; },
                                  Qt::BlockingQueuedConnection);
    }
    // The server is deleted on its own thread before the thread is stopped and joined.
    ~ServerThread()
    {
        QMetaObject::invokeMethod(&context, [this] { delete server; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    void set(const QByteArray& path, const QByteArray& body)
    {
        // Captures by copy and blocks until the server has stored the body.
        QMetaObject::invokeMethod(&context, [=, this] { server->set(path, body); },
                                  Qt::BlockingQueuedConnection);
    }
};

void BM_DownloadOverLoopback(benchmark::State& state)
{
    FakeServices services;
    FakePromptService prompts;
    const SigningKeys keys = newSigningKeys();
    ServerThread server;
    DigestList list;
    list.version = "5.2";
    list.files["big.bin"] = digestOf(bigFile());
    // The digest list is signed with the secret key. The window is given the matching public key.
    server.set("/update.ini.digests", signedDigestList(list, keys.secretKey));
    server.set("/big.bin_", bigFile());

    // These values carry over between iterations. The two worst values are the maximum over all
    // iterations, while MB_per_s comes from the last one.
    double worstBlockMs = 0, worstBarPauseMs = 0, megabytesPerSecond = 0;
    for (auto _ : state) {
        QTemporaryDir temp;
        AppFolders folders;
        folders.programFolder = temp.filePath("inst/");
        folders.userDataFolder = temp.filePath("user/");
        QDir().mkpath(folders.programFolder);
        QDir().mkpath(folders.userDataFolder);
        TUpdata_form window(UpdateEndpoint{server.server->url("/update.ini"), keys.publicKey},
                            UpdatePlace{folders.programFolder, folders.userDataFolder},
                            Settings(folders), UpdateWindowHost{&services.processes, {}, {}});
        UpdateInfo info;
        info.newest = 5.2;
        info.files = {UpdateFile{server.server->url("/big.bin_").toString(), "12345678"}};
        window.prepare(info);

        QElapsedTimer clock;
        // -1 means not yet. The measurements count only between fileStarted and ended.
        qint64 started = -1, ended = -1, lastTick = -1, lastBarMove = -1;
        QTimer ticker;
        // Ticks every 5 ms. A stalled event loop shows up as a longer gap between ticks, and that
        // gap itself is recorded, so a blocked window reads as, for example, 40 ms.
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (started >= 0 && ended < 0 && lastTick >= 0)
                worstBlockMs = std::max(worstBlockMs, (now - lastTick) / 1e6);
            lastTick = now;
        });
        QObject::connect(&window.downloads(), &UpdateDownloads::fileStarted, [&] {
            // Resets lastBarMove, so the first bar pause counts from the start of the download.
            started = lastBarMove = clock.nsecsElapsed();
        });
        QObject::connect(window.progressBar, &QProgressBar::valueChanged, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (started >= 0 && ended < 0) worstBarPauseMs = std::max(worstBarPauseMs, (now - lastBarMove) / 1e6);
            lastBarMove = now;
        });
        QObject::connect(&window.downloads(), &UpdateDownloads::ended, [&] { ended = clock.nsecsElapsed(); });
        clock.start();
        ticker.start();
        window.show();
        while (window.isVisible()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Success is judged only by the text of the last prompt shown.
        if (prompts.shown.empty() || prompts.shown.back().text != kDownloadingFinishedText) {
            state.SkipWithError("the download did not finish");
            return;
        }
        const double seconds = (ended - started) / 1e9;
        // The reported time is the span from fileStarted to ended, so building the window and
        // finishing afterwards are not counted.
        state.SetIterationTime(seconds);
        megabytesPerSecond = kFileBytes / 1e6 / seconds;
    }
    state.counters["MB_per_s"] = megabytesPerSecond;
    state.counters["window_worst_block_ms"] = worstBlockMs;
    state.counters["bar_longest_pause_ms"] = worstBarPauseMs;
}
BENCHMARK(BM_DownloadOverLoopback)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VerifyListAndFile(benchmark::State& state)
{
    const SigningKeys keys = newSigningKeys();
    DigestList list;
    list.version = "5.2";
    list.files["big.bin"] = digestOf(bigFile());
    const QByteArray text = signedDigestList(list, keys.secretKey);
    for (auto _ : state) {
        const auto verified = verifiedDigestList(text, keys.publicKey, 5.2);
        // Each iteration verifies the signed list and hashes the whole 50 MB file with SHA-256,
        // then compares the result to the list's entry for big.bin.
        const QByteArray sha = QCryptographicHash::hash(bigFile(), QCryptographicHash::Sha256);
        if (!verified || verified->files.at("big.bin").sha256 != sha) state.SkipWithError("not verified");
    }
}
BENCHMARK(BM_VerifyListAndFile)->Unit(benchmark::kMillisecond);

// QV_STAGE_DIR must be a string-literal macro for this concatenation to compile.
QString stagedUpgrade() { return QStringLiteral(QV_STAGE_DIR "/Upgrade"); }

void BM_UpgradeAfterTheProgramEnded(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir temp;
        const QString install = temp.filePath("inst/");
        const QString user = temp.filePath("user/");
        const QString runtime = temp.filePath("runtime");
        for (const QString& folder : {install, user, runtime}) QDir().mkpath(folder);
        QFile::copy(stagedUpgrade(), install + "Upgrade");
        QFile program(install + "Quorvel");
        program.open(QIODevice::WriteOnly);
        // The program written here only creates "started" beside itself, so that file appearing
        // marks the restarted program running.
        program.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile download(install + "big.bin_");
        download.open(QIODevice::WriteOnly);
        download.write(bigFile());
        download.close();
        QFile list(user + "Update.dat");
        list.open(QIODevice::WriteOnly);
        // The update list holds the program's name, then the downloaded file's path, each ending
        // in CRLF.
        list.write(("Quorvel\r\n" + install + "big.bin_\r\n").toUtf8());
        list.close();

        QLockFile running(runtime + "/Quorvel_Software.lock");
        // The lock is taken without waiting and held while Upgrade starts. Upgrade's
        // XDG_RUNTIME_DIR points at the same folder.
        running.tryLock(0);
        QProcess upgrade;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", runtime);
        upgrade.setProcessEnvironment(environment);
        upgrade.setWorkingDirectory(user);
        upgrade.start(install + "Upgrade", {});
        upgrade.waitForStarted();
        QThread::msleep(300);  // the program is still ending

        QElapsedTimer clock;
        clock.start();
        // The clock starts at the release of the lock, so the 300 ms before it are not counted.
        running.unlock();
        while (!QFile::exists(install + "started") && clock.elapsed() < 30000) QThread::msleep(1);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        upgrade.waitForFinished();
        // The install counts as done only if big.bin exists once Upgrade has finished.
        if (!QFile::exists(install + "big.bin")) state.SkipWithError("nothing was installed");
    }
}
BENCHMARK(BM_UpgradeAfterTheProgramEnded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
