/*
 * Picks the direct registers when asked for, else a serial line on in_fd, else null. A failed
 * direct request ends the choice there, while an unknown setting only leaves a message and goes
 * on.
 */
#include "platform/port_backend.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/direct_uart.h"
#include "platform/serial_line.h"

namespace vane {

namespace {

// Both must be character devices, since st_rdev identifies a device only for device files; a
// failed fstat counts as different.
bool same_device(int a, int b) {
    struct stat sa {};
    struct stat sb {};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) &&
           sa.st_rdev == sb.st_rdev;
}

}  // namespace

std::unique_ptr<PortIo> choose_serial_port(const char* uart_setting, int in_fd, int out_fd, std::string& message) {
    message.clear();
    if (uart_setting != nullptr && uart_setting[0] != '\0') {
        if (std::strcmp(uart_setting, "direct") == 0) {
            std::string error;
            std::unique_ptr<DirectUart> uart = DirectUart::open(error);
            if (uart) return uart;
            message =
                std::string("vane: ") + kUartVariable + "=direct: " + error + "; the serial port is not used";
            return nullptr;
        }
        message = std::string("vane: ") + kUartVariable + "=" + uart_setting +
                  " is not a known setting (only \"direct\" is); it is ignored";
    }
    if (is_serial_line(in_fd))
        return std::make_unique<SerialLine>(in_fd, same_device(in_fd, out_fd) ? out_fd : in_fd);
    return nullptr;
}

}  // namespace vane
