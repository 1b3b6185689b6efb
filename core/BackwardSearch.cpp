/*
 * Steps back from a start time in fixed steps, asking the caller's decoder at each, until one
 * decodes, the caller abandons, or steps run out.
 */
#include "core/BackwardSearch.h"

namespace qv {

int64_t searchBackFrom(int64_t fromUs, const std::function<bool(int64_t)>& tryAt,
                          const std::function<bool()>& abandon, int maxSteps)
{
    int64_t t = fromUs;
    for (int step = 0; step < maxSteps && t >= 0; ++step, t -= kBackwardSearchStepUs) {
        if (abandon && abandon()) return -1;
        if (tryAt(t)) return t;
    }
    return -1;
}

}  // namespace qv
