#pragma once
// Encoder of Unicode scalars into one byte code; a scalar the code lacks becomes "?". For
// ISO-2022-JP the character set in force carries over from call to call.
#include "Text/TextEncoding.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qarvo {

class ScalarEncoder {
public:
    enum class JISMode : std::uint8_t { ascii, kanji, kana };

    explicit ScalarEncoder(TextEncoding encoding) : encoding_(encoding) {}

    TextEncoding encoding() const { return encoding_; }

    void encode(std::u32string_view scalars, std::vector<std::uint8_t>& out);
    // Writes the escape sequence of `mode` unless it is already in force.
    void setMode(JISMode mode, std::vector<std::uint8_t>& out);

    static void appendShiftJIS(char32_t scalar, std::vector<std::uint8_t>& out);
    static void appendUTF8(char32_t scalar, std::vector<std::uint8_t>& out);
    // The scalars as a UTF-8 string; a value that is not a scalar value becomes U+FFFD.
    static std::string utf8String(std::u32string_view scalars);

private:
    // These write at `out` and advance it; the caller has made room.
    void encodeEUCJP(std::u32string_view scalars, std::uint8_t*& out);
    void encodeISO2022JP(std::u32string_view scalars, std::uint8_t*& out);
    void writeMode(JISMode mode, std::uint8_t*& out);

    TextEncoding encoding_;
    JISMode jisMode_ = JISMode::ascii;
};

} // namespace qarvo
