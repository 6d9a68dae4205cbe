#include "Text/CP932Table.h"

#include "Text/PlatformJapaneseCodec.h"

#include <array>
#include <functional>

namespace qarvo {

namespace {

struct LeadRange {
    std::uint8_t firstLead, lastLead, firstTrail, lastTrail;
};

// The five code groups in order of precedence: when several codes decode to the same scalar,
// the first one met encodes it.
const std::array<std::vector<LeadRange>, 5> groups = {{
    // JIS X 0208 area
    {{0x81, 0x84, 0x40, 0xFC}, {0x88, 0x88, 0x9F, 0xFC}, {0x89, 0x9F, 0x40, 0xFC}, {0xE0, 0xEA, 0x40, 0xFC}},
    // NEC special characters (row 13)
    {{0x87, 0x87, 0x40, 0x5D}, {0x87, 0x87, 0x5F, 0x75}, {0x87, 0x87, 0x7E, 0x7E}, {0x87, 0x87, 0x80, 0x9C}},
    // IBM extensions
    {{0xFA, 0xFC, 0x40, 0xFC}},
    // NEC-selected IBM extensions
    {{0xED, 0xEE, 0x40, 0xFC}},
    // User-defined area
    {{0xF0, 0xF9, 0x40, 0xFC}},
}};

// The groups that have a JIS X 0208 row and cell.
constexpr std::array jisGroups = {0, 1, 3};

struct JISForm {
    char32_t jis, cp932;
};
constexpr JISForm jisForms[] = {{0x301C, 0xFF5E}, {0x2212, 0xFF0D}, {0x2016, 0x2225},
                                {0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2}};

void forEachCode(int group, const std::function<void(std::uint16_t)>& body) {
    for (const LeadRange& range : groups[group]) {
        for (unsigned lead = range.firstLead; lead <= range.lastLead; ++lead) {
            for (unsigned trail = range.firstTrail; trail <= range.lastTrail; ++trail) {
                if (trail != 0x7F) body(static_cast<std::uint16_t>(lead << 8 | trail));
            }
        }
    }
}

} // namespace

const CP932Table& CP932Table::shared() {
    static const CP932Table table;
    return table;
}

CP932Table::CP932Table() : toUnicode_(0x10000, 0), fromUnicode_(0x10000, 0), fromUnicodeForJIS_(0x10000, 0) {
    for (int group = 0; group < static_cast<int>(groups.size()); ++group) {
        forEachCode(group, [this](std::uint16_t code) {
            const std::array<std::uint8_t, 2> bytes = {static_cast<std::uint8_t>(code >> 8),
                                                       static_cast<std::uint8_t>(code & 0xFF)};
            const char32_t scalar = PlatformJapaneseCodec::decodeCP932(bytes);
            if (scalar == 0) return;
            toUnicode_[code] = scalar;
            insert(fromUnicode_, fromUnicodeAstral_, scalar, code);
        });
    }
    for (int group : jisGroups) {
        forEachCode(group, [this](std::uint16_t code) {
            if (toUnicode_[code] != 0)
                insert(fromUnicodeForJIS_, fromUnicodeForJISAstral_, toUnicode_[code], code);
        });
    }
    encodeJISForms();
    fromJIS_.resize(94 * 94);
    for (unsigned row = 0x21; row <= 0x7E; ++row) {
        for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
            const auto code = codeFromJIS(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(cell));
            fromJIS_[(row - 0x21) * 94 + (cell - 0x21)] = toUnicode_[code];
        }
    }
}

char32_t CP932Table::cp932Form(char32_t scalar) {
    for (const JISForm& form : jisForms)
        if (form.jis == scalar) return form.cp932;
    return scalar;
}

// The JIS forms encode to the bytes of their code page 932 forms, as in the system's other
// Japanese converters, instead of becoming "?".
void CP932Table::encodeJISForms() {
    for (const JISForm& form : jisForms) {
        insert(fromUnicode_, fromUnicodeAstral_, form.jis, fromUnicode_[form.cp932]);
        insert(fromUnicodeForJIS_, fromUnicodeForJISAstral_, form.jis, fromUnicodeForJIS_[form.cp932]);
    }
}

void CP932Table::insert(std::vector<std::uint16_t>& bmp, AstralMap& astral, char32_t scalar,
                        std::uint16_t code) {
    if (scalar < 0x10000) {
        if (bmp[scalar] == 0) bmp[scalar] = code;
    } else {
        astral.try_emplace(scalar, code);
    }
}

} // namespace qarvo
