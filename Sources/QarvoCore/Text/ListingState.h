#pragma once
// What one listing carries from line to line: the Stratus section, a VMS entry whose fields follow
// on the next line, and the local dates worked out so far. It lives for one listing, so a change
// of time zone between listings is always seen.
#include "Text/FileItem.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

// Which part of a Stratus listing the current line belongs to; only Stratus headers change it.
enum class StratusSection : int { none = 0, files = 1, directories = 2 };

class ListingState {
public:
    StratusSection section = StratusSection::none;
    // A VMS name listed alone on its line (name and folder flag set); its fields are on the next.
    std::optional<FileItem> vmsEntryAwaitingFields{};
    // Names left out because they cannot stand as one path component, for the user to see
    // (gathered through SafeName::report, which bounds them).
    std::vector<std::string> unsafeNames{};

    // That calendar date and time in the local time zone, as ListParser::makeLocalDate gives it.
    std::optional<std::chrono::sys_seconds> localDate(std::int64_t year, std::int64_t month, std::int64_t day,
                                                      std::int64_t hour, std::int64_t minute,
                                                      std::int64_t second);
    // The local calendar fields of `now`.
    const std::tm& localFields(std::chrono::system_clock::time_point now);

private:
    struct DayStart {
        std::int64_t dayNumber = INT64_MIN;
        std::optional<std::time_t> midnight{};
    };
    // Local midnights of the days seen, by day number; a listing has many dates on few days, and
    // each midnight costs a call into the time-zone rules.
    std::vector<DayStart> dayStarts_{};
    std::time_t fieldsOf_ = -1;
    std::tm fields_{};

    std::optional<std::time_t> uniformDayStart(std::int64_t year, std::int64_t month, std::int64_t day);
};

} // namespace qarvo
