#include "Platform/FormatSize.h"

#include <bit>
#include <charconv>

namespace qarvo {

std::string formatSize(std::int64_t count) {
    if (count < 1024) return std::to_string(count < 0 ? 0 : count) + "B";
    const auto bits = static_cast<std::uint64_t>(count);
    const int highestBit = std::bit_width(bits) - 1;
    const int unit = highestBit / 10;
    const double value = static_cast<double>(bits >> (10 * (unit - 1))) / 1024.0;
    // A fixed "." whatever the process's locale: the C library's formatting would follow it.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return std::string(text, written.ptr) + "KMGTPE"[unit - 1] + "B";
}

} // namespace qarvo
