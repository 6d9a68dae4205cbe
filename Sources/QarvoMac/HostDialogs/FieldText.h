#pragma once
// How the settings dialogs read numbers and names out of text fields.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qarvo::FieldText {

// A whole decimal number with an optional leading sign and nothing else (no blanks); none for
// anything else, the empty text and numbers beyond 64 bits.
std::optional<std::int64_t> decimal(std::string_view text);
// The decimal number, or `fallback`, clamped to [low, high].
std::int64_t clampedDecimal(std::string_view text, std::int64_t fallback, std::int64_t low,
                            std::int64_t high);
// An octal number with an optional sign and nothing else.
std::optional<std::int64_t> octal(std::string_view text);
// A floating-point number filling the whole text; a leading blank makes it none.
std::optional<double> number(std::string_view text);
// Without tabs and Unicode space separators at either end; line breaks stay.
std::string trimmed(std::string_view text);

} // namespace qarvo::FieldText
