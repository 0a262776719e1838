// The caller's session: the host's chain file and the run-time state.
#pragma once

#include <cstdint>

#include "door/host_lines.h"

namespace vane {

struct DoorSession {
    // From the chain file.
    std::int16_t user_number = 0;
    char handle[33] = {};
    char real_name[31] = {};
    char callsign[9] = {};
    std::uint16_t age = 0;
    char gender = 0;
    double gold = 0;
    char last_on[9] = {};
    std::int16_t screen_width = 0;
    std::int16_t screen_lines = 0;
    std::int16_t security_level = 0;
    std::int16_t is_sysop = 0;
    std::int16_t is_cosysop = 0;
    std::int16_t ansi = 0;
    std::int16_t remote = 0;
    double seconds_left = 0;
    // Kept whole (kHostPathChars), however long.
    char gfiles_directory[kHostPathChars + 1] = {};
    char data_directory[kHostPathChars + 1] = {};
    char sysop_log_path[kHostPathChars + 1] = {};
    char connect_rate[81] = {};
    std::int16_t com_port = 0;
    char bbs_name[81] = {};
    char sysop_name[81] = {};
    std::int32_t logon_time = 0;
    std::int32_t time_on = 0;
    std::int32_t uploaded_kb = 0;
    std::int16_t uploaded_files = 0;
    std::int32_t downloaded_kb = 0;
    std::int16_t downloaded_files = 0;
    char line_format[5] = {};
    std::uint16_t com_speed = 0;
    std::int16_t net_node = 0;

    // Run-time state.
    bool session_ended = false;
    bool in_chat = false;
    bool caller_record_loaded = false;
    char current_line[512] = {};

    bool operator==(const DoorSession&) const = default;
};

extern DoorSession door_session;

// Builds the session from the program's arguments (argv[1] is the chain
// file). Returns 0 when the session is ready, 1 when the chain file could
// not be opened ("Cant't open %s" has then been written).
int start_session(int argc, char** argv);

// Ends the caller's session: from now on output is dropped and every wait
// returns at once. Set at most once; never cleared.
void end_session();

void reset_door_session();

}  // namespace vane
