/*
 * Derives two display texts from an entry's stored fields.
 */
#include "Text/FileItem.h"

namespace qarvo {

std::string FileItem::kind() const {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    return name.substr(dot + 1);
}

std::string FileItem::permissionString() const {
    if (!permissions) return {};
    static constexpr char letters[] = "rwxrwxrwx";
    std::string result(9, '-');
    // Bit 8 is owner read and bit 0 others' execute, so 0644 gives "rw-r--r--".
    for (int i = 0; i < 9; ++i) {
        if ((*permissions >> (8 - i)) & 1) result[i] = letters[i];
    }
    return result;
}

} // namespace qarvo
