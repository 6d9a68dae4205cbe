/*
 * Reads the text of a Windows registry export into the registry form of RawSettings. The bytes are
 * decoded to UTF-8, continued lines are joined, and then headers and values are taken in order,
 * each header deciding where the values after it go. Keys outside the vendor path and values that
 * cannot be parsed are skipped, while broken UTF-16 text throws. The signature at the start of the
 * text also decides how strings stored as hex are decoded.
 */
#include "SettingsFiles/RegistryExport.h"

#include "Platform/StringHelpers.h"
#include "SettingsFiles/SettingsIOError.h"
#include "SettingsFiles/SettingsStrings.h"
#include "SettingsFiles/TextDecoding.h"
#include "Text/UTF8Sequence.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace qarvo::SettingsIO {
namespace {

constexpr std::string_view vendorPath = "software\\tolvek\\";
// Long enough for a byte-order mark and either signature, so detection costs the same for a file
// of any size. A character cut in half at the end is handled by the repair.
constexpr std::size_t detectionLength = 64;

std::size_t findIgnoringCase(std::string_view text, std::string_view needle) {
    // Adding on the left avoids an unsigned underflow when the needle is longer than the text; the
    // loop then does not run.
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at)
        if (startsWithIgnoringAsciiCase(text.substr(at), needle)) return at;
    return std::string_view::npos;
}

std::string decodedText(std::string_view data) {
    if (data.starts_with("\xFF\xFE")) {
        auto text = TextDecoding::fromUTF16LE(data.substr(2));
        if (!text) throw SettingsIOError(SettingsIOError::Kind::unreadable);
        return *text;
    }
    if (data.starts_with("\xEF\xBB\xBF")) return UTF8Sequence::repaired(data.substr(3));
    // Tested before CP932, so plain ASCII and valid UTF-8 stay as they are. Text that CP932 cannot
    // decode either becomes empty and yields no keys.
    if (UTF8Sequence::isValid(data)) return std::string(data);
    return TextDecoding::fromCP932(data).value_or("");
}

// Lines joined where a line ends in a backslash (hex data over several lines); key lines are never
// joined, and an open continuation at the end of the text is dropped. Continuations are appended
// in place: a long value must not cost a copy of all before it for every line.
std::vector<std::string> logicalLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line; // not empty only while a continuation is open
    for (const std::string_view piece : textLines(text)) {
        if (line.empty()) {
            line = piece;
        } else if (const std::size_t first = piece.find_first_not_of(" \t");
                   first != std::string_view::npos) {
            // The indentation of a continued line is dropped: "hex:01,\" followed by "  02"
            // becomes "hex:01,02".
            line += piece.substr(first);
        }
        if (line.ends_with('\\') && !line.starts_with('[')) {
            line.pop_back();
            continue;
        }
        lines.push_back(std::move(line));
        // A moved-from string has no specified content, and the loop relies on an empty line to
        // mean that nothing is open.
        line.clear();
    }
    return lines;
}

// The key path below the vendor key, lower-cased, or none when the line names no such key.
std::optional<std::string> keyPathOf(std::string_view line) {
    // The last bracket is used because a key name may itself contain "]".
    const std::size_t close = line.rfind(']');
    if (close == std::string_view::npos || close < 1) return std::nullopt;
    const std::string_view name = line.substr(1, close - 1);
    // Found anywhere in the name, so the root key and whatever else stands before the vendor path
    // is dropped.
    const std::size_t vendor = findIgnoringCase(name, vendorPath);
    if (vendor == std::string_view::npos) return std::nullopt;
    return TextDecoding::lowercased(name.substr(vendor + vendorPath.size()));
}

// The quoted value name with its escapes undone, and the rest of the line after the closing quote.
std::optional<std::pair<std::string, std::string_view>> valueNameOf(std::string_view line) {
    // Expects the opening quote at position 0. For "a\"b"=1 the name is a"b and the rest is =1.
    // The rest is a view into the given line, which must outlive it. A name without a closing
    // quote gives none.
    std::string name;
    for (std::size_t at = 1; at < line.size(); ++at) {
        if (line[at] == '\\' && at + 1 < line.size()) {
            name.push_back(line[++at]);
        } else if (line[at] == '"') {
            return std::make_pair(name, line.substr(at + 1));
        } else {
            name.push_back(line[at]);
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> hexNumber(std::string_view text, std::uint64_t limit) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(std::isdigit(static_cast<unsigned char>(c))
                                                            ? c - '0'
                                                            : std::tolower(c) - 'a' + 10);
        // Checked after every digit, so the value cannot overflow however long the text is. With
        // the limit 0xFF, "1FF" grows from 1 to 31 to 511 and is refused, while "0041" gives 65.
        if (value > limit) return std::nullopt;
    }
    return value;
}

// The length of the horizontal white space (tab or a space separator) at the start, in bytes.
std::size_t horizontalSpaceAt(std::string_view text) {
    if (text.empty()) return 0;
    if (text[0] == ' ' || text[0] == '\t') return 1;
    static const std::vector<std::string_view> wide = {
        "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80", "\xE2\x80\x80",
        "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
        "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A"};
    for (const auto space : wide)
        if (text.starts_with(space)) return space.size();
    return 0;
}

std::string_view trimmedHorizontally(std::string_view text) {
    while (const std::size_t length = horizontalSpaceAt(text))
        text.remove_prefix(length);
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        // The longest space in the table has three bytes. The match must fill the whole tail: in
        // "01 2" the tail " 2" starts with a space of length 1, not 2, so nothing is removed.
        for (std::size_t length = 1; length <= std::min<std::size_t>(3, text.size()); ++length) {
            if (horizontalSpaceAt(text.substr(text.size() - length)) == length) {
                text.remove_suffix(length);
                trimmed = true;
                break;
            }
        }
    }
    return text;
}

