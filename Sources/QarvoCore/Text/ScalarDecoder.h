#pragma once
// Streaming decoder of one byte code into Unicode scalars; a sequence cut by the end of a chunk
// waits for the next chunk, and bytes that cannot be decoded become U+FFFD.
#include "Text/TextEncoding.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qarvo {

class ScalarDecoder {
public:
    explicit ScalarDecoder(TextEncoding encoding) : encoding_(encoding) {}

    TextEncoding encoding() const { return encoding_; }

    // Appends the scalars of the chunk to `out`. With `final` every byte is consumed.
    void decode(std::span<const std::uint8_t> bytes, bool final, std::u32string& out);

    // A whole text decoded at once by a fresh decoder.
    static std::u32string decodeAll(TextEncoding encoding, std::span<const std::uint8_t> bytes);

    // The scalar of a JIS X 0212 row and cell (0x21 to 0x7E each), or U+FFFD.
    static char32_t decodeJISX0212(std::uint8_t row, std::uint8_t cell);

private:
    enum class JISMode : std::uint8_t { ascii, kanji, kana, jisx0212 };

    // Each step writes at most one scalar per byte at `out`, advancing it, and returns how many
    // bytes it consumed from the front of `bytes`.
    std::size_t decodeShiftJIS(std::span<const std::uint8_t> bytes, bool final, char32_t*& out);
    std::size_t decodeISO2022JP(std::span<const std::uint8_t> bytes, bool final, char32_t*& out);
    std::size_t decodeEUCJP(std::span<const std::uint8_t> bytes, bool final, char32_t*& out);
    std::size_t decodeUTF8(std::span<const std::uint8_t> bytes, bool final, char32_t*& out);
    std::size_t decodeStep(std::span<const std::uint8_t> bytes, bool final, std::u32string& out);
    // Reads the escape sequence at `bytes[at]`; returns its length, or 0 when it is not one we know.
    std::size_t readEscape(std::span<const std::uint8_t> bytes, std::size_t at);

    TextEncoding encoding_;
    std::vector<std::uint8_t> pending_;
    JISMode jisMode_ = JISMode::ascii;
    bool shiftOut_ = false;
};

} // namespace qarvo
