/*
 * Works out the extents for an upload and appends them to the file code; ASCII uploads get no
 * suffix.
 */
#include "FTP/Tandem.h"

#include <algorithm>

namespace qarvo {

Tandem::Extents Tandem::extents(std::int64_t size) {
    if (size < sizeThreshold) return defaultExtents;
    const auto e =
        std::max<std::int64_t>(static_cast<std::int64_t>(static_cast<double>(size) / extentDivisor), 28);
    return {e, e, 978};
}

std::string Tandem::storSuffix(int fileCode, std::int64_t size, bool ascii) {
    if (ascii) return "";
    std::string suffix = "," + std::to_string(fileCode);
    if (size < sizeThreshold) return suffix;
    // File code 0 with 60,000,000 bytes gives ",0,39,39,978": the quotient 39.9 is cut, not
    // rounded.
    const Extents e = extents(size);
    return suffix + "," + std::to_string(e.primary) + "," + std::to_string(e.secondary) + "," +
           std::to_string(e.max);
}

} // namespace qarvo
