#include "Text/ScalarDecoder.h"

#include "Text/CP932Table.h"
#include "Text/JISX0212Table.h"
#include "Text/UTF8Sequence.h"

#include <algorithm>

namespace qarvo {

namespace {

constexpr char32_t replacement = 0xFFFD;
constexpr std::uint8_t escape = 0x1B;
constexpr std::uint8_t shiftOut = 0x0E;
constexpr std::uint8_t shiftIn = 0x0F;

bool isShiftJISTrail(std::uint8_t byte) {
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}
bool isEUCByte(std::uint8_t byte) {
    return byte >= 0xA1 && byte <= 0xFE;
}
bool isJISByte(std::uint8_t byte) {
    return byte >= 0x21 && byte <= 0x7E;
}

char32_t halfWidthKana(unsigned offset) {
    return 0xFF61 + offset;
}

char32_t orReplacement(char32_t scalar) {
    return scalar == 0 ? replacement : scalar;
}

// Writes one scalar for the `taken` bytes a step consumed, and returns that count.
std::size_t emitted(char32_t*& out, char32_t scalar, std::size_t taken = 1) {
    *out++ = scalar;
    return taken;
}
std::size_t replaced(char32_t*& out, std::size_t taken = 1) {
    return emitted(out, replacement, taken);
}

// Runs a decoder's step at every sequence of the bytes. A step returns how many bytes it consumed,
// or 0 to keep the sequence cut by the end of the chunk for the next one; the result is the number
// of bytes consumed in all.
template <typename Step> std::size_t eachSequence(std::span<const std::uint8_t> bytes, Step step) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t taken = step(i);
        if (taken == 0) return i;
        i += taken;
    }
    return bytes.size();
}

// A shift-out is honoured only when a shift-in closes it after nothing but kana bytes, so a stray
// one cannot turn the rest of a text into kana. Longer runs than this are taken as real.
constexpr std::size_t longestShiftedRun = 256;

enum class ShiftOutReach : std::uint8_t { closed, stray, cut };

ShiftOutReach shiftOutReach(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::size_t i = at + 1;
    while (i < bytes.size() && ((bytes[i] >= 0x21 && bytes[i] <= 0x5F) || bytes[i] == shiftOut)) {
        if (i - at > longestShiftedRun) return ShiftOutReach::closed;
        ++i;
    }
    if (i == bytes.size()) return ShiftOutReach::cut;
    return bytes[i] == shiftIn ? ShiftOutReach::closed : ShiftOutReach::stray;
}

} // namespace

void ScalarDecoder::decode(std::span<const std::uint8_t> bytes, bool final, std::u32string& out) {
    if (!pending_.empty()) {
        // What is kept back is a sequence of at most four bytes or a shifted run of kana, so a
        // few bytes of the new chunk settle it; the rest of the chunk is then decoded in place.
        const std::size_t held = pending_.size();
        const std::size_t borrowed = std::min(bytes.size(), longestShiftedRun + 8);
        pending_.insert(pending_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(borrowed));
        if (borrowed == bytes.size()) {
            const std::size_t consumed = decodeStep(pending_, final, out);
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(consumed));
            return;
        }
        const std::size_t consumed = decodeStep(pending_, false, out);
        pending_.clear();
        bytes = bytes.subspan(consumed - held);
    }
    const std::size_t consumed = decodeStep(bytes, final, out);
    pending_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(consumed), bytes.end());
}

std::u32string ScalarDecoder::decodeAll(TextEncoding encoding, std::span<const std::uint8_t> bytes) {
    std::u32string scalars;
    scalars.reserve(bytes.size());
    ScalarDecoder(encoding).decode(bytes, true, scalars);
    return scalars;
}

