// VANE.CFG, the sysop's options: which parts of the program run and where
// the system news is.
//
// Plain text, one value a line, only the first 1,024 bytes read:
//   1-2  free text (a title, a note)    8  menu item N, network statistics
//   3    the greeting line              9  menu item Y, the caller's own
//   4    the bulletin and news report      statistics
//        at start-up, menu items B, R   10 user 1 in the user tables
//   5    menu item S, today             11 other users of level 255 in
//   6    menu item P, past 30 days         the user tables
//   7    menu item T, top ten users     12 path of the system-news file
//                                       13 leave out repeated colours
// A switch is on when its number, kept modulo 256, is not 0: 256 is off,
// -1 is on, text without digits is off. A missing line leaves its switch
// off; the path is kept whole, however long. Line 13 is on only when its
// number is 1: a colour sequence the same as the one the caller's screen
// is in is then not sent again (fewer bytes for a slow line; the screen
// looks the same). Anything else, or no line 13, sends every sequence.
#pragma once

#include <cstdint>

#include "door/host_lines.h"

namespace vane {

struct ProgramOptions {
    std::uint8_t greeting_text = 0;
    std::uint8_t bulletins_enabled = 0;
    std::uint8_t menu_today = 0;
    std::uint8_t menu_past30 = 0;
    std::uint8_t menu_top_ten = 0;
    std::uint8_t menu_network = 0;
    std::uint8_t menu_yours = 0;
    std::uint8_t include_user_one = 0;
    std::uint8_t include_sl255 = 0;
    char news_file[kHostPathChars + 1] = {};
    bool leave_out_repeated_colours = false;

    bool operator==(const ProgramOptions&) const = default;
};

extern ProgramOptions program_options;

constexpr const char* kOptionsFile = "VANE.CFG";

// Reads the options file into program_options. Returns 0 when the file was
// read, -1 when it cannot be opened (program_options is then unchanged).
int read_options(const char* path);

void reset_program_options();

}  // namespace vane
