// The preview player end to end: plays a clip through the real hook (the template's layers
// and, optionally, effects), sound through SDL's disk driver, and reports what the issue of
// the preview asks to measure. Run by bench/player_e2e.sh, which makes the clip.
//   player_bench CLIP TEMPLATE [--effects]
#include "core/BatchRun.h"
#include "core/Effects.h"
#include "core/Template.h"
#include "engine/EngineApi.h"
#include "layers/LayerList.h"

#include <QGuiApplication>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace qv;
using Clock = std::chrono::steady_clock;

namespace {

// Milliseconds since t on the steady clock, kept as a double so short waits keep their fraction.
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Resident size in KB. The second field of /proc/self/statm counts resident pages, which are
// scaled by the page size (for example 4096 / 1024 = 4 KB per page). If the file cannot be read,
// resident stays 0.
long rssKb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Returns 0 when stat fails, so a missing or not yet created sound file reads as empty.
long fileBytes(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? long(st.st_size) : 0;
}

// Nearest-rank percentile of a copy, at index p × (n − 1) + 0.5 truncated. For example, 15 seeks
// with p = 0.5 give 7.5, which becomes index 7, the median. The min keeps the index inside the
// vector; an empty vector gives 0.
double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// pts is compared below with times in microseconds: the hook's time, the seek targets and audioUs.
struct Present {
    int64_t pts;
    Clock::time_point at;
};

// The sound file growing: the disk driver writes what it plays as it starts playing it, then
// waits for as long as it lasts.
struct Growth {
    Clock::time_point at;
    // The file's size before (from) and after (to) the change the watcher saw at the given moment.
    long from, to;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: player_bench CLIP TEMPLATE [--effects]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const std::string clip = argv[1];
    const bool effectsOn = argc > 3 && std::string(argv[3]) == "--effects";
    // Read from SDL_DISKAUDIOFILE and empty when that variable is unset; fileBytes then always
    // returns 0, and the sound analysis below is skipped.
    const std::string audioFile = std::string(std::getenv("SDL_DISKAUDIOFILE") ? std::getenv("SDL_DISKAUDIOFILE") : "");

    WatermarkTemplate t;
    QString error;
    if (!loadTemplate(QString::fromLocal8Bit(argv[2]), t, error)) {
        std::fprintf(stderr, "template: %s\n", qPrintable(error));
        return 2;
    }
    LayerList layers;
    buildLayers(t, layers);
    VideoEffects effects;
    if (effectsOn) {
        effects.settings.Blur = 3;
        effects.settings.Saturation = 80;
    }

