#include "Text/KanaWidener.h"

#include "Text/CP932Table.h"
#include "Text/UnicodeNormalizer.h"

#include <array>

namespace qarvo {

namespace {

constexpr char32_t firstHalfWidth = 0xFF61;
constexpr char32_t lastHalfWidth = 0xFF9F;
constexpr char32_t voicedMark = 0xFF9E;
constexpr char32_t semiVoicedMark = 0xFF9F;

bool isHalfWidthKana(char32_t scalar) {
    return scalar >= firstHalfWidth && scalar <= lastHalfWidth;
}

// The JIS X 0201 to JIS X 0208 rule: every half-width kana has one full-width character; the two
// sound marks stand alone as the spacing marks ゛ and ゜ unless they join the kana before them.
class WideForms {
public:
    static const WideForms& shared() {
        static const WideForms forms;
        return forms;
    }

    char32_t wide(char32_t halfWidth) const { return wide_[halfWidth - firstHalfWidth]; }
    // The one JIS X 0208 character that a half-width kana and a sound mark make, or 0.
    char32_t joined(char32_t halfWidth, char32_t mark) const {
        return (mark == voicedMark ? voiced_ : semiVoiced_)[halfWidth - firstHalfWidth];
    }

    bool mayJoin(char32_t halfWidth) const {
        return joined(halfWidth, voicedMark) != 0 || joined(halfWidth, semiVoicedMark) != 0;
    }

private:
    using Forms = std::array<char32_t, lastHalfWidth - firstHalfWidth + 1>;

    WideForms() {
        for (char32_t scalar = firstHalfWidth; scalar <= lastHalfWidth; ++scalar) {
            const std::size_t index = scalar - firstHalfWidth;
            wide_[index] = UnicodeNormalizer::nfkc(std::u32string(1, scalar))[0];
            voiced_[index] = composed(wide_[index], 0x3099);
            semiVoiced_[index] = composed(wide_[index], 0x309A);
        }
        wide_[voicedMark - firstHalfWidth] = 0x309B;
        wide_[semiVoicedMark - firstHalfWidth] = 0x309C;
    }

    // The kana and combining mark as one character that JIS X 0208 has (ワ and the voiced mark
    // compose to ヷ, which it has not), or 0.
    static char32_t composed(char32_t kana, char32_t combining) {
        const std::u32string one = UnicodeNormalizer::nfc(std::u32string{kana, combining});
        if (one.size() != 1 || CP932Table::shared().fromUnicodeForJIS(one[0]) == 0) return 0;
        return one[0];
    }

    Forms wide_{};
    Forms voiced_{};
    Forms semiVoiced_{};
};

} // namespace

void KanaWidener::process(std::u32string_view scalars, bool final, std::u32string& out) {
    out.reserve(out.size() + scalars.size() + 1);
    const WideForms& forms = WideForms::shared();
    for (const char32_t scalar : scalars) {
        const bool mark = scalar == voicedMark || scalar == semiVoicedMark;
        if (held_ != 0 && mark) {
            if (const char32_t joined = forms.joined(held_, scalar); joined != 0) {
                out.push_back(joined);
                held_ = 0;
                continue;
            }
        }
        if (held_ != 0) out.push_back(forms.wide(held_));
        held_ = 0;
        if (!isHalfWidthKana(scalar)) {
            out.push_back(scalar);
        } else if (forms.mayJoin(scalar)) {
            held_ = scalar;
        } else {
            out.push_back(forms.wide(scalar));
        }
    }
    if (final && held_ != 0) {
        out.push_back(forms.wide(held_));
        held_ = 0;
    }
}

} // namespace qarvo
