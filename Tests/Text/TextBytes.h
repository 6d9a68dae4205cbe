#pragma once
// Helpers for the text-code tests: literals as byte arrays (the core's bytesOf), byte arrays as printable
// hex, and text codes printed by name in failure messages.
#include "Platform/Bytes.h"
#include "Settings/KanjiCode.h"

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qarvo::test {

using qarvo::bytesOf;

inline std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const std::uint8_t byte : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
    }
    return out;
}

inline std::string hex(std::string_view text) {
    return hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace qarvo::test

namespace qarvo {

inline void PrintTo(KanjiCode code, std::ostream* out) {
    *out << KanjiCodes::title(code);
}

} // namespace qarvo
