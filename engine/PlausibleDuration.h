// The length a file really holds when its headers claim far more than its size can carry (a
// 128 KB AVI that says 1,388 hours): below kLeastBitsPerSecond the claim is not believed. Files
// up to kMostScannedBytes are then read packet by packet and the end of the last packet counts;
// larger ones get the length their size allows at that rate.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>

namespace qv::engine {

constexpr int64_t kLeastBitsPerSecond = 16'000;
constexpr int64_t kMostScannedBytes = 64 << 20;

// ctx is the opened file (its duration and size are read, it is not moved); fileName opens a
// second reader for the scan. -1 when the file says no length.
int64_t plausibleDurationUs(const AVFormatContext* ctx, const std::string& fileName);

}  // namespace qv::engine
