// The part of every layer kind's record that keys move: where the layer stands, how opaque it is
// and how far it is turned; and the walk that sets it from the keys for a time.
#pragma once

#include "layers/KeyInterpolation.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace qv {

// Opacity is a byte in text records and a 32-bit number in the others, as their files hold it.
template <class OpacityT>
struct TLayerPlacement {
    double X = 0;  // percent of the frame width; which point of the layer, its kind says
    double Y = 0;  // percent of the frame height
    OpacityT Opacity = 0;  // 0..255; 0 = not drawn
    int64_t Angle = 0;     // degrees, counter-clockwise on the frame; may exceed 360
    int32_t TurnAngle = 0;  // the rotate slider's value; not drawn
    int64_t KeyTime = 0;    // µs
    int32_t SelectedKey = 0;  // the time line sets -1 when it is drawn
};

// How a kind's placement goes from one key to the next.
struct PlacementBlend {
    // X and Y follow the keys; a shape's points carry its place instead.
    bool position = true;
    // Round(a − (a − b) / dt × e); otherwise a − Round((a − b) / dt × e), as for opacities.
    bool roundedAngle = true;
};

// Past the last key: the last key's placement (not its KeyTime or SelectedKey).
template <class OpacityT>
void copyPlacement(TLayerPlacement<OpacityT>& s, const TLayerPlacement<OpacityT>& last)
{
    s.X = last.X;
    s.Y = last.Y;
    s.Opacity = last.Opacity;
    s.Angle = last.Angle;
    s.TurnAngle = last.TurnAngle;
}

// Between keys a and b. TurnAngle stays: only the last key sets it.
template <class OpacityT>
void blendPlacement(TLayerPlacement<OpacityT>& s, const TLayerPlacement<OpacityT>& a,
                    const TLayerPlacement<OpacityT>& b, const KeySpan& span, PlacementBlend how)
{
    if (how.position) {
        s.X = keyLerp(a.X, b.X, span);
        s.Y = keyLerp(a.Y, b.Y, span);
    }
    using Limits = std::numeric_limits<OpacityT>;
    s.Opacity = OpacityT(std::clamp<int64_t>(keyLerpStep(a.Opacity, b.Opacity, span),
                                             int64_t(Limits::min()), int64_t(Limits::max())));
    s.Angle = how.roundedAngle ? keyLerpRounded(double(a.Angle), double(b.Angle), span)
                               : keyLerpStep(a.Angle, b.Angle, span);
}

// Sets s's placement for the time from count keys, keyAt(i) giving key i; the caller adds its
// kind's own fields for the span returned (AtLast: index is the last key; Between: index and
// index + 1).
template <class Record, class KeyAt>
KeySpan placeByKeys(Record& s, int count, int64_t time, KeyAt keyAt, PlacementBlend how = {})
{
    const KeySpan span = locateKeys(count, time, [&](int i) { return keyAt(i).KeyTime; });
    if (span.phase == KeySpan::AtLast) copyPlacement(s, keyAt(span.index));
    else if (span.phase == KeySpan::Between)
        blendPlacement(s, keyAt(span.index), keyAt(span.index + 1), span, how);
    return span;
}

// Puts a record back as it was at scope end: a query that places a layer by its keys leaves
// the record as the draws left it.
template <class Record>
class RecordKept {
public:
    explicit RecordKept(Record& record) : record_(record), kept_(record) {}
    ~RecordKept() { record_ = std::move(kept_); }
    RecordKept(const RecordKept&) = delete;
    RecordKept& operator=(const RecordKept&) = delete;

private:
    Record& record_;
    Record kept_;
};

}  // namespace qv
