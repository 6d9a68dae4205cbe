#pragma once
// The supplementary kanji set of EUC-JP's three-byte form (JIS X 0212) in both directions, built
// once from the system's EUC-JP converter.
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qarvo {

class JISX0212Table {
public:
    static const JISX0212Table& shared();

    // The scalar of a row and cell (0x21 to 0x7E each), or 0 where the position is empty.
    char32_t toUnicode(std::uint8_t row, std::uint8_t cell) const {
        return toUnicode_[(row - 0x21u) * 94 + (cell - 0x21u)];
    }
    // The row (high byte) and cell (low byte) of a scalar, or 0 when the set lacks it.
    std::uint16_t fromUnicode(char32_t scalar) const {
        const auto found = fromUnicode_.find(scalar);
        return found == fromUnicode_.end() ? 0 : found->second;
    }

private:
    JISX0212Table();

    std::vector<char32_t> toUnicode_;
    std::unordered_map<char32_t, std::uint16_t> fromUnicode_;
};

} // namespace qarvo
