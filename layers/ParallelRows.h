// Work on a picture shared out over the machine's cores. The workers are one set for the whole
// process; the calling thread takes part too, so a call never waits for work that nobody has
// started, even when every worker is busy with other callers' work.
#pragma once

#include <functional>

namespace qv {

// Threads that may take part in one call, the caller included (at least 1).
int parallelThreads();

// job(first, end) for consecutive row bands of [0, rows), every row in exactly one band, bands
// of at least minRows rows (the last may be shorter), run at the same time where threads are
// free. Returns when every band is done. Bands must write disjoint rows.
void forRowBands(int rows, int minRows, const std::function<void(int first, int end)>& job);

// job(0) .. job(count - 1), each on some thread, taken in increasing order. A job may wait for
// an earlier one to get ahead (a pipeline): the earliest job not yet finished is always running.
void forEachStage(int count, const std::function<void(int stage)>& job);

}  // namespace qv