Bytes hexItems(std::string_view data) {
    Bytes bytes;
    std::size_t start = 0;
    // At the last item the end is the size of the data, which moves the start past it and ends the
    // loop. Empty or invalid items are left out: "01,,0G,FF" gives the two bytes 01 and FF.
    while (start <= data.size()) {
        const std::size_t end = std::min(data.find(',', start), data.size());
        const std::string_view item = trimmedHorizontally(data.substr(start, end - start));
        start = end + 1;
        if (const auto value = hexNumber(item, 0xFF)) bytes.push_back(static_cast<std::uint8_t>(*value));
    }
    return bytes;
}

// Undoes the escapes, so "C:\\dir" gives C:\dir. Text after the closing quote is ignored, a
// missing closing quote takes everything to the end, and a lone backslash at the end is dropped.
std::string quotedString(std::string_view text) {
    std::string value;
    for (std::size_t at = 1; at < text.size(); ++at) {
        if (text[at] == '\\') {
            if (++at < text.size()) value.push_back(text[at]);
        } else if (text[at] == '"') {
            break;
        } else {
            value.push_back(text[at]);
        }
    }
    return value;
}

} // namespace

bool isRegistryExport(std::string_view data) {
    data = data.substr(0, detectionLength);
    // The UTF-16 mark alone is enough; the signature is not checked in that case.
    if (data.starts_with("\xFF\xFE")) return true;
    if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
    const std::string text = UTF8Sequence::repaired(data);
    return text.starts_with("Windows Registry Editor") || text.starts_with("REGEDIT4");
}

std::optional<RawSettings::Value> parseRegistryValue(std::string_view text, bool isAnsi) {
    if (text.starts_with('"')) return bytesOf(quotedString(text));
    if (startsWithIgnoringAsciiCase(text, "dword:")) {
        // More than 32 bits, a non-hex character or no digits at all gives no value.
        const auto number = hexNumber(text.substr(6), 0xFFFFFFFFull);
        if (!number) return std::nullopt;
        return static_cast<std::uint32_t>(*number);
    }
    if (!startsWithIgnoringAsciiCase(text, "hex")) return std::nullopt;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string kind = TextDecoding::lowercased(text.substr(0, colon));
    const Bytes bytes = hexItems(text.substr(colon + 1));
    // These kinds hold text: CP932 bytes in a REGEDIT4 file, UTF-16LE otherwise. Text that cannot
    // be decoded becomes an empty value, not a missing one.
    if (kind == "hex(1)" || kind == "hex(2)" || kind == "hex(7)") {
        const std::string raw = stringOf(bytes);
        const auto decoded = isAnsi ? TextDecoding::fromCP932(raw) : TextDecoding::fromUTF16LE(raw);
        return bytesOf(decoded.value_or(""));
    }
    if (kind == "hex(4)") {
        // Items that hexItems() left out count as missing here, so a damaged number is refused.
        if (bytes.size() != 4) return std::nullopt;
        // The lowest byte comes first: 2A,01,00,00 gives 42 + 256 = 298. The top byte is widened
        // to unsigned before the shift, because 0x80 and above would reach the sign bit of an int.
        return static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                          static_cast<std::uint32_t>(bytes[3]) << 24);
    }
    // Plain "hex" and the remaining kinds stay raw bytes.
    return bytes;
}

RawSettings parseRegistryExport(std::string_view data) {
    RawSettings raw(true);
    const std::string text = decodedText(data);
    const bool isAnsi = text.starts_with("REGEDIT4");
    std::optional<std::string> currentKey;
    for (const auto& line : logicalLines(text)) {
        // Must be tested before the plain "[", or a deletion entry would create the key. Values
        // after it are skipped until the next header.
        if (line.starts_with("[-")) {
            currentKey.reset();
        } else if (line.starts_with('[')) {
            currentKey = keyPathOf(line);
            // Creates the key even when no value follows, so hasKey() finds it. A repeated header
            // continues the same key.
            if (currentKey) raw.reg()[*currentKey];
        } else if (line.starts_with('"') && currentKey) {
            const auto named = valueNameOf(line);
            if (!named || !named->second.starts_with('=')) continue;
            // A value that cannot be parsed leaves an earlier one in place. Names are stored in
            // lower case and the last one wins: "A"=dword:1 followed by "a"=dword:2 leaves 2.
            if (auto value = parseRegistryValue(named->second.substr(1), isAnsi))
                raw.reg()[*currentKey][TextDecoding::lowercased(named->first)] = std::move(*value);
        }
    }
    return raw;
}

} // namespace qarvo::SettingsIO
