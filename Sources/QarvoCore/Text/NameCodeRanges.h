#pragma once
// Scalar ranges that tell precomposed from decomposed UTF-8 file names: characters with a
// canonical decomposition (outside the ranges HFS+ keeps composed) and the marks that follow the
// first character of such a decomposition. The tables are generated once and checked in.
#include <span>

namespace qarvo {

class NameCodeRanges {
public:
    // An inclusive range of scalars.
    struct Range {
        char32_t first = 0;
        char32_t last = 0;
    };

    static std::span<const Range> composed();
    static std::span<const Range> combining();

    // Binary search over sorted, disjoint ranges.
    static bool contains(std::span<const Range> ranges, char32_t scalar) {
        std::size_t low = 0;
        std::size_t high = ranges.size();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (scalar < ranges[middle].first) {
                high = middle;
            } else if (scalar > ranges[middle].last) {
                low = middle + 1;
            } else {
                return true;
            }
        }
        return false;
    }
};

} // namespace qarvo