// The output grows by one scalar per input byte, the most any step writes, and is cut back after.
std::size_t ScalarDecoder::decodeStep(std::span<const std::uint8_t> bytes, bool final, std::u32string& out) {
    const std::size_t start = out.size();
    out.resize(start + bytes.size());
    char32_t* const begin = out.data() + start;
    char32_t* end = begin;
    std::size_t consumed = bytes.size();
    switch (encoding_) {
    case TextEncoding::sjis:
        consumed = decodeShiftJIS(bytes, final, end);
        break;
    case TextEncoding::jis:
        consumed = decodeISO2022JP(bytes, final, end);
        break;
    case TextEncoding::euc:
        consumed = decodeEUCJP(bytes, final, end);
        break;
    case TextEncoding::utf8:
        consumed = decodeUTF8(bytes, final, end);
        break;
    }
    out.resize(start + static_cast<std::size_t>(end - begin));
    return consumed;
}

std::size_t ScalarDecoder::decodeShiftJIS(std::span<const std::uint8_t> bytes, bool final, char32_t*& out) {
    const CP932Table& table = CP932Table::shared();
    return eachSequence(bytes, [&](std::size_t i) -> std::size_t {
        const std::uint8_t byte = bytes[i];
        if (byte <= 0x80) return emitted(out, byte);
        if (byte >= 0xA1 && byte <= 0xDF) return emitted(out, halfWidthKana(byte - 0xA1));
        // Code page 932's single bytes without a character keep private-use scalars, so they survive.
        if (byte == 0xA0 || byte >= 0xFD) return emitted(out, byte == 0xA0 ? 0xF8F0 : 0xF8F1 + (byte - 0xFD));
        if (i + 1 == bytes.size()) return final ? replaced(out) : 0;
        if (isShiftJISTrail(bytes[i + 1]))
            return emitted(
                out, orReplacement(table.toUnicode(static_cast<std::uint16_t>(byte << 8 | bytes[i + 1]))), 2);
        return replaced(out);
    });
}

std::size_t ScalarDecoder::decodeEUCJP(std::span<const std::uint8_t> bytes, bool final, char32_t*& out) {
    const CP932Table& table = CP932Table::shared();
    const std::size_t n = bytes.size();
    return eachSequence(bytes, [&](std::size_t i) -> std::size_t {
        const std::uint8_t byte = bytes[i];
        if (byte < 0x80) return emitted(out, byte);
        if (isEUCByte(byte) && i + 1 < n && isEUCByte(bytes[i + 1]))
            return emitted(out, orReplacement(table.fromJIS(byte & 0x7F, bytes[i + 1] & 0x7F)), 2);
        if (byte != 0x8E && byte != 0x8F && !isEUCByte(byte)) return replaced(out);
        if (i + 1 == n) return final ? replaced(out) : 0;
        const std::uint8_t second = bytes[i + 1];
        if (!isEUCByte(second)) return replaced(out);
        if (byte == 0x8E) return emitted(out, second <= 0xDF ? halfWidthKana(second - 0xA1) : replacement, 2);
        // Only single shift 3 gets here: a JIS X 0208 pair with a valid second byte is done above.
        if (i + 2 == n) return final ? replaced(out, 2) : 0;
        if (!isEUCByte(bytes[i + 2])) return replaced(out, 2);
        return emitted(out, decodeJISX0212(second & 0x7F, bytes[i + 2] & 0x7F), 3);
    });
}

