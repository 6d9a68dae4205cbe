#pragma once
// Turns runs of half-width katakana into their full-width forms; a run open at the end of a chunk
// waits, so a sound mark at the start of the next chunk still joins the kana before it.
#include <string>
#include <string_view>

namespace qarvo {

class KanaWidener {
public:
    // Appends the scalars to `out` with every finished run widened.
    void process(std::u32string_view scalars, bool final, std::u32string& out);
    // The full-width form (NFKC) of one run.
    static std::u32string widen(std::u32string_view run);

private:
    void flush(std::u32string& out);

    std::u32string run_;
};

} // namespace qarvo
