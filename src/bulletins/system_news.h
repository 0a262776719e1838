// The system news: a text file of sections, each begun by a line whose
// first character is '~' followed by the section's date "mm/dd/yy".
#pragma once

#include <cstdint>

namespace vane {

// -1 when date a is earlier than b, 0 when equal, 1 when later. Years are
// the two digits as written (01/01/00 is earlier than 12/31/99); "Never."
// reads as 0/0/0.
int compare_dates(const char* a, const char* b);

// DOS date and time words as seconds since 1970, in local time.
std::int64_t dos_time_to_calendar(std::uint16_t date, std::uint16_t time);

// Shows the sections of the news file `news_file` (the path VANE.CFG
// names): with show_all 0 those newer than the caller's last logon date,
// and only when the file changed after the last visit; with show_all 1
// every section. Silent when the file does not open.
void show_system_news(std::uint16_t show_all, const char* news_file);

}  // namespace vane
