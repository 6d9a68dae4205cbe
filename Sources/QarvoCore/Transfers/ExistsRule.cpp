/*
 * Decides for one existing destination at a time whether its packet is transferred or skipped.
 * `Run::decide` asks while it still may, remembers the answer for later files, and lets `resolve`
 * turn the size and date modes into overwrite or ignore.
 */
#include "Transfers/ExistsRule.h"

#include <algorithm>
#include <limits>

namespace qarvo {

namespace {

std::int64_t step(std::optional<ExistsRule::Date> date, int granularity) {
    if (!date) return std::numeric_limits<std::int64_t>::min();
    const std::int64_t seconds = date->time_since_epoch().count();
    // Floor, not truncation: dates before 1970 round down as well.
    const std::int64_t quotient = seconds / granularity;
    // With 60-second steps, -1 divides to 0 with a negative remainder and so lands in step -1,
    // apart from 0 to 59 in step 0.
    return quotient - (seconds % granularity < 0 ? 1 : 0);
}

} // namespace

ExistsRule::Mode ExistsRule::resolve(Mode mode, std::int64_t existingSize, std::int64_t sourceSize,
                                     std::optional<Date> sourceDate, std::optional<Date> existingDate,
                                     int granularity) {
    // Equal sizes are ignored, and so is an unknown source size of -1. Dates work alike: at 60
    // seconds, 119 against 60 share step 1 and are ignored, while 120 wins.
    if (mode == Mode::larger) return existingSize < sourceSize ? Mode::overwrite : Mode::ignore;
    if (mode == Mode::newer)
        return step(sourceDate, granularity) > step(existingDate, granularity) ? Mode::overwrite
                                                                               : Mode::ignore;
    return mode;
}

bool ExistsRule::Run::decide(TransPacket packet, std::int64_t existingSize, std::optional<Date> existingDate,
                             Outcome& outcome) {
    const bool download = packet.command == TransPacket::Command::retr;
    packet.existSize = std::max<std::int64_t>(existingSize, 0);
    // Without a callback, or after an answer for all, the saved mode decides alone and the path
    // stays as it was.
    Mode mode = saved_;
    if (asking_ && ask_) {
        const auto answer = ask_({download ? packet.local.string() : packet.remote.string(), mode,
                                  existingSize > 0 && !packet.ascii});
        if (!answer) return false;
        // The mode is kept unresolved, so "larger" or "newer" is judged afresh for each later
        // file.
        mode = saved_ = answer->mode;
        if (download)
            packet.local = answer->path;
        else
            packet.remote = answer->path;
        asking_ = !answer->forAll;
    }
    packet.mode = resolve(mode, packet.existSize, packet.size, packet.time, existingDate, granularity_);
    if (packet.mode == Mode::ignore)
        outcome.skipped.push_back(packet.local.path().filename().string());
    else
        outcome.packets.push_back(std::move(packet));
    return true;
}

} // namespace qarvo
