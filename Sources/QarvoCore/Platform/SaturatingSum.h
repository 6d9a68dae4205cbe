#pragma once
// Sums of sizes that a server or a listing told: they may lie anywhere in the range, so a sum stops
// at its top (or bottom) instead of wrapping round.
#include <cstdint>

namespace qarvo {

inline std::int64_t saturatingSum(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? (b > 0 ? INT64_MAX : INT64_MIN) : sum;
}

} // namespace qarvo
