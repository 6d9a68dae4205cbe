#include "Text/ListLine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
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

// What the bytes of a line tell about it, one bit each.
enum ByteClass : std::uint8_t {
    needsCleaning = 1,
    equalsSign = 2,
    colon = 4,
    slash = 8,
    dash = 16,
    dot = 32,
    capitalP = 64,
    nonASCII = 128,
};

using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

// The class bits of sixteen bytes, lane by lane; one vector compare per class.
[[gnu::always_inline]] inline Bytes16 laneClasses(Bytes16 bytes) {
    const auto where = [](auto mask, ByteClass bit) {
        return std::bit_cast<Bytes16>(mask) & std::uint8_t{bit};
    };
    return where((bytes == '\r') | (bytes == '\n') | (bytes == '\b'), needsCleaning) |
           where(bytes == '=', equalsSign) | where(bytes == ':', colon) | where(bytes == '/', slash) |
           where(bytes == '-', dash) | where(bytes == '.', dot) | where(bytes == 'P', capitalP) |
           where(bytes >= 0x80, nonASCII);
}

// The classes of all bytes of a line, ORed together. A loop byte by byte instead makes the listing
// benchmark's mixed corpus 27% slower.
std::uint8_t classesOf(std::string_view raw) {
    Bytes16 lanes{};
    size_t i = 0;
    for (; i + 16 <= raw.size(); i += 16) {
        Bytes16 bytes;
        std::memcpy(&bytes, raw.data() + i, 16);
        lanes |= laneClasses(bytes);
    }
    if (i < raw.size()) {
        // NUL belongs to no class.
        Bytes16 bytes{};
        std::memcpy(&bytes, raw.data() + i, raw.size() - i);
        lanes |= laneClasses(bytes);
    }
    std::uint8_t seen = 0;
    for (int lane = 0; lane < 16; ++lane)
        seen |= lanes[lane];
    return seen;
}

} // namespace

void ListLine::assign(std::string_view raw) {
    const std::uint8_t seen = classesOf(raw);
    if (seen & needsCleaning) {
        text.clear();
        for (const char c : raw) {
            if (c == '\r' || c == '\n') continue;
            text.push_back(c == '\b' ? ' ' : c);
        }
    } else {
        text.assign(raw);
    }
    hasEquals = seen & equalsSign;
    hasColon = seen & colon;
    hasSlash = seen & slash;
    hasDash = seen & dash;
    hasDot = seen & dot;
    hasCapitalP = seen & capitalP;
    const size_t firstIndex = text.find_first_not_of(' ');
    first = firstIndex == std::string::npos ? 0 : text[firstIndex];
    coreLength = lengthWithoutFinalLineEnd(text);
    last = coreLength == 0 ? 0 : text[coreLength - 1];
    const bool ascii = !(seen & nonASCII);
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
        // Most lines are ASCII, which widens unit for unit (ICU's conversion for every line makes
        // the listing benchmark's mixed corpus 8% slower).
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
    const std::u16string_view all = unitView();
    size_t position = 0;
    for (auto& word : words) {
        while (position < all.size() && all[position] == u' ')
            ++position;
        if (position == all.size()) break;
        const size_t start = position;
        while (position < all.size() && all[position] != u' ')
            ++position;
        word = all.substr(start, position - start);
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
