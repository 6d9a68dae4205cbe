#pragma once
// The short byte count the status bar and the transfer panels show: "1023B", "1.5KB", "2.0GB".
#include <cstdint>
#include <string>

namespace qarvo {

// Below 1024 the count and "B"; above, one decimal of the unit fixed by the highest set bit (K to E).
// A negative count gives "0B".
std::string formatSize(std::int64_t count);

} // namespace qarvo
