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

    // Six characters that other converters decode to their JIS forms (U+301C where code page 932
    // has U+FF5E, U+2212, U+2016, U+00A2, U+00A3, U+00AC): the code page 932 form of a scalar,
    // which is what a name written with either form lists back as; any other scalar unchanged.
    static char32_t cp932Form(char32_t scalar);

    // The scalar of a JIS X 0208 row and cell (0x21 to 0x7E each), or 0 where its code has no mapping.
    char32_t fromJIS(std::uint8_t row, std::uint8_t cell) const {
        return fromJIS_[(row - 0x21u) * 94 + (cell - 0x21u)];
    }

    // JIS X 0208 row and cell bytes (0x21 to 0x7E each) to the two-byte code, and back.
    static std::uint16_t codeFromJIS(std::uint8_t row, std::uint8_t cell) {
        const unsigned lead = ((row + 1u) >> 1) + (row <= 0x5E ? 0x70u : 0xB0u);
        const unsigned trail = (row & 1) ? cell + (cell < 0x60 ? 0x1Fu : 0x20u) : cell + 0x7Eu;
        return static_cast<std::uint16_t>(lead << 8 | trail);
    }
    static std::uint16_t jisFromCode(std::uint16_t code) {
        const unsigned lead = code >> 8;
        const unsigned trail = code & 0xFF;
        const unsigned row = 2 * (lead - (lead <= 0x9F ? 0x70u : 0xB0u)) - (trail >= 0x9F ? 0 : 1);
        const unsigned cell = trail <= 0x7E ? trail - 0x1F : trail <= 0x9E ? trail - 0x20 : trail - 0x7E;
        return static_cast<std::uint16_t>(row << 8 | cell);
    }

private:
    using AstralMap = std::unordered_map<char32_t, std::uint16_t>;

    CP932Table();
    static void insert(std::vector<std::uint16_t>& bmp, AstralMap& astral, char32_t scalar,
                       std::uint16_t code);
    void encodeJISForms();
    static std::uint16_t lookUp(const std::vector<std::uint16_t>& bmp, const AstralMap& astral,
                                char32_t scalar) {
        if (scalar < 0x10000) return bmp[scalar];
        const auto found = astral.find(scalar);
        return found == astral.end() ? 0 : found->second;
    }

    std::vector<char32_t> toUnicode_;
    // toUnicode_ by JIS X 0208 row and cell, so that EUC-JP and ISO-2022-JP skip the arithmetic.
    std::vector<char32_t> fromJIS_;
    // Scalar-to-code maps: flat arrays over the Basic Multilingual Plane, a map above it.
    std::vector<std::uint16_t> fromUnicode_;
    AstralMap fromUnicodeAstral_;
    std::vector<std::uint16_t> fromUnicodeForJIS_;
    AstralMap fromUnicodeForJISAstral_;
};

} // namespace qarvo
