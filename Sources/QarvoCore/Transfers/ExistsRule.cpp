#include "Transfers/ExistsRule.h"

#include <limits>

namespace qarvo {

namespace {

std::int64_t step(std::optional<ExistsRule::Date> date, int granularity) {
    if (!date) return std::numeric_limits<std::int64_t>::min();
    const std::int64_t seconds = date->time_since_epoch().count();
    // Floor, not truncation: dates before 1970 round down as well.
    const std::int64_t quotient = seconds / granularity;
    return quotient - (seconds % granularity < 0 ? 1 : 0);
}

} // namespace

ExistsRule::Mode ExistsRule::resolve(Mode mode, std::int64_t existingSize, std::int64_t sourceSize,
                                     std::optional<Date> sourceDate, std::optional<Date> existingDate,
                                     int granularity) {
    if (mode == Mode::larger) return existingSize < sourceSize ? Mode::overwrite : Mode::ignore;
    if (mode == Mode::newer)
        return step(sourceDate, granularity) > step(existingDate, granularity) ? Mode::overwrite
                                                                               : Mode::ignore;
    return mode;
}

} // namespace qarvo
