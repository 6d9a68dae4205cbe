/*
 * Checks the CP932 table in both directions against the system converter. The first test compares
 * all 65536 codes, then uses the table's now confirmed decoding to work out which code each scalar
 * must encode to, once for Shift_JIS and once for JIS. The other tests pin single cases of that
 * choice between duplicate codes, and the arithmetic between JIS row and cell and Shift_JIS bytes.
 */
#include "Text/CP932Table.h"
#include "Text/IconvConverter.h"

#include <gtest/gtest.h>
#include <map>

using namespace qarvo;

namespace {

// The system's converter, called apart from the table's own source as the reference it must
// agree with.
char32_t iconvScalar(std::uint16_t code) {
    static IconvConverter converter("UTF-32LE", "CP932");
    // The lead byte goes first, so 0x82A0 is passed as the bytes 82 A0.
    const char input[] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    const auto output = converter.convert(std::string_view(input, 2), 8);
    // Zero means that the code gave no single scalar. The table returns the same zero for
    // unassigned codes, so the two results compare directly.
    if (!output || output->size() != 4) return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(output->data());
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
}

// 0x40 to 0xFC without 0x7F leaves 188 trail bytes for a full lead byte.
bool isTrail(unsigned trail) {
    return trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
}

// The group a two-byte code belongs to (1 to 5), or 0 outside the five groups.
int groupOf(std::uint16_t code) {
    const unsigned lead = code >> 8, trail = code & 0xFF;
    if (!isTrail(trail)) return 0;
    if ((lead >= 0x81 && lead <= 0x84) || (lead == 0x88 && trail >= 0x9F) || (lead >= 0x89 && lead <= 0x9F) ||
        (lead >= 0xE0 && lead <= 0xEA))
        return 1;
    // This lead byte is only partly used: 53 codes up to 0x75, since 0x5E is left out, and 30 from
    // 0x7E to 0x9C, since isTrail has already refused 0x7F.
    if (lead == 0x87 && trail <= 0x9C && trail != 0x5E && (trail <= 0x75 || trail >= 0x7E)) return 2;
    if (lead >= 0xFA && lead <= 0xFC) return 3;
    if (lead == 0xED || lead == 0xEE) return 4;
    if (lead >= 0xF0 && lead <= 0xF9) return 5;
    return 0;
}

} // namespace

