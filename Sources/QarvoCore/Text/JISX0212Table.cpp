/*
 * Fills both directions in one walk over the 94 by 94 grid, on the first call of `shared`.
 */
#include "Text/JISX0212Table.h"

#include "Text/PlatformJapaneseCodec.h"

#include <array>

namespace qarvo {

const JISX0212Table& JISX0212Table::shared() {
    static const JISX0212Table table;
    return table;
}

JISX0212Table::JISX0212Table() : toUnicode_(94 * 94, 0) {
    for (unsigned row = 0x21; row <= 0x7E; ++row) {
        for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
            // EUC-JP marks this set with 0x8F and sets both high bits: 0x30 0x21 becomes 8F B0 A1.
            const std::array<std::uint8_t, 3> bytes = {0x8F, static_cast<std::uint8_t>(row | 0x80),
                                                       static_cast<std::uint8_t>(cell | 0x80)};
            const char32_t scalar = PlatformJapaneseCodec::decodeEUCJP(bytes);
            if (scalar == 0) continue;
            toUnicode_[(row - 0x21) * 94 + (cell - 0x21)] = scalar;
            // The first position wins if two give the same scalar.
            fromUnicode_.try_emplace(scalar, static_cast<std::uint16_t>(row << 8 | cell));
        }
    }
}

} // namespace qarvo
