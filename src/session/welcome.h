// The greeting: a line picked at random from the sysop's VANEGRT.TXT, the
// time-of-day greeting, the caller's place among today's callers and among
// all callers to date.
//
// VANEGRT.TXT, plain text: line 1 the number N of greeting lines that
// follow (only its first 4 characters are read); then the lines, each up
// to 254 characters, centred when they begin with Ctrl-B, coloured by
// colour codes.
#pragma once

#include <cstdint>

namespace vane {

constexpr const char* kGreetingFile = "VANEGRT.TXT";

// The whole greeting, once, after the caller's record is loaded. Rewrites
// door_session.handle in proper case.
void greet_caller();

// Shows one greeting line of the file, chosen with a draw seeded from the
// clock. Returns 0 when it showed one, 1 when it showed nothing (the
// session has ended, the file cannot be opened, or the file is empty).
int random_greeting_line(const char* path);

// What the draw of random_greeting_line works with: the count of the
// first line and the lines after it, read as it reads them. False when the
// file does not open.
struct GreetingFileCounts {
    bool has_count_line = false;
    std::int32_t count = 0;
    std::int32_t lines = 0;
};
bool greeting_file_counts(const char* path, GreetingFileCounts& counts);

// "Good morning, <handle>, it's <time>." (afternoon from 12:00, evening
// from 17:00).
void time_of_day_greeting();

// "st", "nd", "rd" or "th" for n; only 11, 12 and 13 themselves take "th"
// against their last digit.
const char* ordinal_suffix(std::uint32_t n);

// The draw of the greeting line: the C library's portable generator seeded
// with `seed`, its first value r (0 to 32767); the line number is
// N * r / 32768 + 1, 1 to N for N of at least 1.
int greeting_draw(std::uint16_t seed);
std::int32_t greeting_line_number(std::int32_t count, int draw);

}  // namespace vane
