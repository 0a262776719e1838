#include "door/door_session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "door/host_lines.h"
#include "door/line_input.h"
#include "door/serial_port.h"
#include "platform/dos_files.h"
#include "platform/platform.h"

namespace vane {

DoorSession door_session;

long parse_integer(const char* text) { return std::strtol(text, nullptr, 10); }

void copy_text(char* dst, const char* src, std::size_t capacity) {
    std::size_t n = std::strlen(src);
    if (n > capacity) n = capacity;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

namespace {

constexpr int kLinesRead = 32;
constexpr int kRequiredLines = 21;

double parse_real(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    return static_cast<double>(std::strtof(text, nullptr));
}

}  // namespace

int read_chain_file(const char* path) {
    std::vector<std::string> lines;
    if (!read_host_lines(path, kRequiredLines, lines)) return -1;
    auto line = [&](int number) { return host_line(lines, number); };
    auto integer = [&](int number) { return parse_integer(line(number)); };

    DoorSession& s = door_session;
    s.user_number = static_cast<std::int16_t>(integer(1));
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
    copy_text(s.gfiles_directory, line(17), 80);
    copy_text(s.data_directory, line(18), 80);
    copy_text(s.sysop_log_path, dos_join(s.gfiles_directory, line(19)).c_str(), 80);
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

int start_session(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "";
    if (read_chain_file(path) == -1) {
        char message[1200];
        int n = std::snprintf(message, sizeof message, "Cant't open %s\r\n", path);
        if (n > static_cast<int>(sizeof message) - 1) n = sizeof message - 1;
        platform.console->write_caller(message, static_cast<std::size_t>(n));
        platform.console->flush();
        return 1;
    }
    door_session.session_ended = false;
    platform.console->set_remote(door_session.remote != 0);
    if (door_session.remote != 0) {
        int parity = -1;
        switch (door_session.line_format[1]) {
            case 'N': parity = 0; break;
            case 'E': parity = 1; break;
            case 'O': parity = 2; break;
            default: break;
        }
        if (parity >= 0) {
            open_port(door_session.com_port, door_session.com_speed, parity, door_session.line_format[0] - '0',
                      door_session.line_format[2] - '0');
        }
    }
    door_session.current_line[0] = '\0';
    carried_word[0] = '\0';
    door_session.in_chat = false;
    door_session.caller_record_loaded = false;
    return 0;
}

void end_session() { door_session.session_ended = true; }

void reset_door_session() { door_session = {}; }

}  // namespace vane
