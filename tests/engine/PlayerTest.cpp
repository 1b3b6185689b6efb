// The preview player with SDL's dummy audio driver (real-time pacing) and, for what is heard,
// its disk driver, which records the samples handed to the device.
#include "engine/EngineApi.h"
#include "engine/EngineInternal.h"
#include "common/MediaFixtures.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace qvtest;
using namespace std::chrono_literals;
using qv::TPlayState;

namespace {

// Gets the engine singleton and calls LoadLibraries with an empty list every time it is used; the
// result is not checked here.
qv::IEngine& engine()
{
    qv::IEngine* e = qvengine_instance();
    e->LoadLibraries({});
    return *e;
}

// Built by fixture from these ffmpeg arguments: 50 pictures of 40 ms each, the last starting at
// 1.96 s, a keyframe every 25 pictures, and stereo AAC sound as the second stream.
std::string playerClip() // 2 s, 25 fps, with sound
{
    return fixture("player.mp4", QStringList{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f",
                                             "lavfi", "-i", "sine=frequency=440:duration=2", "-c:v", "libx264", "-g",
                                             "25", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2"});
}

std::string audioOnlyClip()
{
    return fixture("audioonly.m4a", QStringList{"-f", "lavfi", "-i", "sine=frequency=330:duration=2", "-c:a", "aac"});
}

// Stored uncompressed so that the recorded samples can be compared with the file's samples one for
// one.
std::string toneWav()  // one second of a loud tone, 16-bit mono: what is played is what is stored
{
    return fixture("tone.wav", QStringList{"-f", "lavfi", "-i", "sine=frequency=440:duration=1:sample_rate=44100",
                                           "-af", "volume=0.9", "-c:a", "pcm_s16le"});
}

// 4096 'x' bytes under an .mp4 name, so no stream can be read from it. The result of open is not
// checked.
std::string brokenFile()
{
    const std::string path = tempPath("broken.mp4");
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(4096, 'x'));
    return path;
}

// Records what the player reports; events arrive on the player's threads (no dispatcher).
struct Recorder {
    // Guards every vector and counter below; note and waitFor both take it.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<TPlayState> states;
    std::vector<int64_t> positions;
    std::vector<int64_t> hookTimes;
    std::vector<int64_t> shownTimes;
    int presents = 0;
    int shownUnhooked = 0;  // pictures shown that the hook had not been given
    // Stays at -2 until OnFileOpen reports a duration, so a missing report can be told apart from
    // any value the engine reports.
    int64_t duration = -2;

    qv::TPlayerEvents events()
    {
        qv::TPlayerEvents e;
        // Each callback records its value under the lock through note, which then wakes any
        // waiter.
        e.OnFileOpen = [this](int64_t d, int, int, int, int) { note([&] { duration = d; }); };
        e.OnPosition = [this](int64_t t) { note([&] { positions.push_back(t); }); };
        e.OnState = [this](TPlayState s) { note([&] { states.push_back(s); }); };
        e.OnVideoHook = [this](qv::VideoFrame&, int64_t t, bool&) { note([&] { hookTimes.push_back(t); }); };
        e.OnPresent = [this](const qv::VideoFrame& picture) {
            note([&] {
                ++presents;
                shownTimes.push_back(picture.pts);
                // A picture whose time the hook was never given counts as shown unhooked. This
                // relies on the hook running before OnPresent for the same picture.
                if (std::find(hookTimes.begin(), hookTimes.end(), picture.pts) == hookTimes.end()) ++shownUnhooked;
            });
        };
        return e;
    }
    // Runs f under the lock and notifies only after releasing it, so a woken waiter can take the
    // lock at once.
    template <class F>
    void note(F&& f)
    {
        {
            std::lock_guard lock(mutex);
            f();
        }
        changed.notify_all();
    }
    // wait_for with a predicate checks it under the lock after each wake and returns its last
    // value at the timeout, so a state recorded before the wait began still counts.
    template <class P>
    bool waitFor(P&& pred, std::chrono::milliseconds timeout = 15s)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, pred);
    }
    // True once s has been reported at any point, not only when it is the most recent state.
    bool waitState(TPlayState s, std::chrono::milliseconds timeout = 15s)
    {
        return waitFor([&] { return std::find(states.begin(), states.end(), s) != states.end(); }, timeout);
    }
    int stateCount(TPlayState s)
    {
        std::lock_guard lock(mutex);
        return int(std::count(states.begin(), states.end(), s));
    }
};