std::size_t ScalarDecoder::decodeISO2022JP(std::span<const std::uint8_t> bytes, bool final, char32_t*& out) {
    const CP932Table& table = CP932Table::shared();
    const std::size_t n = bytes.size();
    return eachSequence(bytes, [&](std::size_t i) -> std::size_t {
        const std::uint8_t byte = bytes[i];
        const bool pairs = !shiftOut_ && (jisMode_ == JISMode::kanji || jisMode_ == JISMode::jisx0212);
        // The common case first: a complete two-byte character.
        if (pairs && isJISByte(byte) && i + 1 < n && isJISByte(bytes[i + 1])) {
            const std::uint8_t cell = bytes[i + 1];
            return emitted(out,
                           jisMode_ == JISMode::kanji ? orReplacement(table.fromJIS(byte, cell))
                                                      : decodeJISX0212(byte, cell),
                           2);
        }
        if (byte == shiftOut && !shiftOut_) {
            switch (shiftOutReach(bytes, i)) {
            case ShiftOutReach::closed:
                shiftOut_ = true;
                return 1;
            case ShiftOutReach::cut:
                if (!final) return 0;
                break;
            case ShiftOutReach::stray:
                break;
            }
            return replaced(out);
        }
        if (byte == shiftOut) return 1;
        if (byte == shiftIn) {
            if (!shiftOut_) return replaced(out);
            shiftOut_ = false;
            return 1;
        }
        if (byte == escape) {
            const bool cut = n - i < 3 || (bytes[i + 1] == '$' && bytes[i + 2] == '(' && n - i < 4);
            if (cut) {
                if (!final) return 0;
                // Too short to be a sequence: every byte stands for itself.
                out = std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.end(), out);
                return n - i;
            }
            const std::size_t length = readEscape(bytes, i);
            return length != 0 ? length : emitted(out, escape);
        }
        if (byte <= 0x20 || byte == 0x7F) return emitted(out, byte);
        if (byte >= 0x80)
            return emitted(out, byte >= 0xA1 && byte <= 0xDF ? halfWidthKana(byte - 0xA1) : replacement);
        if (shiftOut_ || jisMode_ == JISMode::kana)
            return emitted(out, byte <= 0x5F ? halfWidthKana(byte - 0x21) : replacement);
        if (jisMode_ == JISMode::ascii) return emitted(out, byte);
        if (i + 1 == n) return final ? replaced(out) : 0;
        // A first byte whose second is not 0x21 to 0x7E; the second is read afresh.
        return replaced(out);
    });
}

std::size_t ScalarDecoder::readEscape(std::span<const std::uint8_t> bytes, std::size_t at) {
    struct Designation {
        std::string_view afterEscape;
        JISMode mode;
    };
    static constexpr Designation designations[] = {
        {"(B", JISMode::ascii},  {"(J", JISMode::ascii},     {"(H", JISMode::ascii},  {"(I", JISMode::kana},
        {"$@", JISMode::kanji},  {"$B", JISMode::kanji},     {"$(O", JISMode::kanji}, {"$(P", JISMode::kanji},
        {"$(Q", JISMode::kanji}, {"$(D", JISMode::jisx0212},
    };
    const std::span<const std::uint8_t> rest = bytes.subspan(at + 1);
    for (const Designation& designation : designations) {
        const std::string_view tail = designation.afterEscape;
        if (rest.size() >= tail.size() && std::equal(tail.begin(), tail.end(), rest.begin())) {
            jisMode_ = designation.mode;
            return 1 + tail.size();
        }
    }
    return 0;
}

std::size_t ScalarDecoder::decodeUTF8(std::span<const std::uint8_t> bytes, bool final, char32_t*& out) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::size_t n = bytes.size();
    return eachSequence(bytes, [&](std::size_t i) -> std::size_t {
        const std::uint8_t byte = bytes[i];
        if (byte < 0x80) return emitted(out, byte);
        // Kana and kanji: three bytes without the special second-byte ranges of E0 and ED.
        if (byte >= 0xE1 && byte <= 0xEF && byte != 0xED && i + 2 < n && (bytes[i + 1] & 0xC0) == 0x80 &&
            (bytes[i + 2] & 0xC0) == 0x80)
            return emitted(out,
                           static_cast<char32_t>((byte & 0x0F) << 12 | (bytes[i + 1] & 0x3F) << 6 |
                                                 (bytes[i + 2] & 0x3F)),
                           3);
        const UTF8Sequence sequence = UTF8Sequence::starting(text, i);
        if (sequence.kind == UTF8Sequence::Kind::complete) {
            char32_t scalar = byte & (0x7F >> sequence.length);
            for (std::size_t k = 1; k < sequence.length; ++k)
                scalar = scalar << 6 | (bytes[i + k] & 0x3F);
            return emitted(out, scalar, sequence.length);
        }
        if (sequence.kind == UTF8Sequence::Kind::cut && !final) return 0;
        // One replacement for the maximal ill-formed part; the offending byte is read afresh.
        return replaced(out, sequence.length);
    });
}

char32_t ScalarDecoder::decodeJISX0212(std::uint8_t row, std::uint8_t cell) {
    if (!isJISByte(row) || !isJISByte(cell)) return replacement;
    return orReplacement(JISX0212Table::shared().toUnicode(row, cell));
}

} // namespace qarvo
