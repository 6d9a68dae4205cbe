#include "Text/ScalarEncoder.h"

#include "Text/CP932Table.h"

namespace qarvo {

namespace {

constexpr std::uint8_t unencodable = '?';

bool isHalfWidthKana(char32_t scalar) {
    return scalar >= 0xFF61 && scalar <= 0xFF9F;
}

} // namespace

void ScalarEncoder::encode(std::u32string_view scalars, std::vector<std::uint8_t>& out) {
    switch (encoding_) {
    case TextEncoding::sjis:
        for (const char32_t scalar : scalars)
            appendShiftJIS(scalar, out);
        return;
    case TextEncoding::jis:
        encodeISO2022JP(scalars, out);
        return;
    case TextEncoding::euc:
        encodeEUCJP(scalars, out);
        return;
    case TextEncoding::utf8:
        for (const char32_t scalar : scalars)
            appendUTF8(scalar, out);
        return;
    }
}

void ScalarEncoder::appendShiftJIS(char32_t scalar, std::vector<std::uint8_t>& out) {
    if (scalar <= 0x80) {
        out.push_back(static_cast<std::uint8_t>(scalar));
    } else if (isHalfWidthKana(scalar)) {
        out.push_back(static_cast<std::uint8_t>(scalar - 0xFF61 + 0xA1));
    } else if (scalar == 0xF8F0) {
        out.push_back(0xA0);
    } else if (scalar >= 0xF8F1 && scalar <= 0xF8F3) {
        out.push_back(static_cast<std::uint8_t>(scalar - 0xF8F1 + 0xFD));
    } else if (const std::uint16_t code = CP932Table::shared().fromUnicode(scalar); code != 0) {
        out.push_back(static_cast<std::uint8_t>(code >> 8));
        out.push_back(static_cast<std::uint8_t>(code & 0xFF));
    } else {
        out.push_back(unencodable);
    }
}

void ScalarEncoder::encodeEUCJP(std::u32string_view scalars, std::vector<std::uint8_t>& out) {
    const CP932Table& table = CP932Table::shared();
    for (const char32_t scalar : scalars) {
        if (scalar < 0x80) {
            out.push_back(static_cast<std::uint8_t>(scalar));
        } else if (isHalfWidthKana(scalar)) {
            out.push_back(0x8E);
            out.push_back(static_cast<std::uint8_t>(scalar - 0xFF61 + 0xA1));
        } else if (const std::uint16_t code = table.fromUnicodeForJIS(scalar); code != 0) {
            const std::uint16_t jis = CP932Table::jisFromCode(code);
            out.push_back(static_cast<std::uint8_t>((jis >> 8) | 0x80));
            out.push_back(static_cast<std::uint8_t>((jis & 0xFF) | 0x80));
        } else {
            out.push_back(unencodable);
        }
    }
}

void ScalarEncoder::encodeISO2022JP(std::u32string_view scalars, std::vector<std::uint8_t>& out) {
    const CP932Table& table = CP932Table::shared();
    for (const char32_t scalar : scalars) {
        if (isHalfWidthKana(scalar)) {
            setMode(JISMode::kana, out);
            out.push_back(static_cast<std::uint8_t>(scalar - 0xFF61 + 0x21));
        } else if (scalar < 0x80) {
            setMode(JISMode::ascii, out);
            out.push_back(static_cast<std::uint8_t>(scalar));
        } else if (const std::uint16_t code = table.fromUnicodeForJIS(scalar); code != 0) {
            setMode(JISMode::kanji, out);
            const std::uint16_t jis = CP932Table::jisFromCode(code);
            out.push_back(static_cast<std::uint8_t>(jis >> 8));
            out.push_back(static_cast<std::uint8_t>(jis & 0xFF));
        } else {
            setMode(JISMode::ascii, out);
            out.push_back(unencodable);
        }
    }
}

void ScalarEncoder::setMode(JISMode mode, std::vector<std::uint8_t>& out) {
    if (mode == jisMode_) return;
    jisMode_ = mode;
    out.push_back(0x1B);
    switch (mode) {
    case JISMode::ascii:
        out.insert(out.end(), {'(', 'B'});
        break;
    case JISMode::kanji:
        out.insert(out.end(), {'$', 'B'});
        break;
    case JISMode::kana:
        out.insert(out.end(), {'(', 'I'});
        break;
    }
}

std::string ScalarEncoder::utf8String(std::u32string_view scalars) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(scalars.size() * 3);
    for (const char32_t scalar : scalars)
        appendUTF8(scalar, bytes);
    return std::string(bytes.begin(), bytes.end());
}

void ScalarEncoder::appendUTF8(char32_t scalar, std::vector<std::uint8_t>& out) {
    if (scalar < 0x80) {
        out.push_back(static_cast<std::uint8_t>(scalar));
        return;
    }
    if ((scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF) scalar = 0xFFFD;
    if (scalar < 0x800) {
        out.push_back(static_cast<std::uint8_t>(0xC0 | scalar >> 6));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<std::uint8_t>(0xE0 | scalar >> 12));
        out.push_back(static_cast<std::uint8_t>(0x80 | (scalar >> 6 & 0x3F)));
    } else {
        out.push_back(static_cast<std::uint8_t>(0xF0 | scalar >> 18));
        out.push_back(static_cast<std::uint8_t>(0x80 | (scalar >> 12 & 0x3F)));
        out.push_back(static_cast<std::uint8_t>(0x80 | (scalar >> 6 & 0x3F)));
    }
    out.push_back(static_cast<std::uint8_t>(0x80 | (scalar & 0x3F)));
}

} // namespace qarvo
