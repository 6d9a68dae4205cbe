/*
 * Turns Unicode scalars into Shift_JIS, ISO-2022-JP, EUC-JP or UTF-8 bytes. The main entry point
 * makes room for the worst case of the chosen code, passes a moving write pointer to that code's
 * writer and trims the vector to where the pointer stopped. The Japanese codes share one CP932
 * table, and EUC-JP falls back on a JIS X 0212 table. Only ISO-2022-JP keeps state between calls,
 * so one encoder must see the text in order and its output must be joined in that order.
 */
#include "Text/ScalarEncoder.h"

#include "Text/CP932Table.h"
#include "Text/JISX0212Table.h"

namespace qarvo {

namespace {

constexpr std::uint8_t unencodable = '?';
constexpr std::uint8_t singleShift3 = 0x8F;

// Escape, shift-out and shift-in switch character sets in ISO-2022-JP; written as text they would
// change how everything after them reads.
bool steersISO2022(char32_t scalar) {
    return scalar == 0x1B || scalar == 0x0E || scalar == 0x0F;
}

bool isHalfWidthKana(char32_t scalar) {
    return scalar >= 0xFF61 && scalar <= 0xFF9F;
}

// The most bytes one scalar can take: a mode switch and a pair in ISO-2022-JP, four in UTF-8, a
// single shift 3 and a pair in EUC-JP.
std::size_t maxBytesPerScalar(TextEncoding encoding) {
    // The writers do not check for room, so encode relies on these values as hard upper limits. A
    // writer that gains a longer form needs a larger value here.
    switch (encoding) {
    case TextEncoding::jis:
        return 5;
    case TextEncoding::utf8:
        return 4;
    case TextEncoding::euc:
        return 3;
    case TextEncoding::sjis:
        break;
    }
    return 2;
}

void writeShiftJIS(const CP932Table& table, char32_t scalar, std::uint8_t*& out) {
    // The single-byte ranges are settled before the table is asked. U+FF71, for example, gives
    // 0xFF71 - 0xFF61 + 0xA1 = 0xB1. The private-use scalars U+F8F0 to U+F8F3 stand for the lone
    // bytes A0, FD, FE and FF, and a table answer of 0 means there is no code.
    if (scalar <= 0x80) {
        *out++ = static_cast<std::uint8_t>(scalar);
    } else if (isHalfWidthKana(scalar)) {
        *out++ = static_cast<std::uint8_t>(scalar - 0xFF61 + 0xA1);
    } else if (scalar == 0xF8F0) {
        *out++ = 0xA0;
    } else if (scalar >= 0xF8F1 && scalar <= 0xF8F3) {
        *out++ = static_cast<std::uint8_t>(scalar - 0xF8F1 + 0xFD);
    } else if (const std::uint16_t code = table.fromUnicode(scalar); code != 0) {
        *out++ = static_cast<std::uint8_t>(code >> 8);
        *out++ = static_cast<std::uint8_t>(code & 0xFF);
    } else {
        *out++ = unencodable;
    }
}

void writeUTF8(char32_t scalar, std::uint8_t*& out) {
    if (scalar < 0x80) {
        *out++ = static_cast<std::uint8_t>(scalar);
        return;
    }
    // Surrogates and values above U+10FFFF have no UTF-8 form. They are replaced before the length
    // is chosen, so they take the three-byte path.
    if ((scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF) scalar = 0xFFFD;
    // The lead byte carries the top bits and each later byte six more. U+3042 gives E0 | 3, 80 | 1
    // and 80 | 2, which is E3 81 82.
    if (scalar < 0x800) {
        *out++ = static_cast<std::uint8_t>(0xC0 | scalar >> 6);
    } else if (scalar < 0x10000) {
        *out++ = static_cast<std::uint8_t>(0xE0 | scalar >> 12);
        *out++ = static_cast<std::uint8_t>(0x80 | (scalar >> 6 & 0x3F));
    } else {
        *out++ = static_cast<std::uint8_t>(0xF0 | scalar >> 18);
        *out++ = static_cast<std::uint8_t>(0x80 | (scalar >> 12 & 0x3F));
        *out++ = static_cast<std::uint8_t>(0x80 | (scalar >> 6 & 0x3F));
    }
    *out++ = static_cast<std::uint8_t>(0x80 | (scalar & 0x3F));
}

void writeJIS(std::uint16_t code, std::uint8_t high, std::uint8_t*& out) {
    // The caller picks the form through `high`: 0x80 sets the top bit of both bytes for EUC-JP, 0
    // leaves them seven-bit for ISO-2022-JP. A JIS code of 0x2422 is written as A4 A2 or as 24 22.
    const std::uint16_t jis = CP932Table::jisFromCode(code);
    *out++ = static_cast<std::uint8_t>((jis >> 8) | high);
    *out++ = static_cast<std::uint8_t>((jis & 0xFF) | high);
}

} // namespace

// The output grows by the most the scalars can take and is cut back to what was written.
void ScalarEncoder::encode(std::u32string_view scalars, std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    out.resize(start + scalars.size() * maxBytesPerScalar(encoding_));
    // Both pointers refer to the storage of `out`, so nothing may resize the vector until the
    // final trim.
    std::uint8_t* const begin = out.data() + start;
    std::uint8_t* end = begin;
    switch (encoding_) {
    case TextEncoding::sjis: {
        const CP932Table& table = CP932Table::shared();
        for (const char32_t scalar : scalars)
            writeShiftJIS(table, scalar, end);
        break;
    }
    case TextEncoding::jis:
        encodeISO2022JP(scalars, end);
        break;
    case TextEncoding::euc:
        encodeEUCJP(scalars, end);
        break;
    case TextEncoding::utf8:
        for (const char32_t scalar : scalars)
            writeUTF8(scalar, end);
        break;
    }
    // ISO-2022-JP output may end here in kanji or kana mode; a caller that needs the text to close
    // in ASCII calls setMode afterwards.
    out.resize(start + static_cast<std::size_t>(end - begin));
}

void ScalarEncoder::appendShiftJIS(char32_t scalar, std::vector<std::uint8_t>& out) {
    std::uint8_t bytes[2];
    std::uint8_t* end = bytes;
    writeShiftJIS(CP932Table::shared(), scalar, end);
    out.insert(out.end(), bytes, end);
}

void ScalarEncoder::appendUTF8(char32_t scalar, std::vector<std::uint8_t>& out) {
    std::uint8_t bytes[4];
    std::uint8_t* end = bytes;
    writeUTF8(scalar, end);
    out.insert(out.end(), bytes, end);
}

std::string ScalarEncoder::utf8String(std::u32string_view scalars) {
    // Four bytes per scalar is the UTF-8 maximum, so the loop needs no bounds check and the string
    // is shortened once at the end.
    std::string text(scalars.size() * 4, '\0');
    auto* const begin = reinterpret_cast<std::uint8_t*>(text.data());
    std::uint8_t* end = begin;
    for (const char32_t scalar : scalars)
        writeUTF8(scalar, end);
    text.resize(static_cast<std::size_t>(end - begin));
    return text;
}

// A scalar with a two-byte code keeps it (the IBM rows included); only the others take the
// three-byte supplementary form.
void ScalarEncoder::encodeEUCJP(std::u32string_view scalars, std::uint8_t*& out) {
    const CP932Table& table = CP932Table::shared();
    const JISX0212Table& supplement = JISX0212Table::shared();
    for (const char32_t scalar : scalars) {
        // ASCII goes out unchanged, control characters included. Half-width kana need the prefix
        // 8E, so they take two bytes here against one in Shift_JIS.
        if (scalar < 0x80) {
            *out++ = static_cast<std::uint8_t>(scalar);
        } else if (isHalfWidthKana(scalar)) {
            *out++ = 0x8E;
            *out++ = static_cast<std::uint8_t>(scalar - 0xFF61 + 0xA1);
        } else if (const std::uint16_t code = table.fromUnicodeForJIS(scalar); code != 0) {
            writeJIS(code, 0x80, out);
        } else if (const std::uint16_t supplementary = supplement.fromUnicode(scalar); supplementary != 0) {
            *out++ = singleShift3;
            *out++ = static_cast<std::uint8_t>((supplementary >> 8) | 0x80);
            *out++ = static_cast<std::uint8_t>((supplementary & 0xFF) | 0x80);
        } else {
            *out++ = unencodable;
        }
    }
}

void ScalarEncoder::encodeISO2022JP(std::u32string_view scalars, std::uint8_t*& out) {
    const CP932Table& table = CP932Table::shared();
    for (const char32_t scalar : scalars) {
        // Each branch sets its mode before writing, because the same byte means different things
        // in each set. "あA" becomes ESC $ B 24 22 ESC ( B 41, nine bytes against the ten reserved.
        // Line ends are ASCII too, so they bring the text back to ASCII mode.
        if (isHalfWidthKana(scalar)) {
            writeMode(JISMode::kana, out);
            *out++ = static_cast<std::uint8_t>(scalar - 0xFF61 + 0x21);
        } else if (scalar < 0x80 && !steersISO2022(scalar)) {
            writeMode(JISMode::ascii, out);
            *out++ = static_cast<std::uint8_t>(scalar);
        } else if (const std::uint16_t code = table.fromUnicodeForJIS(scalar); code != 0) {
            writeMode(JISMode::kanji, out);
            writeJIS(code, 0, out);
        } else {
            // In kanji mode a bare "?" would be read as half of a pair, so ASCII is selected
            // first. A steering character without a table code ends here as well.
            writeMode(JISMode::ascii, out);
            *out++ = unencodable;
        }
    }
}

void ScalarEncoder::setMode(JISMode mode, std::vector<std::uint8_t>& out) {
    // An escape sequence is three bytes long; when the mode is already in force nothing is written
    // and the insert adds nothing.
    std::uint8_t bytes[3];
    std::uint8_t* end = bytes;
    writeMode(mode, end);
    out.insert(out.end(), bytes, end);
}

void ScalarEncoder::writeMode(JISMode mode, std::uint8_t*& out) {
    if (mode == jisMode_) return;
    // The mode is recorded as soon as its escape is written, so dropping those bytes would leave
    // this state out of step with the reader.
    jisMode_ = mode;
    *out++ = 0x1B;
    switch (mode) {
    case JISMode::ascii:
        *out++ = '(';
        *out++ = 'B';
        break;
    case JISMode::kanji:
        *out++ = '$';
        *out++ = 'B';
        break;
    case JISMode::kana:
        *out++ = '(';
        *out++ = 'I';
        break;
    }
}

} // namespace qarvo