TEST(CP932Table, AgreesWithTheSystemConverterOverAllFiveGroups) {
    const CP932Table& table = CP932Table::shared();
    std::map<int, int> codesPerGroup;
    std::map<char32_t, std::uint16_t> expectedFrom, expectedForJIS;
    for (unsigned code = 0; code < 0x10000; ++code) {
        const int group = groupOf(static_cast<std::uint16_t>(code));
        if (group == 0) {
            // Codes outside the groups, including those below 0x100, must be unassigned in the
            // table whatever the system converter makes of them.
            ASSERT_EQ(table.toUnicode(static_cast<std::uint16_t>(code)), 0u) << std::hex << code;
            continue;
        }
        ++codesPerGroup[group];
        const char32_t scalar = iconvScalar(static_cast<std::uint16_t>(code));
        ASSERT_EQ(table.toUnicode(static_cast<std::uint16_t>(code)), scalar) << std::hex << code;
    }
    // The counts cover unassigned codes too, so they check groupOf, not the table. Group 3, for
    // example, is 3 lead bytes of 188 trails, 564, and group 5 is 10 of them, 1880.
    EXPECT_EQ(codesPerGroup, (std::map<int, int>{{1, 7238}, {2, 83}, {3, 564}, {4, 376}, {5, 1880}}));

    // The first code of a scalar in group order encodes it.
    for (const auto& groups : {std::vector<int>{1, 2, 3, 4, 5}, std::vector<int>{1, 2, 4}}) {
        // The JIS list leaves out groups 3 and 5, so a scalar found only there must give 0 from
        // fromUnicodeForJIS.
        auto& expected = groups.size() == 5 ? expectedFrom : expectedForJIS;
        for (const int wanted : groups) {
            for (unsigned code = 0; code < 0x10000; ++code) {
                const char32_t scalar = table.toUnicode(static_cast<std::uint16_t>(code));
                // try_emplace keeps the first code found, so the order of the groups, then of the
                // codes, decides between duplicates.
                if (groupOf(static_cast<std::uint16_t>(code)) == wanted && scalar != 0)
                    expected.try_emplace(scalar, static_cast<std::uint16_t>(code));
            }
        }
    }
    for (const auto& [scalar, code] : expectedFrom)
        ASSERT_EQ(table.fromUnicode(scalar), code) << std::hex << static_cast<unsigned>(scalar);
    for (const auto& [scalar, code] : expectedForJIS) {
        ASSERT_EQ(table.fromUnicodeForJIS(scalar), code) << std::hex << static_cast<unsigned>(scalar);
    }
    for (const char32_t scalar : {U'\u00A5', U'\u203E', U'\u0080', U'\uFFFD', U'\u3099'}) {
        EXPECT_EQ(table.fromUnicode(scalar), 0) << std::hex << static_cast<unsigned>(scalar);
        EXPECT_EQ(table.fromUnicodeForJIS(scalar), 0) << std::hex << static_cast<unsigned>(scalar);
    }
    EXPECT_EQ(table.fromUnicodeForJIS(U'\uE000'), 0); // user-defined area has no JIS row
    EXPECT_EQ(table.fromUnicode(U'\uE000'), 0xF040);
}

TEST(CP932Table, GroupPrecedence) {
    const CP932Table& table = CP932Table::shared();
    struct Case {
        char32_t scalar;
        std::uint16_t shiftJIS, jis;
    };
    // In the two rows where the columns differ, the Shift_JIS code lies in group 3 and the JIS
    // code in group 4, which the JIS order reaches because it skips group 3.
    const Case cases[] = {
        {U'\u2252', 0x81E0, 0x81E0}, // JIS X 0208 before NEC row 13
        {U'\u2160', 0x8754, 0x8754}, // NEC row 13 before IBM
        {U'\u2170', 0xFA40, 0xEEEF}, // IBM first, but JIS has only the NEC-selected position
        {U'\uFFE2', 0x81CA, 0x81CA}, {U'\u7E8A', 0xFA5C, 0xED40},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table.fromUnicode(c.scalar), c.shiftJIS) << std::hex << static_cast<unsigned>(c.scalar);
        EXPECT_EQ(table.fromUnicodeForJIS(c.scalar), c.jis) << std::hex << static_cast<unsigned>(c.scalar);
    }
}

TEST(CP932Table, JISRowAndCellArithmeticIsItsOwnInverse) {
    for (unsigned row = 0x21; row <= 0x7E; ++row) {
        for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
            const std::uint16_t code =
                CP932Table::codeFromJIS(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(cell));
            // A trail of 0x7F or above 0xFC would mean that the step over the gap at 0x7F is
            // wrong.
            ASSERT_TRUE(isTrail(code & 0xFF)) << std::hex << row << " " << cell;
            ASSERT_EQ(CP932Table::jisFromCode(code), row << 8 | cell) << std::hex << row << " " << cell;
        }
    }
    // Two rows share a lead byte. Row 0x24 is 3 past 0x21, so the lead is 0x81 + 1 and the trail
    // comes from the upper half: 0x9F + 1 gives 0xA0.
    EXPECT_EQ(CP932Table::codeFromJIS(0x24, 0x22), 0x82A0);
    EXPECT_EQ(CP932Table::codeFromJIS(0x2D, 0x21), 0x8740);
    EXPECT_EQ(CP932Table::codeFromJIS(0x7C, 0x71), 0xEEEF);
}
