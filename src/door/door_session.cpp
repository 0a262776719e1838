/*
 * Owns the global door_session and prepares it for a caller. The chain file is read first because
 * its values decide whether the console is remote and how the serial port is opened; the run-time
 * state is set afterwards.
 */
#include "door/door_session.h"

#include <cstdio>
#include <cstring>

#include "door/chain_file.h"
#include "door/format_text.h"
#include "door/line_input.h"
#include "door/serial_port.h"
#include "platform/dos_files.h"
#include "platform/platform.h"

namespace vane {

DoorSession door_session;

int start_session(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "";
    if (read_chain_file(path) == -1) {
        char message[1200];
        int n = format_text(message, sizeof message, "Cant't open %s\r\n", path);
        // format_text returns the full length even when the text was cut, so a long path must be
        // limited to the 1199 bytes kept.
        if (n > static_cast<int>(sizeof message) - 1) n = sizeof message - 1;
        platform.console->write_caller(message, static_cast<std::size_t>(n));
        platform.console->flush();
        return 1;
    }
    door_session.session_ended = false;
    platform.console->set_remote(door_session.remote != 0);
    if (door_session.remote != 0) {
        int parity = -1;
        // For "8N1" this gives parity 0, with 8 and 1 passed as numbers; another parity letter
        // leaves -1 and the port unopened.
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
    reset_line_input_state();
    door_session.in_chat = false;
    door_session.caller_record_loaded = false;
    return 0;
}

void end_session() { door_session.session_ended = true; }

void reset_door_session() { door_session = {}; }

}  // namespace vane
