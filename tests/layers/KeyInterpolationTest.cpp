#include "layers/KeyInterpolation.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

qv::KeySpan locate(const std::vector<int64_t>& times, int64_t time)
{
    return qv::locateKeys(int(times.size()), time, [&](int i) { return times[size_t(i)]; });
}

}  // namespace

TEST(KeyInterpolation, PhasesOfTheWalk)
{
    struct Case { std::vector<int64_t> times; int64_t time; qv::KeySpan::Phase phase; int index; };
    const Case cases[] = {
        {{}, 5, qv::KeySpan::NoKeys, -1},
        {{100}, 99, qv::KeySpan::BeforeFirst, -1},
        {{100}, 100, qv::KeySpan::AtLast, 0},
        {{0, 100, 200}, 0, qv::KeySpan::Between, 0},
        {{0, 100, 200}, 100, qv::KeySpan::Between, 1},    // exactly on a key: that key's pair
        {{0, 100, 200}, 150, qv::KeySpan::Between, 1},
        {{0, 100, 200}, 200, qv::KeySpan::AtLast, 2},
        {{0, 100, 200}, 9999, qv::KeySpan::AtLast, 2},
        {{0, 100, 100, 300}, 100, qv::KeySpan::Between, 2},  // equal times: later pair decides
        {{50, 50, 300}, 60, qv::KeySpan::Between, 1},
        {{-20, 10}, -30, qv::KeySpan::BeforeFirst, -1},
    };
    for (const Case& c : cases) {
        const qv::KeySpan span = locate(c.times, c.time);
        EXPECT_EQ(span.phase, c.phase) << "time " << c.time;
        EXPECT_EQ(span.index, c.index) << "time " << c.time;
    }
}

TEST(KeyInterpolation, ValuesBetweenTwoKeys)
{
    const std::vector<int64_t> times{0, 4000000};
    const qv::KeySpan at1s = locate(times, 1000000);
    EXPECT_DOUBLE_EQ(at1s.dt, 4000000);
    EXPECT_DOUBLE_EQ(at1s.e, 1000000);
    EXPECT_EQ(qv::keyLerpStep(255, 55, at1s), 205);
    EXPECT_DOUBLE_EQ(qv::keyLerp(10.0, 30.0, at1s), 15.0);
    EXPECT_EQ(qv::keyLerpRounded(0, 720, at1s), 180);

    // Rounding is to the even neighbour on halves: 0 → 5 at one tenth is 0.5 → 0, at three
    // tenths 1.5 → 2; for opacities it is the step that is rounded.
    const std::vector<int64_t> tenths{0, 10};
    EXPECT_EQ(qv::keyLerpRounded(0, 5, locate(tenths, 1)), 0);
    EXPECT_EQ(qv::keyLerpRounded(0, 5, locate(tenths, 3)), 2);
    EXPECT_EQ(qv::keyLerpStep(255, 250, locate(tenths, 1)), 255);
    EXPECT_EQ(qv::keyLerpStep(255, 250, locate(tenths, 3)), 253);
    EXPECT_EQ(qv::keyLerpStep(255, 0, locate(tenths, 9)), 25);
}
