#include "door/sysop_log.h"

#include <string>

#include "door/door_session.h"
#include "platform/dos_files.h"

namespace vane {

void sysop_log(const char* entry) {
    if (door_session.is_sysop != 0 && door_session.remote == 0) return;
    std::string bytes = "\r\n";
    bytes += entry;
    // A failed write loses the entry, as an unopenable log does.
    (void)append_to_file(door_session.sysop_log_path, bytes.data(), bytes.size());
}

}  // namespace vane
