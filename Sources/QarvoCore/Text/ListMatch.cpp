#include "Text/ListMatch.h"

#include "Text/ListParser.h"

namespace qarvo {

int32_t ListMatch::start(int g) const {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t index = matcher_.start(g, status);
    return U_SUCCESS(status) ? index : -1;
}

int32_t ListMatch::end(int g) const {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t index = matcher_.end(g, status);
    return U_SUCCESS(status) ? index : -1;
}

std::u16string_view ListMatch::units(int g) const {
    const int32_t from = start(g);
    if (from < 0) return {};
    return std::u16string_view(line_.getBuffer() + from, static_cast<size_t>(end(g) - from));
}

std::string ListMatch::text(int g) const {
    const int32_t from = start(g);
    std::string result;
    if (from >= 0) line_.tempSubStringBetween(from, end(g)).toUTF8String(result);
    return result;
}

std::optional<std::string> ListMatch::optionalText(int g) const {
    if (!has(g)) return std::nullopt;
    return text(g);
}

char16_t ListMatch::first(int g) const {
    const auto group = units(g);
    return group.empty() ? 0 : group.front();
}

std::int64_t ListMatch::integer(int g) const {
    return optionalInteger(g).value_or(0);
}

std::optional<std::int64_t> ListMatch::optionalInteger(int g) const {
    // Digits are ASCII; a group holding anything else is not a number.
    if (!has(g)) return std::nullopt;
    std::string digits;
    for (const char16_t unit : units(g)) {
        if (unit > 0x7f) return std::nullopt;
        digits.push_back(static_cast<char>(unit));
    }
    return ListParser::integerValue(digits);
}

} // namespace qarvo
