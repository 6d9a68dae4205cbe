#pragma once
// The two-byte repertoire of code page 932 in both directions, built once from the system's
// converter; every Shift_JIS, ISO-2022-JP and EUC-JP conversion looks its characters up here.
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qarvo {

class CP932Table {
public:
    static const CP932Table& shared();

    // The scalar of a two-byte code (lead × 256 + trail), or 0 where the code has no mapping.
    char32_t toUnicode(std::uint16_t code) const { return toUnicode_[code]; }
    // The code a scalar encodes to in Shift_JIS, or 0 when it has none.
    std::uint16_t fromUnicode(char32_t scalar) const {
        return lookUp(fromUnicode_, fromUnicodeAstral_, scalar);
    }
    // The code a scalar encodes to where a JIS X 0208 row and cell is needed (ISO-2022-JP, EUC-JP).
    std::uint16_t fromUnicodeForJIS(char32_t scalar) const {
        return lookUp(fromUnicodeForJIS_, fromUnicodeForJISAstral_, scalar);
    }

    // JIS X 0208 row and cell bytes (0x21 to 0x7E each) to the two-byte code, and back.
    static std::uint16_t codeFromJIS(std::uint8_t row, std::uint8_t cell);
    static std::uint16_t jisFromCode(std::uint16_t code);

private:
    using AstralMap = std::unordered_map<char32_t, std::uint16_t>;

    CP932Table();
    static void insert(std::vector<std::uint16_t>& bmp, AstralMap& astral, char32_t scalar,
                       std::uint16_t code);
    static std::uint16_t lookUp(const std::vector<std::uint16_t>& bmp, const AstralMap& astral,
                                char32_t scalar) {
        if (scalar < 0x10000) return bmp[scalar];
        const auto found = astral.find(scalar);
        return found == astral.end() ? 0 : found->second;
    }

    std::vector<char32_t> toUnicode_;
    // Scalar-to-code maps: flat arrays over the Basic Multilingual Plane, a map above it.
    std::vector<std::uint16_t> fromUnicode_;
    AstralMap fromUnicodeAstral_;
    std::vector<std::uint16_t> fromUnicodeForJIS_;
    AstralMap fromUnicodeForJISAstral_;
};

} // namespace qarvo
