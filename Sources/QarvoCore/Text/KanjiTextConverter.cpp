/*
 * Feeds each chunk through up to four stages in a fixed order: a leading byte-order mark is taken
 * off, the bytes become scalars, kana are widened, and the scalars are written in the output code.
 * Two UTF-8 codes skip the middle, having no decoder or encoder, and a passthrough returns the
 * chunk at once. Some input may be held back between chunks, so `finish` has to be called after
 * the last one.
 */
#include "Text/KanjiTextConverter.h"

#include <algorithm>

namespace qarvo {

namespace {

TextEncoding encodingOf(KanjiCode code) {
    switch (code) {
    case KanjiCode::jis:
        return TextEncoding::jis;
    case KanjiCode::euc:
        return TextEncoding::euc;
    case KanjiCode::utf8n:
    case KanjiCode::utf8bom:
    case KanjiCode::utf8hfsx:
        return TextEncoding::utf8;
    case KanjiCode::noConversion:
    case KanjiCode::sjis:
    case KanjiCode::smbHex:
    case KanjiCode::smbCap:
        break;
    }
    // The Samba codes count as plain Shift_JIS here, with no escapes; noConversion leaves the
    // constructor before it could get this far.
    return TextEncoding::sjis;
}

bool widensInto(KanjiCode code) {
    return code == KanjiCode::sjis || code == KanjiCode::jis || code == KanjiCode::euc;
}

const std::uint8_t byteOrderMark[] = {0xEF, 0xBB, 0xBF};

} // namespace

KanjiTextConverter::KanjiTextConverter(KanjiCode from, KanjiCode to, bool kana)
    : inputCode_(from), outputCode_(to), kana_(kana) {
    // The same code on both sides still converts when `kana` is set, since widening changes the
    // text.
    const bool passthrough =
        from == KanjiCode::noConversion || to == KanjiCode::noConversion || (from == to && !kana);
    if (passthrough) {
        inputCode_ = KanjiCode::noConversion;
        return;
    }
    const TextEncoding input = encodingOf(from);
    const TextEncoding output = encodingOf(to);
    // Between two UTF-8 forms only the byte-order mark changes.
    if (input == TextEncoding::utf8 && output == TextEncoding::utf8) return;
    decoder_.emplace(input);
    encoder_.emplace(output);
}

std::vector<std::uint8_t> KanjiTextConverter::process(std::span<const std::uint8_t> chunk, bool final) {
    if (isPassthrough()) return {chunk.begin(), chunk.end()};
    if (!chunk.empty()) {
        started_ = true;
    } else if (!final) {
        return {};
    }
    std::vector<std::uint8_t> withoutMark;
    std::span<const std::uint8_t> bytes = chunk;
    if (inputCode_ == KanjiCode::utf8bom && !bomChecked_) {
        bomBuffer_.insert(bomBuffer_.end(), chunk.begin(), chunk.end());
        // Two bytes or fewer cannot settle whether the mark is there, so they wait; at the end of
        // the stream they are plain data.
        if (bomBuffer_.size() <= 2 && !final) return {};
        const bool marked =
            bomBuffer_.size() >= 3 && std::equal(byteOrderMark, byteOrderMark + 3, bomBuffer_.begin());
        withoutMark.assign(bomBuffer_.begin() + (marked ? 3 : 0), bomBuffer_.end());
        bytes = withoutMark;
        bomBuffer_.clear();
        bomChecked_ = true;
    }
    std::vector<std::uint8_t> out;
    // `started_` keeps an empty stream empty: `finish` without any earlier bytes writes no mark.
    if (outputCode_ == KanjiCode::utf8bom && !bomWritten_ && started_) {
        out.assign(byteOrderMark, byteOrderMark + 3);
        bomWritten_ = true;
    }
    if (decoder_) {
        transcode(bytes, final, out);
    } else {
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// The bytes go through in slices small enough for their scalars to stay in the processor's cache.
void KanjiTextConverter::transcode(std::span<const std::uint8_t> bytes, bool final,
                                   std::vector<std::uint8_t>& out) {
    constexpr std::size_t sliceSize = 16384;
    out.reserve(out.size() + bytes.size() * 2);
    // Runs at least once, so that `finish`, which brings no bytes, still tells the decoder and the
    // widener that the stream has ended.
    do {
        const std::span<const std::uint8_t> slice = bytes.first(std::min(bytes.size(), sliceSize));
        bytes = bytes.subspan(slice.size());
        // Only the last slice may be final, or a character cut at a slice edge would count as
        // broken off.
        transcodeSlice(slice, final && bytes.empty(), out);
    } while (!bytes.empty());
    if (final && encoder_->encoding() == TextEncoding::jis)
        encoder_->setMode(ScalarEncoder::JISMode::ascii, out);
}

void KanjiTextConverter::transcodeSlice(std::span<const std::uint8_t> bytes, bool final,
                                        std::vector<std::uint8_t>& out) {
    scalars_.clear();
    decoder_->decode(bytes, final, scalars_);
    std::u32string_view scalars = scalars_;
    if (kana_ && widensInto(outputCode_)) {
        widened_.clear();
        widener_.process(scalars, final, widened_);
        scalars = widened_;
    }
    encoder_->encode(scalars, out);
}

} // namespace qarvo
