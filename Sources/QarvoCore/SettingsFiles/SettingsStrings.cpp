#include "SettingsFiles/SettingsStrings.h"

#include "SettingsFiles/TextDecoding.h"
#include "Text/UTF8Sequence.h"

#include <algorithm>

namespace qarvo::SettingsIO {

namespace {

std::string decodedText(std::string_view bytes) {
    if (UTF8Sequence::isValid(bytes)) return std::string(bytes);
    if (auto text = TextDecoding::fromCP932(bytes)) return *text;
    return UTF8Sequence::repaired(bytes);
}

} // namespace

// A NUL is no character of any name, folder or command; kept, it would cut the text short in
// other programs and make the exports unreadable (XML cannot hold it).
std::string decodeSettingString(std::string_view bytes) {
    std::string text = decodedText(bytes);
    std::erase(text, '\0');
    return text;
}

std::int32_t parseDecimal(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::uint64_t accumulator = 0;
    // The digit that crosses the 32-bit limit is still counted, the rest ignored.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && accumulator <= 0xFFFFFFFFull)
        accumulator = accumulator * 10 + static_cast<std::uint64_t>(text[at++] - '0');
    if (negative) accumulator = ~accumulator + 1;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(accumulator));
}

std::vector<std::string_view> textLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

} // namespace qarvo::SettingsIO
