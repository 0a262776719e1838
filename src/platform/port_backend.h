// Which serial port VANE may drive on this machine.
//
// Telnet and SSH nodes pass `remote` 1 and a serial format too, so by
// default no UART is ever touched (the address could be a serial console
// or another device): select_port then fails as for a port the BIOS does
// not list, and an idle caller's session ends without a hang-up.
//
//   VANE_UART=direct          the UART registers themselves (direct_uart.h)
//   standard input a serial   the line through the terminal interface
//   line                      (serial_line.h)
//   anything else             no port
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace vane {

// The port for a run whose standard input is in_fd and output out_fd, with
// `uart_setting` the value of VANE_UART (null when unset). Null when there
// is none; `message` then says why when the sysop asked for one.
std::unique_ptr<PortIo> choose_serial_port(const char* uart_setting, int in_fd, int out_fd, std::string& message);

}  // namespace vane
