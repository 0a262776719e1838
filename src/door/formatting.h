// Text and number formatting shared by the screens.
#pragma once

#include <cstdint>
#include <string>

#include "door/text.h"

namespace vane {

// First character and every character after a space upper-cased, all
// others lower-cased; in place.
char* proper_case(char* text);
// Commas in front of every third digit from the right.
std::string group_thousands(const std::string& digits);
// REQUIRES: out holds at least 14 bytes.
char* format_count(std::uint32_t value, char* out);
// "%2d:%02d " of a time of day (am/pm) or a duration of minutes.
// REQUIRES: out holds at least 12 bytes.
char* clock_text(char* out, std::uint16_t minutes, bool am_pm);
// The time since `stored` as "%ld days %2ld:%02ld:%02ld", " - NEVER - " or
// "Time corrupted". REQUIRES: out holds at least 40 bytes.
char* time_since_text(char* out, std::int32_t stored);
// Days, hours, minutes and seconds of a duration.
ShortText duration_text(std::int32_t seconds);
// "%s #%u" of the proper-cased name (changed in place) and the number.
std::string name_with_number(char* name, std::uint16_t number);
// Removes `count` characters at `pos`.
// REQUIRES: pos + count <= strlen(text).

}  // namespace vane
