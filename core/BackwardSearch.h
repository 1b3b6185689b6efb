// Finding a picture near the end of a file when a seek past the last decodable picture yields
// nothing: step back from the end until a picture decodes.
#pragma once

#include <cstdint>
#include <functional>

namespace qv {

// Steps of the search and how many are tried: a file that yields nothing in the last ten
// seconds is given up on rather than searched through to its start.
constexpr int64_t kBackwardSearchStepUs = 10000;
constexpr int kBackwardSearchMaxSteps = 1000;

// Calls tryAt(t) for t = fromUs, fromUs − step, ... (never below 0, at most maxSteps times)
// until it returns true; stops early when abandon() says a newer request makes the search
// pointless. Returns the time that decoded, or −1.
int64_t searchBackFrom(int64_t fromUs, const std::function<bool(int64_t)>& tryAt,
                          const std::function<bool()>& abandon = {},
                          int maxSteps = kBackwardSearchMaxSteps);

}  // namespace qv
