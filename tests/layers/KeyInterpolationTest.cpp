/*
 * Tests key interpolation on its own. locateKeys turns key times, read by index through a
 * callback, and a time into a phase, a key index, a span length dt and an elapsed time e. The
 * keyLerp helpers turn that span into values. placeByKeys applies them to a TLayerPlacement, with
 * PlacementBlend flags changing which fields follow the keys and how Angle is computed.
 */
#include "layers/KeyInterpolation.h"
#include "layers/LayerPlacement.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Adapts a vector to locateKeys, which reads each key time through a callback by index.
qv::KeySpan locate(const std::vector<int64_t>& times, int64_t time)
{
    return qv::locateKeys(int(times.size()), time, [&](int i) { return times[size_t(i)]; });
}

}  // namespace

// A time before every key gives BeforeFirst, and from the last key's time on it gives AtLast with
// the last index. Anything else gives Between with the index of the pair's first key.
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
    // At 1 s between 0 and 4 s the span is a quarter done. 255 → 55 gives 205, 10 → 30 gives 15,
    // and 0 → 720 gives 180.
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
    // At nine tenths from 255 to 0 the step is 229.5, which rounds to the even 230, leaving 25.
    EXPECT_EQ(qv::keyLerpStep(255, 0, locate(tenths, 9)), 25);
}

TEST(KeyInterpolation, PlacementFromKeys)
{
    using Placement = qv::TLayerPlacement<uint8_t>;
    Placement first, second;
    first.X = 10, first.Y = 20, first.Opacity = 255, first.Angle = 1, first.TurnAngle = 30;
    second.KeyTime = 10, second.X = 30, second.Y = 40, second.Opacity = 0, second.TurnAngle = 60;
    const std::vector<Placement> keys{first, second};
    // own holds the layer's current values. Each case checks that KeyTime and SelectedKey keep
    // them whatever the keys say.
    Placement own;
    own.X = 1, own.Y = 2, own.Opacity = 9, own.Angle = 7, own.TurnAngle = 5, own.KeyTime = 123,
    own.SelectedKey = -1;

    struct Case { int64_t time; qv::PlacementBlend how; double x, y; int opacity; int64_t angle; int turn; };
    const qv::PlacementBlend shape{.position = false, .roundedAngle = false};
    const Case cases[] = {
        {-1, {}, 1, 2, 9, 7, 5},           // before the first key: nothing changes
        {5, {}, 20, 30, 127, 0, 5},        // 255 − Round(127.5); Round(0.5); TurnAngle stays
        {5, shape, 1, 2, 127, 1, 5},       // X, Y stay; 1 − Round(0.5)
        {10, {}, 30, 40, 0, 0, 60},        // the last key, TurnAngle with it
        {10, shape, 30, 40, 0, 0, 60},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy of own so no result carries into the next case.
        Placement s = own;
        qv::placeByKeys(s, int(keys.size()), c.time,
                        [&](int i) -> const Placement& { return keys[size_t(i)]; }, c.how);
        EXPECT_DOUBLE_EQ(s.X, c.x) << "time " << c.time;
        EXPECT_DOUBLE_EQ(s.Y, c.y) << "time " << c.time;
        EXPECT_EQ(s.Opacity, c.opacity) << "time " << c.time;
        EXPECT_EQ(s.Angle, c.angle) << "time " << c.time;
        EXPECT_EQ(s.TurnAngle, c.turn) << "time " << c.time;
        EXPECT_EQ(s.KeyTime, 123) << "a key's time is never copied";
        EXPECT_EQ(s.SelectedKey, -1);
    }
}
