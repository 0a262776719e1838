// The dates of the system news: section dates against the caller's last
// logon date, and the news file's DOS time.
#pragma once

#include <cstdint>

namespace vane {

// -1 when date a is earlier than b, 0 when equal, 1 when later. Years are
// the two digits as written (01/01/00 is earlier than 12/31/99); "Never."
// reads as 0/0/0.
int compare_dates(const char* a, const char* b);

// DOS date and time words as seconds since 1970, in local time.
std::int64_t dos_time_to_calendar(std::uint16_t date, std::uint16_t time);

}  // namespace vane
