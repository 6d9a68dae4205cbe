#pragma once
// The UTF-8 sequence at one place in some bytes: well formed, cut by their end, or the maximal
// ill-formed part there, so every decoder replaces bad bytes alike (one U+FFFD per such part).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qarvo {

struct UTF8Sequence {
    enum class Kind : std::uint8_t { complete, invalid, cut };

    Kind kind = Kind::invalid;
    // The bytes of the sequence or of its ill-formed part: at least one.
    std::size_t length = 1;

    // The sequence that starts at `bytes[offset]`; `cut` when the bytes end inside a well-formed
    // beginning. Inline: the text decoders call it for every byte that is not ASCII.
    static UTF8Sequence starting(std::string_view bytes, std::size_t offset) {
        const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
        const unsigned char lead = byteAt(offset);
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead < 0x80) {
            return {Kind::complete, 1};
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return {Kind::invalid, 1};
        }
        for (std::size_t i = 1; i < length; ++i) {
            if (offset + i >= bytes.size()) return {Kind::cut, i};
            const unsigned char next = byteAt(offset + i);
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return {Kind::invalid, i};
        }
        return {Kind::complete, length};
    }

    static bool isValid(std::string_view bytes);
    // The bytes with every ill-formed part (a cut one at the end too) replaced by U+FFFD; adds
    // the number of replacements to `replacements` when given.
    static std::string repaired(std::string_view bytes, std::size_t* replacements = nullptr);
};

} // namespace qarvo
