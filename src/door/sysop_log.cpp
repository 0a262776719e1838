#include "door/sysop_log.h"

#include <string>

#include "door/door_session.h"
#include "platform/dos_files.h"

namespace vane {

namespace {

// Whether an entry of this run is the last thing in the log, its line
// still open.
bool line_open = false;

}  // namespace

void sysop_log(const char* entry) {
    if (door_session.is_sysop != 0 && door_session.remote == 0) return;
    std::string bytes = "\r\n";
    bytes += entry;
    // A failed write loses the entry, as an unopenable log does; the line
    // is then as it was.
    if (append_to_file(door_session.sysop_log_path, bytes.data(), bytes.size())) line_open = entry[0] != '\0';
}

void end_sysop_log_line() {
    if (line_open) sysop_log("");
}

void reset_sysop_log() { line_open = false; }

}  // namespace vane
