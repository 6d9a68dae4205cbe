/*
 * Formats a byte total, wrapping it in the "at least" text only when it equals INT64_MAX.
 */
#include "Shell/SizeTotalText.h"

#include "Dialogs/RCResource.h"
#include "Platform/FormatSize.h"

namespace qarvo {

std::string sizeTotalText(const RCResource& rc, std::int64_t total) {
    const std::string size = formatSize(total);
    return total == INT64_MAX ? rc.string("IDS_SIZE_AT_LEAST", {size}) : size;
}

} // namespace qarvo
