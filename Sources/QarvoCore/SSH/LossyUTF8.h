#pragma once
// Text from bytes that ought to be UTF-8 (server messages, long names, scp lines): every invalid
// sequence becomes U+FFFD, so foreign bytes never fail an operation.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qarvo {

std::string lossyUTF8(std::span<const std::uint8_t> bytes);
std::string lossyUTF8(std::string_view bytes);

} // namespace qarvo
