#include "Text/ListLine.h"

#include <unicode/ustring.h>

namespace qarvo {

namespace {

// Line ends that ICU's "$" may match before at the very end of the text (CR and LF are gone).
size_t lengthWithoutFinalLineEnd(std::string_view text) {
    if (text.empty()) return 0;
    const char lastByte = text.back();
    if (lastByte == '\v' || lastByte == '\f') return text.size() - 1;
    if (text.ends_with("\xC2\x85")) return text.size() - 2;
    if (text.ends_with("\xE2\x80\xA8") || text.ends_with("\xE2\x80\xA9")) return text.size() - 3;
    return text.size();
}

} // namespace

void ListLine::assign(std::string_view raw) {
    text.resize(raw.size());
    hasEquals = hasColon = hasSlash = hasDash = hasDot = hasCapitalP = false;
    bool ascii = true;
    size_t length = 0;
    for (const char c : raw) {
        switch (c) {
        case '\r':
        case '\n':
            continue;
        case '\b':
            text[length++] = ' ';
            continue;
        case '=':
            hasEquals = true;
            break;
        case ':':
            hasColon = true;
            break;
        case '/':
            hasSlash = true;
            break;
        case '-':
            hasDash = true;
            break;
        case '.':
            hasDot = true;
            break;
        case 'P':
            hasCapitalP = true;
            break;
        default:
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
            break;
        }
        text[length++] = c;
    }
    text.resize(length);
    const size_t firstIndex = text.find_first_not_of(' ');
    first = firstIndex == std::string::npos ? 0 : text[firstIndex];
    coreLength = lengthWithoutFinalLineEnd(text);
    last = coreLength == 0 ? 0 : text[coreLength - 1];
    convertToUnits(ascii);
    findWords();
}

void ListLine::convertToUnits(bool ascii) {
    units.remove();
    matchable = false;
    if (text.size() >= maxMatchedLength) return;
    // Reuses the buffer of the previous line.
    const auto capacity = static_cast<int32_t>(text.size()) + 1;
    UChar* buffer = units.getBuffer(capacity);
    if (buffer == nullptr) return;
    if (ascii) {
        // Most lines are ASCII, which widens unit for unit.
        for (size_t i = 0; i < text.size(); ++i)
            buffer[i] = static_cast<unsigned char>(text[i]);
        units.releaseBuffer(static_cast<int32_t>(text.size()));
        matchable = true;
        return;
    }
    // Malformed UTF-8 becomes U+FFFD.
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(buffer, capacity, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                         nullptr, &status);
    units.releaseBuffer(U_SUCCESS(status) ? length : 0);
    matchable = U_SUCCESS(status);
}

void ListLine::findWords() {
    words = {};
    const std::u16string_view all(units.getBuffer(), static_cast<size_t>(units.length()));
    size_t position = 0;
    for (auto& word : words) {
        const size_t start = all.find_first_not_of(u' ', position);
        if (start == std::u16string_view::npos) break;
        const size_t end = std::min(all.find(u' ', start), all.size());
        word = all.substr(start, end - start);
        position = end;
    }
}

std::array<std::string_view, 3> ListLine::lastWords() const {
    std::array<std::string_view, 3> result{};
    std::string_view rest = std::string_view(text).substr(0, coreLength);
    for (size_t i = result.size(); i-- > 0;) {
        const size_t end = rest.find_last_not_of(' ');
        if (end == std::string_view::npos) return {};
        const size_t space = rest.find_last_of(' ', end);
        const size_t start = space == std::string_view::npos ? 0 : space + 1;
        result[i] = rest.substr(start, end + 1 - start);
        rest = rest.substr(0, start);
    }
    return result;
}

bool ListLine::firstIsTypeLetter() const {
    switch (first) {
    case '-':
    case '+':
    case 'd':
    case 'f':
    case 'l':
        return true;
    default:
        return false;
    }
}

bool ListLine::isNumber(std::u16string_view word) {
    if (word.empty()) return false;
    for (const char16_t c : word) {
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}

size_t ListLine::characterCount(std::u16string_view word) {
    size_t count = 0;
    for (const char16_t c : word) {
        if (c < 0xDC00 || c > 0xDFFF) ++count;
    }
    return count;
}

} // namespace qarvo
