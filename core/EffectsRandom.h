// The one random source of the video effects (noise, scratch lines, broken scratches).
// Seeded once: lines made in the same instant must still differ.
#pragma once

#include <chrono>
#include <cstdint>
#include <random>

namespace qv {

class RandomSource {
public:
    using result_type = uint32_t;

    RandomSource() : RandomSource(clockSeed()) {}
    explicit RandomSource(uint64_t seed) { setSeed(seed); }

    void setSeed(uint64_t seed) { state_ = seed ^ 0x9E3779B97F4A7C15ULL; (*this)(); }

    // 64-bit linear congruential step; the high half is the well-mixed part.
    result_type operator()()
    {
        state_ = state_ * kMul + kAdd;
        return result_type(state_ >> 32);
    }

    // The next four numbers, the same as four calls in a row, computed side by side.
    void next4(result_type out[4])
    {
        const uint64_t s = state_;
        out[0] = result_type((s * kMul + kAdd) >> 32);
        out[1] = result_type((s * kMul2 + kAdd2) >> 32);
        out[2] = result_type((s * kMul3 + kAdd3) >> 32);
        state_ = s * kMul4 + kAdd4;
        out[3] = result_type(state_ >> 32);
    }
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return UINT32_MAX; }

    // A uniform whole number in 0..n-1 (0 when n <= 0).
    int Random(int n)
    {
        if (n <= 0) return 0;
        return int((uint64_t((*this)()) * uint32_t(n)) >> 32);
    }

    static uint64_t clockSeed()
    {
        const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
        return uint64_t(ticks) ^ (uint64_t(std::random_device{}()) << 32);
    }

private:
    static constexpr uint64_t kMul = 6364136223846793005ULL, kAdd = 1442695040888963407ULL;
    // k steps at once: s -> s * kMul^k + kAdd * (kMul^(k-1) + ... + 1).
    static constexpr uint64_t kMul2 = kMul * kMul, kAdd2 = kAdd * kMul + kAdd;
    static constexpr uint64_t kMul3 = kMul2 * kMul, kAdd3 = kAdd2 * kMul + kAdd;
    static constexpr uint64_t kMul4 = kMul3 * kMul, kAdd4 = kAdd3 * kMul + kAdd;

    uint64_t state_ = 0;
};

}  // namespace qv
