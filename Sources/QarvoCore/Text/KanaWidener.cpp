#include "Text/KanaWidener.h"

#include "Text/UnicodeNormalizer.h"

namespace qarvo {

void KanaWidener::process(std::u32string_view scalars, bool final, std::u32string& out) {
    for (const char32_t scalar : scalars) {
        if (scalar >= 0xFF61 && scalar <= 0xFF9F) {
            run_.push_back(scalar);
        } else {
            flush(out);
            out.push_back(scalar);
        }
    }
    if (final) flush(out);
}

std::u32string KanaWidener::widen(std::u32string_view run) {
    return UnicodeNormalizer::nfkc(run);
}

void KanaWidener::flush(std::u32string& out) {
    if (run_.empty()) return;
    out += widen(run_);
    run_.clear();
}

} // namespace qarvo
