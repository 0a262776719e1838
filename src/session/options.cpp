/*
 * Loads the options from numbered lines of a text file into one global record, and can put that
 * record back to its start values.
 */
#include "session/options.h"

#include <cstdio>
#include <string>
#include <vector>

#include "door/host_lines.h"
#include "door/text.h"
#include "platform/dos_files.h"

namespace vane {

ProgramOptions program_options;

namespace {

// The lines of switches and the news path; line 13 came later and is read
// when it is there.
constexpr int kOptionLines = 12;
constexpr int kRepeatedColoursLine = 13;

}  // namespace

int read_options(const char* path) {
    std::vector<std::string> lines;
    // Returning before the first assignment is what keeps the old options when the open fails.
    if (!read_host_lines(path, kOptionLines, lines)) return -1;
    auto line = [&](int number) { return host_line(lines, number); };
    auto switch_line = [&](int number) { return static_cast<std::uint8_t>(parse_integer(line(number))); };

    ProgramOptions& o = program_options;
    o.greeting_text = switch_line(3);
    o.bulletins_enabled = switch_line(4);
    o.menu_today = switch_line(5);
    o.menu_past30 = switch_line(6);
    o.menu_top_ten = switch_line(7);
    o.menu_network = switch_line(8);
    o.menu_yours = switch_line(9);
    o.include_user_one = switch_line(10);
    o.include_sl255 = switch_line(11);
    copy_text(o.news_file, line(kOptionLines), sizeof o.news_file - 1);
    // The whole number is compared, with no narrowing to a byte first, so 257 leaves this off,
    // though a switch line would keep 257 as 1 and be on.
    o.leave_out_repeated_colours = parse_integer(line(kRepeatedColoursLine)) == 1;
    return 0;
}

void reset_program_options() { program_options = {}; }

}  // namespace vane
