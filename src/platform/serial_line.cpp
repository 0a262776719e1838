/*
 * Lets register-level port code run on a real serial line by turning UART register accesses into
 * terminal calls. Writes arrive at out(), which keeps copies of the line control, modem control
 * and divisor registers; in() answers from those copies or asks the driver for modem status. A
 * speed change takes several writes in order: DLAB set, the divisor bytes, then line control with
 * DLAB clear, and only this last one touches the terminal.
 */
#include "platform/serial_line.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace vane {

namespace {

struct Speed {
    std::uint32_t rate;
    speed_t code;
};

// Must stay in ascending order: terminal_rate_for keeps the last entry that is not above the rate
// asked for.
constexpr Speed kSpeeds[] = {
    {50, B50},     {75, B75},       {110, B110},     {134, B134},     {150, B150},       {200, B200},
    {300, B300},   {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400},     {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

// Matches exactly. apply_speed passes a rate already rounded to a table entry, so the B9600
// fallback serves only other rates.
speed_t speed_code(std::uint32_t rate) {
    for (const Speed& s : kSpeeds)
        if (s.rate == rate) return s.code;
    return B9600;
}

// UART register offsets and bits.
constexpr std::uint8_t kDlab = 0x80;
constexpr std::uint8_t kParityEnable = 0x08;
constexpr std::uint8_t kEvenParity = 0x10;
constexpr std::uint8_t kTwoStopBits = 0x04;
constexpr std::uint8_t kDtr = 0x01;
constexpr std::uint8_t kRts = 0x02;

}  // namespace

std::uint32_t terminal_rate_for(std::uint32_t rate) {
    std::uint32_t best = kSpeeds[0].rate;
    for (const Speed& s : kSpeeds)
        if (s.rate <= rate) best = s.rate;
    return best;
}

bool is_serial_line(int fd) {
    if (::isatty(fd) != 1) return false;
    int bits = 0;
    return ::ioctl(fd, TIOCMGET, &bits) == 0;
}

SerialLine::SerialLine(int control_fd, int write_fd) : control_fd_(control_fd), write_fd_(write_fd) {
    // Starts from the line's present format, so register 3 reads correctly before anything has
    // been written to it.
    lcr_ = current_format();
}

unsigned terminal_format(unsigned cflag, std::uint8_t lcr) {
    static constexpr tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
    // The old format is cleared first because the size is a field of several bits, and OR-ing a
    // new size onto it would mix the two. For example, 0x0A gives CS7 with PARENB and PARODD:
    // seven bits, odd parity, one stop bit.
    cflag &= ~static_cast<unsigned>(CSIZE | CSTOPB | PARENB | PARODD);
    cflag |= kSizes[lcr & 3];
    if (lcr & kTwoStopBits) cflag |= CSTOPB;
    if (lcr & kParityEnable) {
        cflag |= PARENB;
        if (!(lcr & kEvenParity)) cflag |= PARODD;
    }
    return cflag;
}

// The reverse of terminal_format: CS7 with PARENB gives 0x1A. DLAB is never set in the result.
std::uint8_t line_control_of(unsigned cflag) {
    std::uint8_t lcr = 0;
    switch (cflag & CSIZE) {
        case CS5: lcr = 0; break;
        case CS6: lcr = 1; break;
        case CS7: lcr = 2; break;
        default: lcr = 3; break;
    }
    if (cflag & CSTOPB) lcr |= kTwoStopBits;
    if (cflag & PARENB) lcr |= (cflag & PARODD) ? kParityEnable : (kParityEnable | kEvenParity);
    return lcr;
}

std::uint8_t SerialLine::current_format() {
    struct termios t;
    if (::tcgetattr(control_fd_, &t) != 0) return 0x03;  // 8N1
    return line_control_of(t.c_cflag);
}

void SerialLine::apply_format(std::uint8_t lcr) {
    struct termios t;
    if (::tcgetattr(control_fd_, &t) != 0) return;
    t.c_cflag = static_cast<tcflag_t>(terminal_format(t.c_cflag, lcr));
    ::tcsetattr(control_fd_, TCSADRAIN, &t);
}

void SerialLine::apply_speed() {
    // Low byte 0x80 and high byte 0x01 make 384, which is 300 bits per second. A divisor of 7
    // makes 16457, which is rounded down to 9600.
    unsigned divisor = static_cast<unsigned>(divisor_low_) | (static_cast<unsigned>(divisor_high_) << 8);
    // Zero cannot be divided by, so the line keeps its speed.
    if (divisor == 0) return;
    struct termios t;
    if (::tcgetattr(control_fd_, &t) != 0) return;
    speed_t code = speed_code(terminal_rate_for(115200u / divisor));
    ::cfsetispeed(&t, code);
    ::cfsetospeed(&t, code);
    ::tcsetattr(control_fd_, TCSADRAIN, &t);
}

void SerialLine::set_modem_lines(std::uint8_t mcr) {
    ::tcdrain(control_fd_);
    // Each of DTR and RTS lands in exactly one mask: 0x01 raises DTR and drops RTS. The other
    // modem control bits are only remembered in mcr_.
    int on = 0;
    int off = 0;
    (mcr & kDtr ? on : off) |= TIOCM_DTR;
    (mcr & kRts ? on : off) |= TIOCM_RTS;
    if (on != 0) ::ioctl(control_fd_, TIOCMBIS, &on);
    if (off != 0) ::ioctl(control_fd_, TIOCMBIC, &off);
}

std::uint8_t SerialLine::in(std::uint16_t port) {
    // Both port bases end in three zero bits, so the low bits alone pick the register: 0x3FD and
    // 0x2FD are both register 5.
    switch (port & 7) {
        case 0: return (lcr_ & kDlab) ? divisor_low_ : 0;
        case 1: return (lcr_ & kDlab) ? divisor_high_ : 0;
        case 2: return 0x01;  // no interrupt pending
        case 3: return lcr_;
        case 4: return mcr_;
        case 5: return 0x60;  // transmitter empty: every byte is drained
        case 6: {
            int bits = 0;
            // With no status to be had, the line reports ready and connected, so code that waits
            // for CTS or watches the carrier goes on.
            if (::ioctl(control_fd_, TIOCMGET, &bits) != 0) return 0xB0;  // CTS, DSR, DCD
            std::uint8_t msr = 0;
            if (bits & TIOCM_CTS) msr |= 0x10;
            if (bits & TIOCM_DSR) msr |= 0x20;
            if (bits & TIOCM_RNG) msr |= 0x40;
            if (bits & TIOCM_CAR) msr |= 0x80;
            return msr;
        }
        default: return 0;
    }
}

void SerialLine::out(std::uint16_t port, std::uint8_t value) {
    switch (port & 7) {
        case 0:
            if (lcr_ & kDlab) {
                divisor_low_ = value;
                divisor_written_ = true;
                return;
            }
            // An interrupted or refused write is tried again; after any other error the byte is
            // dropped, as a register write cannot report failure. The drain that follows is what
            // makes the constant "transmitter empty" in in() true.
            for (;;) {
                ssize_t w = ::write(write_fd_, &value, 1);
                if (w == 1) break;
                if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                return;
            }
            ::tcdrain(control_fd_);
            return;
        case 1:
            if (lcr_ & kDlab) {
                divisor_high_ = value;
                divisor_written_ = true;
            }
            return;
        case 3:
            lcr_ = value;
            // With DLAB set the value is only stored, since a divisor is about to be loaded.
            // Writing 0x80 here, 0x0C and 0 to registers 0 and 1, then 0x03 here gives 8N1 at
            // 9600.
            if (value & kDlab) return;
            apply_format(value);
            // A write that changes only the format leaves the speed alone.
            if (divisor_written_) {
                apply_speed();
                divisor_written_ = false;
            }
            return;
        case 4:
            mcr_ = value;
            set_modem_lines(value);
            return;
        default: return;
    }
}

std::uint16_t SerialLine::bios_word(std::uint16_t offset) {
    if (offset == 0) return kCom1;
    if (offset == 2) return kCom2;
    return 0;
}

void SerialLine::hang_up_line() {
    ::tcdrain(control_fd_);
    int dtr = TIOCM_DTR;
    // Updated before the call, so register 4 reads DTR as dropped whichever way the line is hung
    // up below.
    mcr_ = static_cast<std::uint8_t>(mcr_ & ~kDtr);
    if (::ioctl(control_fd_, TIOCMBIC, &dtr) == 0) return;
    // A driver without modem-line calls: speed 0 drops DTR.
    struct termios t;
    if (::tcgetattr(control_fd_, &t) != 0) return;
    ::cfsetospeed(&t, B0);
    ::tcsetattr(control_fd_, TCSADRAIN, &t);
}

}  // namespace vane
