/*
 * Prints the greeting block for a caller who has come on line. greet_caller runs it from top to
 * bottom: an optional line drawn from a text file, or a built-in one in its place, then the
 * time-of-day line, then the caller's place today and to date, both worked out as the stored count
 * plus one. The draw is split into two small functions without state, seed to number and number to
 * line. A separate count of the file's lines lets a report compare them with the count line.
 */
#include "session/welcome.h"

#include <cstdio>
#include <cstring>

#include "bbsdata/bbs_files.h"
#include "door/door_session.h"
#include "door/format_text.h"
#include "door/formatting.h"
#include "door/output.h"
#include "door/text.h"
#include "door/text_display.h"
#include "platform/dos_files.h"
#include "platform/platform.h"
#include "session/options.h"

namespace vane {

namespace {

// Callers today beyond which the sysop is "overcome".
constexpr unsigned kBusyDay = 50;
// Four characters hold at most 9999, and 9999 * 32767 = 327,637,233, so the product in
// greeting_line_number stays within 32 bits.
constexpr int kCountLimit = 4;
// A greeting line as read, the spaces center_text may put in front, CR LF
// and the terminator.
constexpr std::size_t kGreetingLineSize = kTextReadLimit + 41 + 2 + 1;

}  // namespace

const char* ordinal_suffix(std::uint32_t n) {
    if (n >= 11 && n <= 13) return "th";
    switch (n % 10) {
        case 1: return "st";
        case 2: return "nd";
        case 3: return "rd";
        default: return "th";
    }
}

int greeting_draw(std::uint16_t seed) {
    std::uint32_t next = seed;
    next = next * 1103515245u + 12345u;
    return static_cast<int>((next / 65536u) % 32768u);
}

std::int32_t greeting_line_number(std::int32_t count, int draw) { return count * draw / 32768 + 1; }

int random_greeting_line(const char* path) {
    if (door_session.session_ended) return 1;
    ReadFile f(path);
    if (!f.is_open()) return 1;
    char line[kGreetingLineSize] = {};
    if (!f.read_line(line, kCountLimit)) {
        // Not even a count line: there is no greeting to show, so the
        // built-in line takes its place as for a missing file.
        return 1;
    }
    std::int32_t count = static_cast<std::int32_t>(parse_integer(line));
    std::uint16_t seed = static_cast<std::uint16_t>(platform.clock->now() & 0xFFFF);
    std::int32_t k = greeting_line_number(count, greeting_draw(seed));
    // The last line read is the chosen one; at the end of the file the line
    // before stays, down to the count line itself.
    char next[kTextReadLimit + 1];
    // Lines go into a second buffer first, so a read that fails cannot disturb the line already
    // held. A negative count can make k 0 or less; the loop then does not run and the count line
    // itself is printed.
    for (std::int32_t i = 0; i < k; ++i) {
        if (!f.read_line(next, kTextReadLimit)) break;
        std::memcpy(line, next, sizeof next);
    }
    if (line[0] == 0x02) center_text(line);
    int abort_flag = 0;
    print_text_line(line, abort_flag);
    return 0;
}

bool greeting_file_counts(const char* path, GreetingFileCounts& counts) {
    counts = {};
    ReadFile f(path);
    if (!f.is_open()) return false;
    char line[kGreetingLineSize] = {};
    counts.has_count_line = f.read_line(line, kCountLimit);
    if (!counts.has_count_line) return true;
    counts.count = static_cast<std::int32_t>(parse_integer(line));
    while (f.read_line(line, kTextReadLimit)) ++counts.lines;
    return true;
}

void time_of_day_greeting() {
    new_line();
    LocalTime now = local_now();
    const char* salutation = now.hour <= 11   ? "Good morning, "
                             : now.hour >= 17 ? "Good evening, "
                                              : "Good afternoon, ";
    char time[16];
    // The time is passed as minutes after midnight: 17:30 is 17 * 60 + 30 = 1050.
    clock_text(time, static_cast<std::uint16_t>(now.hour * 60 + now.minute), true);
    proper_case(door_session.handle);
    door_println("%s%s%s, it's %s.", ColorCode(10).text, salutation, door_session.handle, time);
}

void greet_caller() {
    const unsigned calls_today = bbs_status.calls_today();
    if (program_options.greeting_text != 0) {
        new_line();
        // From the 51st call of the day the first test fails, so neither a file line nor the
        // built-in one appears, and the file is not opened.
        if (calls_today + 1 <= kBusyDay && random_greeting_line(kGreetingFile) == 1)
            door_println("%sAn %sunseen%s force opens the portal with a creek as you approach...",
                         ColorCode(2).text, ColorCode(10).text, ColorCode(2).text);
    }
    new_line();
    time_of_day_greeting();

    const std::uint16_t n = static_cast<std::uint16_t>(calls_today + 1);
    if (n <= kBusyDay) {
        char line[160];
        if (calls_today == 0)
            (void)format_text(line, sizeof line, "%sYou are the %s1st%s to dare enter today!", ColorCode(6).text,
                              ColorCode(9).text, ColorCode(6).text);
        else
            (void)format_text(line, sizeof line, "%sYou are the %s%u%s%s caller today.", ColorCode(11).text,
                              ColorCode(14).text, static_cast<unsigned>(n), ordinal_suffix(n), ColorCode(11).text);
        door_println("%s", line);
    } else {
        door_println("%sWelcome to %s!", ColorCode(14).text, bbs_config.system_name().text);
        door_println("%s%s is overcome... More than 50 adventurers have visited here today!", ColorCode(11).text,
                     bbs_config.config_sysop_name().text);
    }

    const std::uint32_t v = bbs_status.calls_to_date() + 1u;
    char count[16];
    door_println("%sYou are the %s%s%s%s person to visit to date.", ColorCode(10).text, ColorCode(15).text,
                 format_count(v, count), ordinal_suffix(v), ColorCode(10).text);
    new_line();
}

}  // namespace vane
