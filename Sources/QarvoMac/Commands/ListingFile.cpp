/*
 * Turns file entries into text lines, with line formatting one entry, minuteText supplying its
 * date, and text joining the results.
 */
#include "Commands/ListingFile.h"

#include <ctime>

namespace qarvo {

namespace {
// Local time to the minute, also for entries the listing gave only a day for.
std::string minuteText(const FileItem& item) {
    if (!item.date) return {};
    const std::time_t time = item.date->time_since_epoch().count();
    std::tm local{};
    // An entry without a date, or one that cannot be converted, gives an empty field.
    if (!localtime_r(&time, &local)) return {};
    // A text such as "2024/03/05 09:07" takes 16 characters and the closing null, so 32 leaves
    // room. strftime returns the length it wrote, which sets the length of the string.
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y/%m/%d %H:%M", &local));
}
} // namespace

std::string ListingFile::line(const FileItem& item) {
    const std::string permissions = item.permissions ? item.permissionString() : "---------";
    return (item.isDirectory ? "d" : "-") + permissions + " " + item.owner + " " + std::to_string(item.size) +
           " " + minuteText(item) + " " + item.name;
}

std::string ListingFile::text(const std::vector<FileItem>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : "\n") + line(items[i]);
    return text;
}

} // namespace qarvo
