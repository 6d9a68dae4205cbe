#include "Text/ListLine.h"

#include <unicode/ustring.h>

namespace qarvo {

namespace {

// Line ends that ICU's "$" may match before at the very end of the text (CR and LF are gone).
size_t lengthWithoutFinalLineEnd(std::string_view text) {
    if (text.empty()) return 0;
    const char lastByte = text.back();
    if (lastByte == '\v' || lastByte == '\f') return text.size() - 1;
    if (text.ends_with("\xC2\x85") || text.ends_with("\xE2\x80\xA8") || text.ends_with("\xE2\x80\xA9"))
        return text.size() - (text.ends_with("\xC2\x85") ? 2 : 3);
    return text.size();
}

} // namespace

void ListLine::assign(std::string_view raw) {
    text.clear();
    hasEquals = hasColon = hasSlash = hasDash = hasDot = hasCapitalP = false;
    for (const char c : raw) {
        switch (c) {
        case '\r':
        case '\n':
            continue;
        case '\b':
            text.push_back(' ');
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
            break;
        }
        text.push_back(c);
    }
    const size_t firstIndex = text.find_first_not_of(' ');
    first = firstIndex == std::string::npos ? 0 : text[firstIndex];
    const size_t length = lengthWithoutFinalLineEnd(text);
    last = length == 0 ? 0 : text[length - 1];
}

bool ListLine::prepareUnits() {
    // ICU indexes with 32-bit numbers: a longer line is not matched at all.
    if (text.size() >= maxMatchedLength) return false;
    // Reuses the buffer of the previous line; malformed UTF-8 becomes U+FFFD.
    const auto capacity = static_cast<int32_t>(text.size()) + 1;
    UChar* buffer = units.getBuffer(capacity);
    if (buffer == nullptr) return false;
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(buffer, capacity, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                         nullptr, &status);
    units.releaseBuffer(U_SUCCESS(status) ? length : 0);
    return U_SUCCESS(status);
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

} // namespace qarvo
