// A LocalTime and the C library's broken-down time, one made from the
// other: what each system's clock shares.
#pragma once

#include <ctime>

#include "platform/platform.h"

namespace vane {

inline LocalTime local_time_of(const std::tm& tm) {
    LocalTime lt;
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    lt.weekday = tm.tm_wday;
    return lt;
}

// The broken-down time of `lt`, daylight saving time left for mktime to
// find.
inline std::tm tm_of(const LocalTime& lt) {
    std::tm tm{};
    tm.tm_year = lt.year - 1900;
    tm.tm_mon = lt.month - 1;
    tm.tm_mday = lt.day;
    tm.tm_hour = lt.hour;
    tm.tm_min = lt.minute;
    tm.tm_sec = lt.second;
    tm.tm_isdst = -1;
    return tm;
}

}  // namespace vane
