/*
 * Translates names through a common middle form, Unicode scalars: encoding reads the UTF-8 name
 * into scalars and writes them in the target code, and decoding goes the other way. The two Samba
 * codes add a step on the Shift_JIS bytes, escaping after encoding and unescaping before decoding.
 * A listing is decoded with its escapes left in the text, so a caller parses it first and then
 * passes each name to `listedName`. Codes without a conversion of their own carry well-formed
 * UTF-8 through unchanged.
 */
#include "Text/FileNameCodec.h"

#include "Text/CP932Table.h"
#include "Text/KanaWidener.h"
#include "Text/ScalarDecoder.h"
#include "Text/ScalarEncoder.h"
#include "Text/UTF8Sequence.h"
#include "Text/UnicodeNormalizer.h"

namespace qarvo {

namespace {

constexpr std::string_view hexDigits = "0123456789abcdef";

std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Well-formed UTF-8 decodes to itself, so such text is copied as it is: through scalars it would
// take four bytes a byte twice over (a 128 MB listing held 1.2 GB while it was decoded).
bool isWellFormedUTF8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const UTF8Sequence sequence = UTF8Sequence::starting(text, i);
        if (sequence.kind != UTF8Sequence::Kind::complete) return false;
        i += sequence.length;
    }
    return true;
}

std::u32string scalarsOf(std::string_view name) {
    return ScalarDecoder::decodeAll(TextEncoding::utf8, asBytes(name));
}

std::vector<std::uint8_t> shiftJISBytes(std::u32string_view scalars) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(scalars.size() * 2);
    for (const char32_t scalar : scalars)
        ScalarEncoder::appendShiftJIS(scalar, bytes);
    return bytes;
}

