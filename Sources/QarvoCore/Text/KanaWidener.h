#pragma once
// Turns half-width katakana into their full-width forms, joining a sound mark to the kana before it
// where JIS X 0208 has the joined character (ｶﾞ to ガ) and writing it as ゛ or ゜ where it has
// not (ﾜﾞ to ワ゛). Only the last kana is held back between chunks, as a sound mark at the start
// of the next chunk may still join it.
#include <string>
#include <string_view>

namespace qarvo {

class KanaWidener {
public:
    // Appends the scalars to `out` widened; with `final` nothing is held back.
    void process(std::u32string_view scalars, bool final, std::u32string& out);

private:
    char32_t held_ = 0; // the half-width kana that a following sound mark may join; 0 for none
};

} // namespace qarvo
