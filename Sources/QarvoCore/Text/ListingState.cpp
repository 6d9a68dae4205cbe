#include "Text/ListingState.h"

#include "Text/ListParser.h"

namespace qarvo {

namespace {

// Slots of the midnight cache: dates of one listing mostly fall within a few years.
constexpr size_t dayStartSlots = 1024;

std::int64_t daysInMonth(std::int64_t year, std::int64_t month) {
    static constexpr std::int64_t lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[month - 1];
}

} // namespace

std::optional<std::chrono::sys_seconds> ListingState::localDate(std::int64_t year, std::int64_t month,
                                                                std::int64_t day, std::int64_t hour,
                                                                std::int64_t minute, std::int64_t second) {
    const bool ordinaryFields = year > -100000 && year < 100000 && month >= 1 && month <= 12 && day >= 1 &&
                                day <= daysInMonth(year, month) && hour >= 0 && hour < 24 && minute >= 0 &&
                                minute < 60 && second >= 0 && second < 60;
    if (ordinaryFields) {
        if (const auto midnight = uniformDayStart(year, month, day))
            return std::chrono::sys_seconds(
                std::chrono::seconds(*midnight + hour * 3600 + minute * 60 + second));
    }
    return ListParser::makeLocalDate(year, month, day, hour, minute, second);
}

// Local midnight of a day that has no clock change, when there is one. Making every date through
// the zone rules instead takes the listing benchmark's mixed corpus 3.6 times as long.
std::optional<std::time_t> ListingState::uniformDayStart(std::int64_t year, std::int64_t month,
                                                         std::int64_t day) {
    if (dayStarts_.empty()) dayStarts_.resize(dayStartSlots);
    const std::int64_t dayNumber = ListParser::daysFromCivil(year, month, day);
    DayStart& slot = dayStarts_[static_cast<std::uint64_t>(dayNumber) % dayStarts_.size()];
    if (slot.dayNumber != dayNumber) {
        const auto start = ListParser::makeLocalDate(year, month, day, 0, 0, 0);
        const auto next = ListParser::makeLocalDate(year, month, day + 1, 0, 0, 0);
        slot.dayNumber = dayNumber;
        slot.midnight = start && next && *next - *start == std::chrono::seconds(86400)
                            ? std::optional(start->time_since_epoch().count())
                            : std::nullopt;
    }
    return slot.midnight;
}

const std::tm& ListingState::localFields(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    if (seconds != fieldsOf_) {
        // localtime_r need not look at the zone again; tzset makes it.
        tzset();
        localtime_r(&seconds, &fields_);
        fieldsOf_ = seconds;
    }
    return fields_;
}

} // namespace qarvo