// adjacent_find with greater_equal finds the first value that is not below its successor. Finding
// none means strictly rising, so a repeated time fails; an empty or one-element list passes.
bool strictlyRising(const std::vector<int64_t>& times)
{
    return std::adjacent_find(times.begin(), times.end(), std::greater_equal<>()) == times.end();
}

// The hook's contract whatever the load: every picture shown went through the hook first,
// the hook was given each picture once, in order, at the file's own times (a picture every
// frameUs). Late pictures may skip the hook and the screen, but never the first or the last
// picture of the file, which stays on screen after the end.
void expectEveryShownPictureHooked(Recorder& rec, int64_t frameUs, int64_t lastPictureUs)
{
    std::lock_guard lock(rec.mutex);
    ASSERT_FALSE(rec.shownTimes.empty());
    EXPECT_EQ(rec.shownUnhooked, 0) << "pictures shown without the hook";
    EXPECT_TRUE(strictlyRising(rec.hookTimes)) << "each picture hooked once, in order";
    EXPECT_TRUE(strictlyRising(rec.shownTimes)) << "each picture shown once, in order";
    // At 25 fps frameUs is 40,000, so every hook time must be a whole number of pictures, for
    // example 1,960,000 = 49 × 40,000.
    EXPECT_TRUE(std::all_of(rec.hookTimes.begin(), rec.hookTimes.end(), [&](int64_t t) { return t % frameUs == 0; }))
        << "the hook is given each picture's time from the file start";
    EXPECT_EQ(rec.shownTimes.front(), 0);
    EXPECT_EQ(rec.shownTimes.back(), lastPictureUs);
}

// Rows of shown that differ from the picture at timeUs as the prober decodes it; -1 when the
// sizes differ.
int rowsDifferingFromDecoded(const qv::FrameBuffer& shown, qv::TFFDecoder& decoder, int64_t timeUs)
{
    qv::FrameBuffer decoded;
    // A failed seek, decode or copy returns -1, the same as a size mismatch, so a caller that
    // expects 0 fails either way.
    if (!decoder.Seek(qv::SeekAccurate, timeUs) || !decoder.Decode() || !decoder.CopyToBitmap(decoded)) return -1;
    if (shown.width != decoded.width || shown.height != decoded.height) return -1;
    int rowsDiffering = 0;
    for (int y = 0; y < shown.height; ++y)
        rowsDiffering += std::memcmp(&shown.pixels[size_t(y) * shown.stride], &decoded.pixels[size_t(y) * decoded.stride],
                                     size_t(shown.width) * 4) != 0;
    return rowsDiffering;
}

// Polls every 10 ms. After the deadline the predicate is checked one more time, so a condition met
// during the last sleep still counts.
bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 10s)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return pred();
}

}  // namespace

