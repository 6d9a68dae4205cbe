#pragma once
// The text of a sum of listed sizes, as the status bar and the total-size dialog show it: a sum
// that stopped at the top of the range (saturatingSum) says that the true total is at least that.
#include <cstdint>
#include <string>

namespace qarvo {

class RCResource;

std::string sizeTotalText(const RCResource& rc, std::int64_t total);

} // namespace qarvo
