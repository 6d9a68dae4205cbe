/*
 * Gives typed access to the values under one key of the raw settings, which hold either registry
 * values or INI lines. Reads start in registryValue or rawLine; readBytes undoes the INI escapes,
 * readString and readStringList pass the bytes through the cipher, and readDecryptedString adds
 * the password decoding. The writers append INI lines without looking for an earlier one, so each
 * name should be written once. The cipher is given the key name and value name, so both must be
 * the same when writing and reading.
 */
#include "SettingsFiles/ConfigKey.h"

#include "SettingsFiles/SettingsStrings.h"
#include "SettingsFiles/TextDecoding.h"

namespace qarvo {
namespace {

bool isUpperHexDigit(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}
int upperHexValue(std::uint8_t c) {
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

// Undoes "\XX" and "\\"; a backslash that starts neither stands for itself.
Bytes unescaped(const std::string& text) {
    Bytes bytes;
    for (std::size_t i = 0; i < text.size();) {
        const auto at = [&](std::size_t index) { return static_cast<std::uint8_t>(text[index]); };
        // Only upper-case digits count: "\E9" becomes the byte 0xE9, while "\e9" stays three
        // characters. The bound on i + 2 leaves a cut-off "\E" at the end as plain text.
        if (at(i) == '\\' && i + 2 < text.size() && isUpperHexDigit(at(i + 1)) &&
            isUpperHexDigit(at(i + 2))) {
            bytes.push_back(
                static_cast<std::uint8_t>(upperHexValue(at(i + 1)) << 4 | upperHexValue(at(i + 2))));
            i += 3;
        } else if (at(i) == '\\' && i + 1 < text.size() && at(i + 1) == '\\') {
            bytes.push_back('\\');
            i += 2;
        } else {
            bytes.push_back(at(i));
            i += 1;
        }
    }
    return bytes;
}

std::string escaped(const Bytes& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        // Doubling keeps literal text apart from an escape: the characters \41 are written as
        // \\41, since with a single backslash they would read back as "A".
        if (byte == '\\') {
            text += "\\\\";
        } else if (byte < 0x20 || byte > 0x7E) {
            text += '\\';
            text += digits[byte >> 4];
            text += digits[byte & 0x0F];
        } else {
            text += static_cast<char>(byte);
        }
    }
    return text;
}

} // namespace

std::optional<ConfigKey> ConfigKey::subKey(const std::string& name) const {
    ConfigKey key = child(name);
    if (!raw_->hasKey(key.keyName_)) return std::nullopt;
    return key;
}

const RawSettings::Value* ConfigKey::registryValue(const std::string& name) const {
    // Both names are lower-cased for this lookup, whereas rawLine compares INI names exactly. The
    // result points into the raw settings, not to a copy.
    const auto key = raw_->reg().find(TextDecoding::lowercased(keyName_));
    if (key == raw_->reg().end()) return nullptr;
    const auto value = key->second.find(TextDecoding::lowercased(name));
    return value == key->second.end() ? nullptr : &value->second;
}

std::optional<std::string> ConfigKey::rawLine(const std::string& name) const {
    const auto section = raw_->ini().find(keyName_);
    if (section == raw_->ini().end()) return std::nullopt;
    for (const auto& line : section->second) {
        // The size test makes "Port=" count as missing and keeps the index in range. "Port=21"
        // yields "21", "PortNo=1" fails at the "=", and the first matching line wins.
        if (line.size() > name.size() + 1 && line.starts_with(name) && line[name.size()] == '=')
            return line.substr(name.size() + 1);
    }
    return std::nullopt;
}

std::optional<std::int32_t> ConfigKey::readInt(const std::string& name) const {
    if (raw_->isRegistry()) {
        const auto* value = registryValue(name);
        if (!value) return std::nullopt;
        if (const auto* number = std::get_if<std::uint32_t>(value)) return static_cast<std::int32_t>(*number);
        const auto& bytes = std::get<Bytes>(*value);
        if (bytes.size() != 4) return std::nullopt;
        // Least significant byte first: the hexadecimal bytes 15 00 00 00 give 21.
        return static_cast<std::int32_t>(
            static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
            static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
    }
    const auto text = rawLine(name);
    if (!text) return std::nullopt;
    return SettingsIO::parseDecimal(*text);
}

std::optional<Bytes> ConfigKey::readBytes(const std::string& name) const {
    if (raw_->isRegistry()) {
        const auto* value = registryValue(name);
        if (!value) return std::nullopt;
        if (const auto* bytes = std::get_if<Bytes>(value)) return *bytes;
        return std::nullopt;
    }
    const auto text = rawLine(name);
    if (!text) return std::nullopt;
    Bytes bytes = unescaped(*text);
    // Converted after unescaping, since the bytes of a double-byte character may be written as
    // escapes. When decoding fails, the bytes stay as they are.
    if (raw_->iniSJIS) {
        if (auto decoded = TextDecoding::fromCP932(stringOf(bytes))) return bytesOf(*decoded);
    }
    return bytes;
}

std::optional<Bytes> ConfigKey::readString(const std::string& name) const {
    auto bytes = readBytes(name);
    if (!bytes) return std::nullopt;
    cipher_->scrambleValue(keyName_, name, *bytes, SettingsCipher::ScrambleMode::string);
    // Trailing NULs go only after the cipher call, because before it a zero byte may be scrambled
    // data. NULs inside the text stay.
    while (!bytes->empty() && bytes->back() == 0)
        bytes->pop_back();
    return bytes;
}

std::optional<std::string> ConfigKey::readDecryptedString(const std::string& name) const {
    const auto stored = readString(name);
    if (!stored || stored->empty()) return std::nullopt;
    const auto decoded = cipher_->decodePassword(*stored);
    if (!decoded) return std::nullopt;
    return SettingsIO::decodeSettingString(*decoded);
}

std::optional<std::vector<std::string>> ConfigKey::readStringList(const std::string& name) const {
    auto bytes = readBytes(name);
    if (!bytes) return std::nullopt;
    std::vector<std::string> items;
    if (bytes->empty() || bytes->front() == 0) return items;
    cipher_->scrambleValue(keyName_, name, *bytes, SettingsCipher::ScrambleMode::string);
    std::string piece;
    for (const std::uint8_t byte : *bytes) {
        if (byte != 0) {
            piece.push_back(static_cast<char>(byte));
            continue;
        }
        // Two NULs in a row add no item, so empty items are lost: "a", "", "b" reads back as "a",
        // "b".
        if (!piece.empty()) items.push_back(SettingsIO::decodeSettingString(piece));
        piece.clear();
    }
    if (!piece.empty()) items.push_back(SettingsIO::decodeSettingString(piece));
    return items;
}

void ConfigKey::writeInt(const std::string& name, std::int32_t value) {
    raw_->ini()[keyName_].push_back(name + "=" + std::to_string(value));
}

void ConfigKey::writeBytes(const std::string& name, const Bytes& value) {
    raw_->ini()[keyName_].push_back(name + "=" + escaped(value));
}

void ConfigKey::writeStringList(const std::string& name, const std::vector<std::string>& items) {
    Bytes bytes;
    for (const auto& item : items) {
        bytes.insert(bytes.end(), item.begin(), item.end());
        bytes.push_back(0);
    }
    // An empty list as one NUL, which reads as present and empty ("Name=" would read as missing).
    if (bytes.empty()) bytes.push_back(0);
    // Scrambling comes before the escaping in writeBytes, so whatever bytes it yields, line ends
    // included, still fit on one INI line.
    cipher_->scrambleValue(keyName_, name, bytes, SettingsCipher::ScrambleMode::string);
    writeBytes(name, bytes);
}

} // namespace qarvo
