/*
 * Turns INI text into sections of raw lines and back, and tells whether a key exists in the INI or
 * the registry form. Lines are kept whole, with their escapes untouched.
 */
#include "SettingsFiles/RawSettings.h"

#include "SettingsFiles/SettingsStrings.h"
#include "SettingsFiles/TextDecoding.h"
#include "Text/UTF8Sequence.h"

namespace qarvo {
namespace {

// Without a "]" the name runs to the end of the line: "[A" gives "A".
std::string sectionName(std::string_view header) {
    const std::string_view inside = header.substr(1);
    return std::string(inside.substr(0, inside.find(']')));
}

} // namespace

RawSettings RawSettings::parseIni(std::string_view data) {
    RawSettings raw;
    if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
    // Lines before the first header belong to the root section.
    std::string current = rootKey;
    for (const std::string_view line : SettingsIO::textLines(data)) {
        if (line.empty() || line.front() == '#') continue;
        const std::string text = UTF8Sequence::repaired(line);
        if (line.front() == '[') {
            current = sectionName(text);
            raw.rootHeaderSeen_ =
                raw.rootHeaderSeen_ || current == rootKey || current.starts_with(rootKey + "\\");
        } else {
            // A repeated section adds to the earlier lines, and a header without lines creates no
            // section.
            raw.ini_[current].push_back(text);
        }
    }
    return raw;
}

std::string RawSettings::serializeIni() const {
    std::string text = headerComment + "\r\n";
    for (const auto& [name, lines] : ini_) {
        text += "\r\n[" + name + "]\r\n";
        for (const auto& line : lines)
            text += line + "\r\n";
    }
    return text;
}

bool RawSettings::hasKey(const std::string& path) const {
    // Registry paths are compared in lower case, INI paths exactly.
    if (isRegistry_) return reg_.contains(TextDecoding::lowercased(path));
    return ini_.contains(path);
}

} // namespace qarvo
