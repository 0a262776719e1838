/*
 * Turns the host's text file into door_session by position alone: each field is tied to a fixed
 * line number, counted from 1. The lines are fetched in one go, then converted as integers, reals
 * or length-limited text. Screen sizes that cannot be used are replaced last, once the values from
 * the file are in place.
 */
#include "door/chain_file.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "door/door_session.h"
#include "door/host_lines.h"
#include "door/text.h"
#include "platform/dos_files.h"

namespace vane {

namespace {

// Number of the last line taken, the one for net_node; it does not bound a loop.
constexpr int kLinesRead = 32;
constexpr int kRequiredLines = 21;

// Parses at float precision before widening, so "0.1" becomes about 0.1000000015; text without a
// number gives 0.
double parse_real(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    return static_cast<double>(std::strtof(text, nullptr));
}

}  // namespace

int read_chain_file(const char* path) {
    std::vector<std::string> lines;
    // Leaves before door_session is touched, so a failed read keeps the earlier values.
    if (!read_host_lines(path, kRequiredLines, lines)) return -1;
    auto line = [&](int number) { return host_line(lines, number); };
    auto integer = [&](int number) { return parse_integer(line(number)); };

    DoorSession& s = door_session;
    s.user_number = static_cast<std::int16_t>(integer(1));
    // The limit given to copy_text is one less than the field's array, which keeps room for the
    // NUL: 32 for handle[33].
    copy_text(s.handle, line(2), 32);
    copy_text(s.real_name, line(3), 30);
    copy_text(s.callsign, line(4), 8);
    s.age = static_cast<std::uint16_t>(integer(5));
    s.gender = line(6)[0];
    s.gold = parse_real(line(7));
    copy_text(s.last_on, line(8), 8);
    s.screen_width = static_cast<std::int16_t>(integer(9));
    s.screen_lines = static_cast<std::int16_t>(integer(10));
    s.security_level = static_cast<std::int16_t>(integer(11));
    s.is_sysop = static_cast<std::int16_t>(integer(12));
    s.is_cosysop = static_cast<std::int16_t>(integer(13));
    s.ansi = static_cast<std::int16_t>(integer(14));
    s.remote = static_cast<std::int16_t>(integer(15));
    s.seconds_left = parse_real(line(16));
    copy_text(s.gfiles_directory, line(17), kHostPathChars);
    copy_text(s.data_directory, line(18), kHostPathChars);
    copy_text(s.sysop_log_path, dos_join(s.gfiles_directory, line(19)).c_str(), kHostPathChars);
    copy_text(s.connect_rate, line(20), 80);
    s.com_port = static_cast<std::int16_t>(integer(21));
    copy_text(s.bbs_name, line(22), 80);
    copy_text(s.sysop_name, line(23), 80);
    s.logon_time = static_cast<std::int32_t>(integer(24));
    s.time_on = static_cast<std::int32_t>(integer(25));
    s.uploaded_kb = static_cast<std::int32_t>(integer(26));
    s.uploaded_files = static_cast<std::int16_t>(integer(27));
    s.downloaded_kb = static_cast<std::int32_t>(integer(28));
    s.downloaded_files = static_cast<std::int16_t>(integer(29));
    copy_text(s.line_format, line(30), 4);
    s.com_speed = static_cast<std::uint16_t>(integer(31));
    s.net_node = static_cast<std::int16_t>(integer(kLinesRead));

    // A screen without a usable size (a missing line or one without a
    // number) would leave no column to print in: take the classic 80 x 24.
    if (s.screen_width < 2) s.screen_width = 80;
    if (s.screen_lines < 1) s.screen_lines = 24;
    return 0;
}

}  // namespace vane
