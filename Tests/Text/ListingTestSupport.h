#pragma once
// Shared helpers of the listing tests: local dates, a fixed "now", and readable entries.
#include "Text/FileItem.h"
#include "Text/ListParser.h"

#include <ctime>
#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>

namespace qarvo {

inline void PrintTo(const FileItem& item, std::ostream* out) {
    *out << "{name \"" << item.name << "\" dir " << item.isDirectory << " link " << item.isLink << " size "
         << item.size << " date ";
    if (item.date) {
        const std::time_t seconds = item.date->time_since_epoch().count();
        std::tm local{};
        localtime_r(&seconds, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        *out << text;
    } else {
        *out << "none";
    }
    *out << " hasTime " << item.hasTime << " perms ";
    if (item.permissions)
        *out << std::oct << *item.permissions << std::dec;
    else
        *out << "none";
    *out << " owner \"" << item.owner << "\" fileCode ";
    if (item.fileCode)
        *out << *item.fileCode;
    else
        *out << "none";
    *out << (item.sizeInBytes ? "" : " size in blocks") << "}";
}

} // namespace qarvo

namespace qarvo::test {

using Clock = std::chrono::system_clock;

// A moment given in local time, worked out independently of the parser.
inline std::chrono::sys_seconds local(int year, int month, int day, int hour = 0, int minute = 0,
                                      int second = 0) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return std::chrono::sys_seconds(std::chrono::seconds(std::mktime(&fields)));
}

inline std::chrono::sys_seconds utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return std::chrono::sys_seconds(std::chrono::seconds(timegm(&fields)));
}

// The listing time the year inference of the tests is measured against.
inline Clock::time_point testNow() {
    return local(2024, 3, 10, 12, 0);
}

// One listing line and the entry it must give (none when the line must give no entry).
struct LineCase {
    std::string line;
    std::optional<FileItem> expected;
};

inline void expectLines(const std::vector<LineCase>& cases, HostType hostType = HostType::auto_) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ListParser::parseLine(c.line, testNow(), hostType), c.expected);
    }
}

// The same cases under each host type that reaches the format.
inline void expectLinesIn(std::initializer_list<HostType> hostTypes, const std::vector<LineCase>& cases) {
    for (const auto hostType : hostTypes) {
        SCOPED_TRACE("host type " + std::to_string(HostTypes::rawValue(hostType)));
        expectLines(cases, hostType);
    }
}

} // namespace qarvo::test
