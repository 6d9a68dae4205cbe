#pragma once
// Converts a byte stream from one text code to another, chunk by chunk, with optional widening of
// half-width katakana and the UTF-8 byte-order mark removed or added.
#include "Settings/KanjiCode.h"
#include "Text/KanaWidener.h"
#include "Text/ScalarDecoder.h"
#include "Text/ScalarEncoder.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qarvo {

class KanjiTextConverter {
public:
    KanjiTextConverter(KanjiCode from, KanjiCode to, bool kana);

    KanjiCode inputCode() const { return inputCode_; }
    KanjiCode outputCode() const { return outputCode_; }
    bool kana() const { return kana_; }
    bool isPassthrough() const { return inputCode_ == KanjiCode::noConversion; }

    // The converted bytes of the next chunk; a sequence cut by the chunk's end waits for the next.
    std::vector<std::uint8_t> convert(std::span<const std::uint8_t> chunk) { return process(chunk, false); }
    // Ends the stream: whatever was held back, and ISO-2022-JP back in ASCII mode.
    std::vector<std::uint8_t> finish() { return process({}, true); }

private:
    std::vector<std::uint8_t> process(std::span<const std::uint8_t> chunk, bool final);
    void transcode(std::span<const std::uint8_t> bytes, bool final, std::vector<std::uint8_t>& out);
    void transcodeSlice(std::span<const std::uint8_t> bytes, bool final, std::vector<std::uint8_t>& out);

    KanjiCode inputCode_;
    KanjiCode outputCode_;
    bool kana_;
    std::optional<ScalarDecoder> decoder_;
    std::optional<ScalarEncoder> encoder_;
    KanaWidener widener_;
    bool bomChecked_ = false;
    std::vector<std::uint8_t> bomBuffer_;
    bool bomWritten_ = false;
    bool started_ = false;
    // Scratch space kept from chunk to chunk so that converting a chunk does not allocate it anew.
    std::u32string scalars_;
    std::u32string widened_;
};

} // namespace qarvo
