// The player's clock set from the sound handed to the device: each hand-over says the sound
// is heard then at the earliest, so the lowest of the recent ones is what is heard.
#include "engine/PlayerClock.h"

#include <gtest/gtest.h>

#include <vector>

using qv::engine::PlayerClock;

TEST(PlayerClock, TheSoundHeardIsTheLowestOfTheRecentHandOvers)
{
    constexpr int64_t t0 = 50'000'000;  // monotonic microseconds
    struct HandOver {
        int64_t soundUs, atUs;
        int serial;
    };
    struct Case {
        const char* name;
        std::vector<HandOver> handOvers;
        int64_t nowUs, expected;
    } cases[] = {
        {"one hand-over runs on from it", {{1'000'000, t0, 1}}, t0 + 10'000, 1'010'000},
        // Two buffers asked for in a row: the second is heard a buffer after the first.
        {"two in a row: the first one's time", {{1'000'000, t0, 1}, {1'023'220, t0 + 100, 1}}, t0 + 10'000, 1'010'000},
        {"a late hand-over brings the clock back",
         {{1'000'000, t0, 1}, {1'040'000, t0 + 60'000, 1}}, t0 + 60'000, 1'040'000},
        {"bounds older than the window go",
         {{1'000'000, t0, 1}, {1'310'000, t0 + 300'000, 1}}, t0 + 300'000, 1'310'000},
        {"a seek's serial starts over", {{1'000'000, t0, 1}, {5'000'000, t0 + 100, 2}}, t0 + 100, 5'000'000},
        {"never before the file's start", {{0, t0 + 23'000, 1}}, t0, 0},
    };
    for (const Case& c : cases) {
        PlayerClock clock;
        clock.setPaused(false);
        for (const HandOver& h : c.handOvers) clock.setFromSound(h.soundUs, h.serial, h.atUs);
        EXPECT_EQ(clock.get(c.handOvers.back().serial, c.nowUs), c.expected) << c.name;
    }
}
