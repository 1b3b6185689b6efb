// Where a time falls among a layer's keys, and the values between two keys.
//
// Keys stand in ascending KeyTime order. Before the first key a keyed layer shows nothing; from
// the last key's time on it shows the last key; in between, the pair of neighbouring keys that
// encloses the time decides, where a pair of equal KeyTimes is passed over (the pairs after it
// decide) so that nothing is divided by zero.
#pragma once

#include <cmath>
#include <cstdint>

namespace qv {

struct KeySpan {
    enum Phase {
        NoKeys,       // the record's own values are drawn
        BeforeFirst,  // nothing is drawn, nothing changes
        AtLast,       // the last key's values (index = last key)
        Between,      // interpolate keys index and index + 1 with dt and e
        Undecided,    // no pair applied (keys out of order): the record keeps its values
    };
    Phase phase = NoKeys;
    int index = -1;
    double dt = 0;  // KeyTime(index + 1) − KeyTime(index)
    double e = 0;   // Time − KeyTime(index)
};

// keyTimeAt(i) gives the KeyTime of key i, 0 ≤ i < count. Follows the walk over the pairs
// literally: every pair whose first key is at or before the time applies in turn, so the last
// one applied is the one that remains.
template <class KeyTimeAt>
KeySpan locateKeys(int count, int64_t time, KeyTimeAt keyTimeAt)
{
    KeySpan span;
    if (count <= 0) return span;
    if (time >= int64_t(keyTimeAt(count - 1))) {
        span.phase = KeySpan::AtLast;
        span.index = count - 1;
        return span;
    }
    if (time < int64_t(keyTimeAt(0))) {
        span.phase = KeySpan::BeforeFirst;
        return span;
    }
    span.phase = KeySpan::Undecided;
    for (int i = 0; i + 1 < count; ++i) {
        const int64_t from = keyTimeAt(i), to = keyTimeAt(i + 1);
        if (time < from || to == from) continue;
        span.phase = KeySpan::Between;
        span.index = i;
        span.dt = double(to - from);
        span.e = double(time - from);
    }
    return span;
}

// a − (a − b) / dt × e, in reals (positions).
inline double keyLerp(double a, double b, const KeySpan& s) { return a - (a - b) / s.dt * s.e; }

// Round(a − (a − b) / dt × e) (angles, scales).
inline int64_t keyLerpRounded(double a, double b, const KeySpan& s)
{
    return int64_t(std::nearbyint(keyLerp(a, b, s)));
}

// a − Round((a − b) / dt × e) (opacities).
inline int64_t keyLerpStep(int64_t a, int64_t b, const KeySpan& s)
{
    return a - int64_t(std::nearbyint(double(a - b) / s.dt * s.e));
}

}  // namespace qv
