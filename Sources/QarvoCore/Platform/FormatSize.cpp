#include "Platform/FormatSize.h"

#include <bit>
#include <cstdio>

namespace qarvo {

std::string formatSize(std::int64_t count) {
    if (count < 1024) return std::to_string(count < 0 ? 0 : count) + "B";
    const auto bits = static_cast<std::uint64_t>(count);
    const int highestBit = std::bit_width(bits) - 1;
    const int unit = highestBit / 10;
    const double value = static_cast<double>(bits >> (10 * (unit - 1))) / 1024.0;
    char text[32];
    std::snprintf(text, sizeof text, "%0.1f%cB", value, "KMGTPE"[unit - 1]);
    return text;
}

} // namespace qarvo