std::vector<std::uint8_t> encodeWithEncoder(std::u32string_view scalars, TextEncoding encoding, bool kana) {
    std::u32string widened;
    if (kana) {
        // The widener lives only for this call, so `true` makes it give up a kana held back at the
        // end. `widened` is declared outside this block because `scalars` becomes a view of it.
        KanaWidener().process(scalars, true, widened);
        scalars = widened;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(scalars.size() * 2);
    ScalarEncoder encoder(encoding);
    encoder.encode(scalars, bytes);
    // JIS text may end in a two-byte mode; switching back to ASCII after the last character keeps
    // whatever follows the name, such as the end of a command line, readable as ASCII.
    encoder.setMode(ScalarEncoder::JISMode::ascii, bytes);
    return bytes;
}

void appendEscaped(std::uint8_t byte, std::vector<std::uint8_t>& out) {
    out.push_back(':');
    out.push_back(static_cast<std::uint8_t>(hexDigits[byte >> 4]));
    out.push_back(static_cast<std::uint8_t>(hexDigits[byte & 0x0F]));
}

// Accepts capitals as well, though `appendEscaped` writes small letters; -1 marks a byte that is
// no hex digit.
int hexValue(std::uint8_t digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

// Samba takes only these as the first byte of a two-byte character; the IBM extensions and the
// user-defined area (0xF0 to 0xFC) stay raw bytes in its names.
bool isSambaLead(std::uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xEF);
}

// The second-byte range of Shift_JIS has a gap at 0x7F and overlaps ASCII, so a byte can be judged
// only together with its lead.
bool isShiftJISTrail(std::uint8_t byte) {
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

// `at` must lie inside `bytes`; a lead as the very last byte has no partner and gives false
// without reading past the end.
bool isSambaPair(std::span<const std::uint8_t> bytes, std::size_t at) {
    return isSambaLead(bytes[at]) && at + 1 < bytes.size() && isShiftJISTrail(bytes[at + 1]);
}

// A Samba HEX listing with the raw lead bytes Samba leaves in names written as escapes too, so a
// name whose trail byte Samba escaped (0xFA then ":b1") keeps every byte for `listedName`.
std::vector<std::uint8_t> withRawLeadsEscaped(std::span<const std::uint8_t> listing) {
    std::vector<std::uint8_t> out;
    out.reserve(listing.size() + listing.size() / 8);
    for (std::size_t i = 0; i < listing.size(); ++i) {
        const std::uint8_t byte = listing[i];
        // A pair is copied whole first, or a trail byte such as 0xFA in 0x83 0xFA would be taken
        // for a raw lead and escaped.
        if (isSambaPair(listing, i)) {
            out.push_back(byte);
            out.push_back(listing[++i]);
        } else if (byte >= 0xF0 && byte <= 0xFC) {
            appendEscaped(byte, out);
        } else {
            out.push_back(byte);
        }
    }
    return out;
}

bool isKeptByHFS(char32_t scalar) {
    return (scalar >= 0x2000 && scalar <= 0x2FFF) || (scalar >= 0xF900 && scalar <= 0xFAFF) ||
           (scalar >= 0x2F800 && scalar <= 0x2FAFF);
}

} // namespace

std::vector<std::uint8_t> FileNameCodec::encode(std::string_view name, KanjiCode code, bool kana) {
    switch (code) {
    case KanjiCode::sjis:
        return shiftJISBytes(scalarsOf(name));
    case KanjiCode::jis:
        return encodeWithEncoder(scalarsOf(name), TextEncoding::jis, kana);
    case KanjiCode::euc:
        return encodeWithEncoder(scalarsOf(name), TextEncoding::euc, kana);
    case KanjiCode::smbHex:
        return sambaHexEscape(shiftJISBytes(scalarsOf(name)));
    case KanjiCode::smbCap:
        return sambaCapEscape(shiftJISBytes(scalarsOf(name)));
    case KanjiCode::utf8hfsx: {
        const std::u32string decomposed = hfsDecompose(scalarsOf(name));
        std::vector<std::uint8_t> bytes;
        bytes.reserve(decomposed.size() * 3);
        for (const char32_t scalar : decomposed)
            ScalarEncoder::appendUTF8(scalar, bytes);
        return bytes;
    }
    // The name goes out as it came, with no byte-order mark even for utf8bom.
    case KanjiCode::noConversion:
    case KanjiCode::utf8n:
    case KanjiCode::utf8bom:
        break;
    }
    return {name.begin(), name.end()};
}

std::string FileNameCodec::decode(std::span<const std::uint8_t> bytes, KanjiCode code) {
    switch (code) {
    case KanjiCode::sjis:
        return ScalarEncoder::utf8String(ScalarDecoder::decodeAll(TextEncoding::sjis, bytes));
    case KanjiCode::jis:
        return ScalarEncoder::utf8String(ScalarDecoder::decodeAll(TextEncoding::jis, bytes));
    case KanjiCode::euc:
        return ScalarEncoder::utf8String(ScalarDecoder::decodeAll(TextEncoding::euc, bytes));
    // Unescaping has to come before decoding, since each escape holds one byte and a kanji may be
    // spread over two of them: ":8a:bf" is 0x8A 0xBF, the one character 漢.
    case KanjiCode::smbHex:
    case KanjiCode::smbCap:
        return ScalarEncoder::utf8String(
            ScalarDecoder::decodeAll(TextEncoding::sjis, sambaUnescape(bytes, code == KanjiCode::smbCap)));
    case KanjiCode::utf8hfsx:
        return ScalarEncoder::utf8String(hfsCompose(ScalarDecoder::decodeAll(TextEncoding::utf8, bytes)));
    case KanjiCode::noConversion:
    case KanjiCode::utf8n:
    case KanjiCode::utf8bom:
        break;
    }
    if (const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        isWellFormedUTF8(text))
        return std::string(text);
    return ScalarEncoder::utf8String(ScalarDecoder::decodeAll(TextEncoding::utf8, bytes));
}

std::string FileNameCodec::decode(std::string_view bytes, KanjiCode code) {
    return decode(asBytes(bytes), code);
}

// Undoing the escapes over a whole listing would damage its other columns: in HEX mode the time
// 12:30 holds ":30", which would become the byte 0x30 and leave 120.
std::string FileNameCodec::decodeListing(std::span<const std::uint8_t> listing, KanjiCode code) {
    if (code == KanjiCode::smbHex)
        return ScalarEncoder::utf8String(
            ScalarDecoder::decodeAll(TextEncoding::sjis, withRawLeadsEscaped(listing)));
    if (code == KanjiCode::smbCap)
        return ScalarEncoder::utf8String(ScalarDecoder::decodeAll(TextEncoding::sjis, listing));
    return decode(listing, code);
}

std::string FileNameCodec::decodeListing(std::string_view listing, KanjiCode code) {
    return decodeListing(asBytes(listing), code);
}

std::string FileNameCodec::listedName(std::string_view name, KanjiCode code) {
    const bool samba = code == KanjiCode::smbHex || code == KanjiCode::smbCap;
    if (!samba || name.find(':') == std::string_view::npos) return std::string(name);
    // The name goes back to Shift_JIS bytes so that characters listed raw and bytes written as
    // escapes meet in one byte string before `decode`. A name without ":" has nothing to undo and
    // has already been returned.
    return decode(shiftJISBytes(scalarsOf(name)), code);
}

std::string FileNameCodec::comparableName(std::string_view name) {
    std::u32string scalars = scalarsOf(name);
    for (char32_t& scalar : scalars)
        scalar = CP932Table::cp932Form(scalar);
    return ScalarEncoder::utf8String(scalars);
}

// 表 is 0x95 0x5C in Shift_JIS and becomes ":95:5c", so its trail byte does not show up as a
// backslash.
std::vector<std::uint8_t> FileNameCodec::sambaHexEscape(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size() * 3);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t byte = bytes[i];
        if (isSambaPair(bytes, i)) {
            // The trail byte is escaped too, even when it looks like ASCII.
            appendEscaped(byte, out);
            appendEscaped(bytes[i + 1], out);
            i += 2;
            continue;
        }
        // These are the single bytes of half-width katakana. A byte from 0xF0 up stays raw and the
        // next byte is judged on its own, so 0xFA 0xB1 becomes 0xFA followed by ":b1", the shape
        // `withRawLeadsEscaped` expects.
        if (byte >= 0xA1 && byte <= 0xDF) {
            appendEscaped(byte, out);
        } else {
            out.push_back(byte);
        }
        ++i;
    }
    return out;
}

