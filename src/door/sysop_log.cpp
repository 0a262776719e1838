#include "door/sysop_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "door/door_session.h"
#include "platform/dos_files.h"

namespace vane {

void sysop_log(const char* entry) {
    if (door_session.is_sysop != 0 && door_session.remote == 0) return;
    std::string path = dos_resolve(door_session.sysop_log_path);
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::string bytes = "\r\n";
    bytes += entry;
    ssize_t w = ::write(fd, bytes.data(), bytes.size());
    (void)w;  // a failed write loses the entry, as an unopenable log does
    ::close(fd);
}

}  // namespace vane
