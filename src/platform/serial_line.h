// The caller's serial line driven through the terminal interface.
//
// When standard input is a real serial line (a terminal device with modem
// control lines, not a pseudo-terminal), the kernel's driver owns the UART.
// SerialLine stands in for the chip behind the register seam, so that the
// door kit's port code runs unchanged: the port is listed in the BIOS words
// as COM1 (0x3F8) and COM2 (0x2F8), both meaning the line on standard
// input, and the register accesses become terminal calls:
//
//   LCR write (DLAB clear)   data bits, parity and stop bits (termios);
//                            a divisor written while DLAB was set becomes
//                            the line speed 115200 / divisor (or the next
//                            lower speed the terminal interface has)
//   MCR write                DTR and RTS (TIOCMBIS / TIOCMBIC), after the
//                            output so far has left the line
//   MSR read                 CTS, DSR, RI, DCD (TIOCMGET); a line without
//                            modem status reads as clear to send
//   LSR read                 transmitter empty (every byte is drained)
//   THR write                the byte, written and drained
//   hang_up_line             drops DTR (TIOCMBIC, or speed 0)
//
// Interrupts belong to the kernel's driver; the guard does nothing here.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vane {

// True when fd is a terminal with modem control lines: a serial port, not
// a pseudo-terminal or a virtual console.
bool is_serial_line(int fd);

class SerialLine : public PortIo {
public:
    // control_fd takes the terminal settings and modem lines; bytes are
    // written to write_fd (the same line, often standard output).
    SerialLine(int control_fd, int write_fd);

    std::uint8_t in(std::uint16_t port) override;
    void out(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t bios_word(std::uint16_t offset) override;
    void disable_interrupts() override {}
    void enable_interrupts() override {}
    void hang_up_line() override;

    static constexpr std::uint16_t kCom1 = 0x3F8;
    static constexpr std::uint16_t kCom2 = 0x2F8;

private:
    std::uint8_t current_format();
    void apply_format(std::uint8_t lcr);
    void apply_speed();
    void set_modem_lines(std::uint8_t mcr);

    int control_fd_;
    int write_fd_;
    std::uint8_t lcr_;
    std::uint8_t mcr_ = 0;
    std::uint8_t divisor_low_ = 0;
    std::uint8_t divisor_high_ = 0;
    bool divisor_written_ = false;
};

// The terminal interface's format flags (CSIZE, PARENB, PARODD, CSTOPB)
// for a line control register value, the other bits of `cflag` kept; and
// the register value of a terminal's flags.
unsigned terminal_format(unsigned cflag, std::uint8_t lcr);
std::uint8_t line_control_of(unsigned cflag);

// The highest speed the terminal interface offers that is not above `rate`
// bits per second (50 for anything slower).
std::uint32_t terminal_rate_for(std::uint32_t rate);

}  // namespace vane