TEST(Player, PlaysToTheEndWithRisingPositionsAndEveryPictureHooked)
{
    Recorder rec;
    auto player = engine().CreatePlayer(rec.events());
    ASSERT_TRUE(player->Paused()) << "nothing open counts as paused";
    EXPECT_EQ(player->VideoStreamIndex(), -1);
    ASSERT_TRUE(player->Open(playerClip(), false));
    EXPECT_EQ(player->FileName(), playerClip());
    // Each wait allows up to 15 s, so a player that never starts or never ends fails here instead
    // of hanging.
    ASSERT_TRUE(rec.waitState(qv::psPlay));
    ASSERT_TRUE(rec.waitState(qv::psEnd));
    {
        std::lock_guard lock(rec.mutex);
        EXPECT_NEAR(rec.duration, 2'000'000, 100'000);
        EXPECT_GE(rec.positions.size(), 6u) << "4 to 10 positions a second";
        EXPECT_LE(rec.positions.size(), 25u);
        EXPECT_TRUE(std::is_sorted(rec.positions.begin(), rec.positions.end()));
        EXPECT_GE(rec.positions.back(), 1'800'000);
    }
    // 40,000 µs per picture at 25 fps; the last of the 50 pictures starts at 1,960,000.
    expectEveryShownPictureHooked(rec, 40'000, 1'960'000);
    // Once playback has ended, the player reports itself as paused again.
    EXPECT_TRUE(player->Paused());
    EXPECT_EQ(player->CurrentFrame().width, 320);
    // The indices follow the fixture's input order: video from the first source, sound from the
    // second.
    EXPECT_EQ(player->VideoStreamIndex(), 0);
    EXPECT_EQ(player->AudioStreamIndex(), 1);
}

// A hook that stalls near the end: the pictures after it are late, skip the hook and are not
// shown, yet every picture shown was drawn, and the file's last picture is the one that stays.
TEST(Player, PicturesLateForTheHookAreDroppedButNeverTheLast)
{
    Recorder rec;
    // Holds -1 until the hook stalls. compare_exchange_strong replaces -1 only once, so exactly
    // one picture stalls.
    std::atomic<int64_t> stalledAt{-1};
    qv::TPlayerEvents events = rec.events();
    events.OnVideoHook = [&](qv::VideoFrame&, int64_t t, bool&) {
        // The first picture drawn from 1.6 s on (pictures before may be late already on a busy
        // machine) holds the hook past the end of the file.
        int64_t none = -1;
        // A 600 ms hold from 1.6 s or later carries the clock past the 2 s end of the file.
        if (t >= 1'600'000 && stalledAt.compare_exchange_strong(none, t)) std::this_thread::sleep_for(600ms);
        rec.note([&] { rec.hookTimes.push_back(t); });
    };
    auto player = engine().CreatePlayer(std::move(events));
    ASSERT_TRUE(player->Open(noAudioMp4(), false));
    ASSERT_TRUE(rec.waitState(qv::psEnd));
    expectEveryShownPictureHooked(rec, 40'000, 1'960'000);
    EXPECT_EQ(player->CurrentFrame().pts, 1'960'000);
    std::lock_guard lock(rec.mutex);
    ASSERT_GE(stalledAt, 1'600'000);
    ASSERT_LT(stalledAt, 1'960'000) << "at most four pictures in a row skip the hook";
    // Counts the hook calls for pictures after the stalled one.
    const auto hookedAfter = std::count_if(rec.hookTimes.begin(), rec.hookTimes.end(), [&](int64_t t) { return t > stalledAt; });
    // Worked example: a stall at 1,600,000 leaves 9 later pictures (1,640,000 to 1,960,000), so
    // fewer than 9 of them may reach the hook.
    EXPECT_LT(hookedAfter, (1'960'000 - stalledAt) / 40'000) << "late pictures skip the hook";
}

TEST(Player, AfterTheEndTheLastPictureStaysAndResumeStartsOver)
{
    Recorder rec;
    auto player = engine().CreatePlayer(rec.events());
    ASSERT_TRUE(player->Open(noAudioMp4(), false));
    ASSERT_TRUE(rec.waitState(qv::psEnd));
    EXPECT_EQ(player->CurrentFrame().pts, 1'960'000) << "the last picture stays";
    ASSERT_TRUE(player->Resume());
    // Resuming after the end starts from the beginning, so the shown picture's time falls below
    // 0.5 s.
    ASSERT_TRUE(waitUntil([&] { return player->CurrentFrame().pts < 500'000; }));
    EXPECT_FALSE(player->Paused());
    // A second psEnd shows that the replay ran through to the end.
    ASSERT_TRUE(rec.waitFor([&] { return std::count(rec.states.begin(), rec.states.end(), qv::psEnd) == 2; }));
}

TEST(Player, PauseOnlyWhilePlayingResumeOnlyWhilePausedStopCloses)
{
    Recorder rec;
    auto player = engine().CreatePlayer(rec.events());
    ASSERT_TRUE(player->Open(playerClip(), false));
    ASSERT_TRUE(rec.waitState(qv::psPlay));
    // Waiting for three presented pictures makes sure the pause falls during playback.
    ASSERT_TRUE(rec.waitFor([&] { return rec.presents >= 3; }));
    EXPECT_FALSE(player->Resume()) << "resume acts only while paused";
    ASSERT_TRUE(player->Pause());
    EXPECT_FALSE(player->Pause());
    EXPECT_TRUE(player->Paused());
    std::this_thread::sleep_for(100ms);
    // The held time is read 100 ms after the pause, leaving time for a picture already on its way.
    // The next 400 ms, ten picture periods, must then show nothing new.
    const int64_t heldAt = player->CurrentFrame().pts;
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(player->CurrentFrame().pts, heldAt) << "a paused player shows no new pictures";
    ASSERT_TRUE(player->Resume());
    EXPECT_FALSE(player->Paused());
    ASSERT_TRUE(waitUntil([&] { return player->CurrentFrame().pts > heldAt; }));
    // After Stop the player reports nothing open: no streams, an empty picture and no file name.
    player->Stop(true);
    EXPECT_TRUE(player->Paused());
    EXPECT_EQ(player->VideoStreamIndex(), -1);
    EXPECT_EQ(player->AudioStreamIndex(), -1);
    EXPECT_EQ(player->CurrentFrame().width, 0);
    EXPECT_TRUE(player->FileName().empty());
    std::lock_guard lock(rec.mutex);
    // The refused Resume and the second Pause add no state, so the sequence is exactly these four.
    const std::vector<TPlayState> expected{qv::psPlay, qv::psPause, qv::psResume, qv::psStop};
    EXPECT_EQ(rec.states, expected);
}

TEST(Player, SeekWhilePausedStaysPausedOnTheExactPicture)
{
    Recorder rec;
    auto player = engine().CreatePlayer(rec.events());
    // Opened with true, the player reports psPause and, as checked at the end, never psPlay.
    ASSERT_TRUE(player->Open(playerClip(), true));
    ASSERT_TRUE(rec.waitState(qv::psPause));
    ASSERT_TRUE(waitUntil([&] { return player->CurrentFrame().width > 0; })) << "a paused open shows its first picture";
    EXPECT_EQ(player->CurrentFrame().pts, 0);

    struct Case {
        int64_t target, expected;
    } cases[] = {{1'200'000, 1'200'000}, {410'000, 400'000}, {30'000'000, 1'960'000}};
    // A separate decoder on the same file provides the reference pictures.
    auto decoder = engine().CreateDecoder();
    ASSERT_TRUE(decoder->LoadFile(playerClip()));
    for (const Case& c : cases) {
        ASSERT_TRUE(player->Seek(qv::SeekAccurate, c.target));
        ASSERT_TRUE(waitUntil([&] { return player->CurrentFrame().pts == c.expected; }))
            << c.target << " showed " << player->CurrentFrame().pts;
        EXPECT_TRUE(player->Paused());
        // The picture is the file's at that time, as the prober decodes it.
        EXPECT_EQ(rowsDifferingFromDecoded(player->CurrentFrame(), *decoder, c.expected), 0) << c.target;
    }
    std::lock_guard lock(rec.mutex);
    EXPECT_TRUE(rec.positions.empty()) << "no positions while paused";
    EXPECT_EQ(std::count(rec.states.begin(), rec.states.end(), qv::psPlay), 0);
}

// A hook that fails half way through its drawing: the failure is logged and the picture is
// shown as decoded, without what the hook had drawn.
TEST(Player, AHookThatThrowsIsLoggedAndItsPictureShownAsDecoded)
{
    std::mutex logMutex;
    std::vector<std::string> errors;
    // Keeps only messages at LogError or more severe (lower levels), under its own mutex because
    // the callback runs on the player's threads.
    engine().Logger().OnLog = [&](int, int level, const std::string& m) {
        std::lock_guard lock(logMutex);
        if (level <= qv::LogError) errors.push_back(m);
    };
    Recorder rec;
    qv::TPlayerEvents events = rec.events();
    events.OnVideoHook = [](qv::VideoFrame& frame, int64_t, bool&) {
        // Writes 0xFF over the first half of the frame's bytes before throwing, so a picture that
        // kept those rows would differ from the decoded one.
        std::memset(frame.data, 0xFF, size_t(frame.stride) * size_t(frame.height) / 2);
        throw std::runtime_error("layer drawing failed");
    };
    auto player = engine().CreatePlayer(std::move(events));
    ASSERT_TRUE(player->Open(playerClip(), true));
    ASSERT_TRUE(waitUntil([&] { return player->CurrentFrame().width > 0; }));
    auto decoder = engine().CreateDecoder();
    ASSERT_TRUE(decoder->LoadFile(playerClip()));
    // Zero differing rows shows that the half-drawn picture was discarded, not shown.
    EXPECT_EQ(rowsDifferingFromDecoded(player->CurrentFrame(), *decoder, 0), 0);
    // The player is destroyed before the log callback is cleared, so no callback can run after
    // errors and logMutex go out of scope.
    player.reset();
    engine().Logger().OnLog = nullptr;
    std::lock_guard lock(logMutex);
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                            [](const std::string& m) { return m.find("layer drawing failed") != std::string::npos; }));
}

TEST(Player, VideoOnlyAudioOnlyAndUnreadableFiles)
{
    struct Case {
        const char* name;
        std::string file;
        int video, audio;
        bool plays;
    } cases[] = {{"video only", noAudioMp4(), 0, -1, true},
                 {"audio only", audioOnlyClip(), -1, 0, true},
                 {"unreadable", brokenFile(), -1, -1, false}};
    for (const Case& c : cases) {
        Recorder rec;
        std::vector<std::string> logLines;
        std::mutex logMutex;
        engine().Logger().OnLog = [&](int, int level, const std::string& m) {
            std::lock_guard lock(logMutex);
            if (level <= qv::LogError) logLines.push_back(m);
        };
        auto player = engine().CreatePlayer(rec.events());
        // Open returns true even for the unreadable file; the failure shows only as a missing
        // psPlay and a logged error.
        ASSERT_TRUE(player->Open(c.file, false)) << c.name;
        if (c.plays) {
            ASSERT_TRUE(rec.waitState(qv::psEnd)) << c.name;
            std::lock_guard lock(rec.mutex);
            EXPECT_GE(rec.positions.size(), 6u) << c.name;
            EXPECT_TRUE(std::is_sorted(rec.positions.begin(), rec.positions.end())) << c.name;
            // Positions must reach at least 1.7 s of the 2 s clips.
            EXPECT_GE(rec.positions.back(), 1'700'000) << c.name;
        } else {
            // Allows 1.5 s for a play state that must never come.
            EXPECT_FALSE(rec.waitState(qv::psPlay, 1500ms)) << c.name;
            std::lock_guard lock(logMutex);
            EXPECT_FALSE(logLines.empty()) << c.name << ": a log line says why";
        }
        EXPECT_EQ(player->VideoStreamIndex(), c.video) << c.name;
        EXPECT_EQ(player->AudioStreamIndex(), c.audio) << c.name;
        // The player goes first, as above, because the log callback captures this iteration's
        // logLines and logMutex.
        player.reset();
        engine().Logger().OnLog = nullptr;
    }
}

TEST(Player, StopIsABarrierForTheHook)
{
    Recorder rec;
    std::atomic<bool> inHook{false};
    // Presents after Stop are counted through a replaced OnPresent, since rec's handlers are
    // overridden here.
    std::atomic<int> hookCalls{0}, presentsAfterStop{0};
    std::atomic<bool> stopped{false};
    qv::TPlayerEvents events = rec.events();
    events.OnVideoHook = [&](qv::VideoFrame&, int64_t, bool&) {
        inHook = true;
        ++hookCalls;
        // Each hook call holds for 300 ms, so the Stop below arrives while a call is running.
        std::this_thread::sleep_for(300ms);
        inHook = false;
    };
    events.OnPresent = [&](const qv::VideoFrame&) {
        if (stopped) ++presentsAfterStop;
    };
    auto player = engine().CreatePlayer(std::move(events));
    ASSERT_TRUE(player->Open(playerClip(), false));
    ASSERT_TRUE(waitUntil([&] { return inHook.load(); }));
    // Stop(false) must wait for the running hook call to return, which is why inHook is already
    // false right after it.
    player->Stop(false);
    stopped = true;
    EXPECT_FALSE(inHook) << "Stop returned while the hook still ran";
    const int calls = hookCalls;
    // 700 ms, more than two hook calls' worth of time, in which no new hook call or presented
    // picture may appear.
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(hookCalls, calls) << "a hook call started after Stop";
    EXPECT_EQ(presentsAfterStop, 0);
}

// The disk driver writes what the device is given; silence before the first sound differs
// between runs, so recordings are compared from their first non-zero sample.
namespace {

std::vector<int16_t> recordPlay(const std::string& file, const std::string& recording, int volume, bool mute)
{
    // SDL's disk driver writes the samples handed to the device into the file named here; it is
    // set before the player starts its sound.
    setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
    Recorder rec;
    auto player = engine().CreatePlayer(rec.events());
    // Volume and mute are set before Open, so they apply from the very first sample.
    player->SetAudioVolume(volume);
    player->SetMute(mute);
    player->Open(file, false);
    EXPECT_TRUE(rec.waitState(qv::psEnd)) << "the clock runs on, muted or not";
    // The recording is read only after the player has been destroyed.
    player.reset();
    QFile f(QString::fromStdString(recording));
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    // The bytes are read as 16-bit samples in the machine's byte order; an odd trailing byte is
    // dropped.
    std::vector<int16_t> samples(size_t(bytes.size()) / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::vector<int16_t> fromFirstSound(const std::vector<int16_t>& s)
{
    // Drops the leading zero samples, whose count varies between runs; an all-zero recording
    // becomes empty.
    auto first = std::find_if(s.begin(), s.end(), [](int16_t v) { return v != 0; });
    return {first, s.end()};
}

}  // namespace

TEST(PlayerSound, VolumeScalesLinearlyMuteAndZeroGiveSilence)
{
    // SDL's audio starts with each player that plays sound: the driver is picked then.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    const std::string tone = toneWav();
    const auto full = fromFirstSound(recordPlay(tone, tempPath("full.raw"), 255, false));
    // 40,000 samples is about 0.9 s at 44,100 Hz.
    ASSERT_GE(full.size(), 40000u) << "most of the second was played";
    const auto scaled = fromFirstSound(recordPlay(tone, tempPath("scaled.raw"), 240, false));
    ASSERT_GE(scaled.size(), 40000u);
    int mismatches = 0;
    for (size_t i = 0; i < 40000; ++i)
        if (scaled[i] != int16_t(full[i] * 240 / 255)) ++mismatches;
    EXPECT_EQ(mismatches, 0) << "samples scaled by 240/255";
    // Volume 0 without mute and full volume with mute must both record only zeros, while the
    // recording still lasts as long as the playback.
    for (auto [volume, mute] : {std::pair{0, false}, std::pair{255, true}}) {
        const auto silent = recordPlay(tone, tempPath("silent.raw"), volume, mute);
        EXPECT_GE(silent.size(), 40000u);
        EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](int16_t v) { return v == 0; }))
            << "volume " << volume << " mute " << mute;
    }
}

TEST(PlayerSound, WithoutASoundDeviceTheSystemClockLeads)
{
    // A driver name that SDL cannot find, so no sound device can open.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_TRUE(engine().LoadLibraries({})) << "no sound device is no missing library";
    Recorder rec;
    auto player = engine().CreatePlayer(rec.events());
    ASSERT_TRUE(player->Open(playerClip(), false));
    ASSERT_TRUE(rec.waitState(qv::psEnd));
    EXPECT_EQ(player->AudioStreamIndex(), 1) << "the file's sound stream is still reported";
    // Pictures are still paced and hooked as they are with sound, this time led by the system
    // clock.
    expectEveryShownPictureHooked(rec, 40'000, 1'960'000);
    std::lock_guard lock(rec.mutex);
    EXPECT_GE(rec.positions.size(), 6u);
    EXPECT_TRUE(std::is_sorted(rec.positions.begin(), rec.positions.end()));
}

TEST(Player, StopDoesNotWaitForAStalledSource)
{
    // A long stall allowance: only the abort can end the opening early.
    qv::engine::setStallTimeoutUs(120'000'000);
    Recorder rec;
    auto player = engine().CreatePlayer(rec.events());
    // A UDP address on a free port where nothing sends, so opening the source stalls.
    ASSERT_TRUE(player->Open("udp://127.0.0.1:" + std::to_string(freeUdpPort()), false));
    // The 300 ms wait puts Stop inside the stalled opening.
    std::this_thread::sleep_for(300ms);
    std::atomic<bool> stopped{false};
    // Stop runs on its own thread, so a Stop that blocks shows up as a timeout instead of hanging
    // the test.
    std::thread stopper([&] {
        player->Stop(true);
        stopped = true;
    });
    const bool returned = waitUntil([&] { return stopped.load(); }, 30s);
    EXPECT_TRUE(returned) << "Stop waited for the stalled source";
    // Shortening the stall allowance lets the blocked opening end, so join can return.
    if (!returned) qv::engine::setStallTimeoutUs(1);  // let the thread end before the test does
    stopper.join();
    qv::engine::setStallTimeoutUs(0);
    // A 0 ms wait checks once without waiting: no play state was ever reported.
    EXPECT_FALSE(rec.waitState(qv::psPlay, 0ms));
}