// Looks at bytes, not characters, so a trail byte in the ASCII range stays raw: 0x95 0x5C becomes
// ":95" and a backslash.
std::vector<std::uint8_t> FileNameCodec::sambaCapEscape(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size() * 3);
    for (const std::uint8_t byte : bytes) {
        if (byte >= 0x80) {
            appendEscaped(byte, out);
        } else {
            out.push_back(byte);
        }
    }
    return out;
}

// CAP escapes only bytes of 0x80 and above, so there a ":" counts only before 8 to f; "12:30"
// is a plain name.
std::vector<std::uint8_t> FileNameCodec::sambaUnescape(std::span<const std::uint8_t> bytes, bool cap) {
    const int lowestHigh = cap ? 8 : 0;
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Both digits must be there; an escape cut short at the end is copied as plain text, as is
        // a ":" before other characters.
        if (bytes[i] == ':' && i + 2 < bytes.size()) {
            const int high = hexValue(bytes[i + 1]);
            const int low = hexValue(bytes[i + 2]);
            if (high >= lowestHigh && low >= 0) {
                out.push_back(static_cast<std::uint8_t>(high << 4 | low));
                i += 3;
                continue;
            }
        }
        out.push_back(bytes[i]);
        ++i;
    }
    return out;
}

std::u32string FileNameCodec::hfsDecompose(std::u32string_view name) {
    return normalizeOutsideKept(name, false);
}

std::u32string FileNameCodec::hfsCompose(std::u32string_view name) {
    return normalizeOutsideKept(name, true);
}

// HFS+ leaves the characters of its kept ranges alone (NFC would turn U+2126 into U+03A9 and the
// CJK compatibility ideographs into unified ones), so both directions normalise only the runs
// between them and a listed name encodes back to the bytes the server has.
std::u32string FileNameCodec::normalizeOutsideKept(std::u32string_view name, bool compose) {
    std::u32string out;
    out.reserve(name.size() * 2);
    std::size_t start = 0;
    while (start < name.size()) {
        const bool kept = isKeptByHFS(name[start]);
        // A run is taken as long as it goes, because joining needs the kana and its mark together:
        // か followed by U+3099 composes to が only inside one run. Each run holds at least one
        // scalar, so the loop always moves on.
        std::size_t end = start + 1;
        while (end < name.size() && isKeptByHFS(name[end]) == kept)
            ++end;
        const std::u32string_view run = name.substr(start, end - start);
        if (kept) {
            out += run;
        } else {
            out += compose ? UnicodeNormalizer::nfc(run) : UnicodeNormalizer::nfd(run);
        }
        start = end;
    }
    return out;
}

} // namespace qarvo
