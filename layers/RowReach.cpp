/*
 * Keeps a set of frame rows either as a flag for every row, which absorbs anything added, or as
 * sorted, separate half-open bands, merging each new band with any band it overlaps or touches.
 */
#include "layers/RowReach.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Far beyond any frame, and far from the int range's ends.
constexpr double kFarRow = 1 << 29;

int heldRow(double y) { return int(std::clamp(y, -kFarRow, kFarRow)); }

}  // namespace

RowReach RowReach::between(double top, double bottom)
{
    // Example: top 4.0 and bottom 2.5 give floor 2 and floor 4 + 1, the band [2, 5); the order of
    // the arguments does not matter.
    if (!(top == top) || !(bottom == bottom)) return everyRow();  // NaN: nothing is known
    RowReach reach = none();
    reach.addBand({heldRow(std::floor(std::min(top, bottom))), heldRow(std::floor(std::max(top, bottom))) + 1});
    return reach;
}

void RowReach::add(const RowReach& other)
{
    if (all_) return;
    if (other.all_) {
        all_ = true;
        bands_.clear();
        return;
    }
    for (const FrameRows& band : other.bands_) addBand(band);
}

void RowReach::addBand(FrameRows band)
{
    if (band.top >= band.bottom) return;
    auto at = std::lower_bound(bands_.begin(), bands_.end(), band,
                               [](const FrameRows& a, const FrameRows& b) { return a.top < b.top; });
    at = bands_.insert(at, band);
    // Merge with the neighbours it meets.
    if (at != bands_.begin() && std::prev(at)->bottom >= at->top) {
        std::prev(at)->bottom = std::max(std::prev(at)->bottom, at->bottom);
        at = std::prev(bands_.erase(at));
    }
    // Then absorb each following band that starts at or before the merged end, so bands_ stays
    // ascending and apart.
    while (std::next(at) != bands_.end() && std::next(at)->top <= at->bottom) {
        at->bottom = std::max(at->bottom, std::next(at)->bottom);
        bands_.erase(std::next(at));
    }
}

}  // namespace qv