    IEngine* engine = qvengine_instance();
    if (!engine->LoadLibraries({})) return 1;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Present> presents;
    std::vector<TPlayState> states;
    std::atomic<bool> recording{true};
    Clock::time_point firstPictureAt{};
    TPlayerEvents events;
    // Each callback appends under mutex and notifies changed, which wakes the wait after Open.
    events.OnState = [&](TPlayState s) {
        std::lock_guard lock(mutex);
        states.push_back(s);
        changed.notify_all();
    };
    // pts is set to the player's time before the batch drawing path runs, so the layers' keys and
    // the later Present records both use that time.
    events.OnVideoHook = [&](VideoFrame& frame, int64_t time, bool&) {
        frame.pts = time;
        DrawBatchFrame(layers, effects, frame, true);
    };
    events.OnPresent = [&](const VideoFrame& picture) {
        std::lock_guard lock(mutex);
        // The first present fixes firstPictureAt. Later presents are kept only while recording is
        // true, so pictures shown during the seeks are left out.
        if (presents.empty()) firstPictureAt = Clock::now();
        if (recording) presents.push_back({picture.pts, Clock::now()});
        changed.notify_all();
    };
    std::vector<Growth> growths;
    // Polls the sound file's size every 0.5 ms until recording ends and records each change.
    // growths is written only by this thread, and main reads it only after join.
    std::thread watcher([&] {
        long size = 0;
        while (recording) {
            const long now = fileBytes(audioFile);
            if (now != size) growths.push_back({Clock::now(), size, now});
            size = now;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    auto player = engine->CreatePlayer(events);
    player->SetDisplaySize(960, 540);
    const long rssBefore = rssKb();
    const auto openedAt = Clock::now();
    player->Open(clip, false);
    long rssPeak = rssBefore;
    {
        std::unique_lock lock(mutex);
        // Waits until psEnd appears among the states, giving up after 60 s. The 100 ms timeout
        // also wakes the loop, so the resident size is sampled at least that often during
        // playback.
        while (std::find(states.begin(), states.end(), psEnd) == states.end() && msSince(openedAt) < 60000) {
            changed.wait_for(lock, std::chrono::milliseconds(100));
            rssPeak = std::max(rssPeak, rssKb());
        }
    }
    // Ends the recording before the seeks; after the join, growths is complete and no longer
    // written.
    recording = false;
    watcher.join();
    const double firstPictureMs = std::chrono::duration<double, std::milli>(firstPictureAt - openedAt).count();

    // Pictures shown against pictures due (distinct times; 30 fps × 20 s).
    std::vector<int64_t> shownTimes;
    for (const Present& p : presents) shownTimes.push_back(p.pts);
    std::sort(shownTimes.begin(), shownTimes.end());
    // A pts presented more than once counts once against the 600 due.
    shownTimes.erase(std::unique(shownTimes.begin(), shownTimes.end()), shownTimes.end());
    const double due = 600;

    // Sound against pictures: at a picture's present, the sound heard is the last write's first
    // byte plus what has played of it since (less the silence before the first sound).
    std::vector<double> offsetsMs, behindMs;  // behind: how far the picture is behind the sound
    if (!audioFile.empty()) {
        std::ifstream raw(audioFile, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(raw)), {});
        size_t firstSound = 0;
        // Looks for the first non-zero 16-bit pair; with no sound at all, firstSound stays 0.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            if (bytes[i] != 0 || bytes[i + 1] != 0) {
                firstSound = i;
                break;
            }
        // 176400 bytes a second: a present 10 ms after its growth adds 1764 bytes to that write's
        // start.
        const double bytesPerSecond = 44100.0 * 2 * 2;
        for (const Present& p : presents) {
            // upper_bound finds the first growth after the present, so the entry before it is the
            // last write seen by then. Presents that come before any growth are skipped.
            auto after = std::upper_bound(growths.begin(), growths.end(), p.at,
                                          [](Clock::time_point t, const Growth& g) { return t < g.at; });
            if (after == growths.begin()) continue;
            const Growth& last = *std::prev(after);
            const double playedBytes = std::chrono::duration<double>(p.at - last.at).count() * bytesPerSecond;
            // What has played is capped at the write's length. For example, a 17640-byte write
            // seen 150 ms earlier counts as 17640 bytes, not 26460.
            const double heard = double(last.from) + std::min(playedBytes, double(last.to - last.from));
            // Presents made during the leading silence have no sound position, so they are
            // skipped.
            if (heard <= double(firstSound)) continue;
            const double audioUs = (heard - double(firstSound)) / bytesPerSecond * 1e6;
            // The offset is an absolute difference; behind is signed and is positive when the
            // sound is ahead of the picture.
            offsetsMs.push_back(std::abs(double(p.pts) - audioUs) / 1000.0);
            behindMs.push_back((audioUs - double(p.pts)) / 1000.0);
        }
    }

    // Exact pictures after seeks while paused.
    player->Resume();  // from the end: plays again from the start
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    player->Pause();
    // The fixed seed 7 makes every run seek to the same 15 frames, all below index 590. For
    // example, frame 300 is expected at 10000000 µs.
    std::mt19937 random(7);
    std::vector<double> seekMs;
    for (int i = 0; i < 15; ++i) {
        const int frameIndex = int(random() % 590);
        const int64_t expected = int64_t(frameIndex) * 1'000'000 / 30;
        const auto at = Clock::now();
        player->Seek(SeekAccurate, expected);
        // A seek counts as done once the current frame's pts is within 1000 µs of the target, or
        // after 5 s; the 1 ms poll sets the resolution.
        while (std::llabs(player->CurrentFrame().pts - expected) > 1000 && msSince(at) < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        seekMs.push_back(msSince(at));
    }
    const auto stopAt = Clock::now();
    player->Stop(true);
    const double stopMs = msSince(stopAt);

    std::printf("effects                       %s\n", effectsOn ? "Blur 3 + Saturation 80" : "none");
    std::printf("pictures shown / due          %zu / %.0f = %.3f\n", shownTimes.size(), due, double(shownTimes.size()) / due);
    std::printf("sound to picture offset       p50 %.1f ms, p95 %.1f ms (%zu pictures)\n", percentile(offsetsMs, 0.5),
                percentile(offsetsMs, 0.95), offsetsMs.size());
    std::printf("picture behind the sound      p5 %.1f ms, p50 %.1f ms, p95 %.1f ms\n", percentile(behindMs, 0.05),
                percentile(behindMs, 0.5), percentile(behindMs, 0.95));
    std::printf("Play to first picture         %.1f ms\n", firstPictureMs);
    // seekMs always holds 15 values, so max_element has an element to dereference.
    std::printf("seek while paused, exact      median %.1f ms, worst %.1f ms (%zu seeks)\n", percentile(seekMs, 0.5),
                *std::max_element(seekMs.begin(), seekMs.end()), seekMs.size());
    std::printf("memory growth while playing   %.1f MB\n", double(rssPeak - rssBefore) / 1024.0);
    std::printf("Stop(true)                    %.1f ms\n", stopMs);
    return 0;
}
