/*
 * Drives a UART seen as registers against pseudo-terminals and checks that what is written arrives
 * as termios settings or as bytes. A test opens a Pty, builds SerialLine on its slave side, writes
 * registers at kBase plus an offset, then looks from outside: tcgetattr for speed and format,
 * drain on the master for data. Conversions between register values, rates and terminal flags are
 * checked from tables. The last tests check which port choose_serial_port gives and how it
 * explains a refusal.
 */
#include "platform/serial_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/direct_uart.h"
#include "platform/port_backend.h"

namespace vane {
namespace {

constexpr std::uint16_t kBase = SerialLine::kCom1;

struct Pty {
    Pty() {
        // A fatal test assertion cannot stand in a constructor, and after a failed openpty the
        // descriptors would be unset.
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
    }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
    int master, slave;
};

// Reads until 100 ms pass with nothing new. The slave side is still open when this is called, so
// waiting for end of file would hang.
std::string drain(int fd) {
    std::string got;
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) break;
        char buf[256];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

// The register sequence of the door kit's set-up: divisor under DLAB,
// then the line format.
void program(SerialLine& line, unsigned divisor, std::uint8_t lcr) {
    // Bit 7 of the line control register (offset 3) turns offsets 0 and 1 into the low and high
    // divisor bytes: 384 is 0x180, so 0x80 and 0x01 go out. Clearing it makes offset 0 the data
    // register again.
    std::uint8_t saved = line.in(kBase + 3);
    line.out(kBase + 3, static_cast<std::uint8_t>(saved | 0x80));
    line.out(kBase, static_cast<std::uint8_t>(divisor & 0xFF));
    line.out(kBase + 1, static_cast<std::uint8_t>(divisor >> 8));
    line.out(kBase + 3, saved);
    line.out(kBase + 3, lcr);
}

// A pseudo-terminal does pass isatty, so being a terminal is not enough here.
TEST(SerialLineTest, APseudoTerminalOrAPipeIsNoSerialLine) {
    Pty pty;
    EXPECT_FALSE(is_serial_line(pty.slave));
    EXPECT_FALSE(is_serial_line(pty.master));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_FALSE(is_serial_line(fds[0]));
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(SerialLineTest, LineControlValuesAndTerminalFlags) {
    // Bits 0-1 hold the data bits less five, bit 2 a second stop bit, bit 3 parity, bit 4 even
    // parity. So 0x1A is 11010 in binary: 7 bits, one stop bit, even parity.
    struct Case {
        std::uint8_t lcr;
        tcflag_t size;
        bool parity, odd, two_stop;
    } cases[] = {
        {0x03, CS8, false, false, false},  // 8N1
        {0x1A, CS7, true, false, false},   // 7E1
        {0x0E, CS7, true, true, true},     // 7O2
        {0x1F, CS8, true, false, true},    // 8E2
        {0x00, CS5, false, false, false},
        {0x09, CS6, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.lcr));
        unsigned kept = CREAD | CLOCAL | HUPCL;
        // The format flags all start out set, so a case with a flag off proves that it is cleared.
        unsigned cflag = terminal_format(kept | CSIZE | PARENB | PARODD | CSTOPB, c.lcr);
        EXPECT_EQ(cflag & CSIZE, c.size);
        EXPECT_EQ((cflag & PARENB) != 0, c.parity);
        EXPECT_EQ((cflag & PARODD) != 0, c.odd);
        EXPECT_EQ((cflag & CSTOPB) != 0, c.two_stop);
        EXPECT_EQ(cflag & kept, kept);
        EXPECT_EQ(line_control_of(cflag), c.lcr);
    }
}

TEST(SerialLineTest, RegistersSetTheLinesSpeed) {
    // A pseudo-terminal keeps speeds and stop bits (it always has 8 data
    // bits and no parity, so those are checked above).
    struct Case {
        // The speed is 115200 divided by this: 48 gives 2400, 384 gives 300.
        unsigned divisor;
        std::uint8_t lcr;
        speed_t speed;
    } cases[] = {
        {48, 0x07, B2400}, {3, 0x03, B38400}, {12, 0x07, B9600}, {384, 0x03, B300},
        {8, 0x03, B9600},  // 14400 is not offered: the next lower speed
        {2, 0x07, B57600},
    };
    // One terminal serves all cases, so each case after the first begins with the settings left by
    // the one before.
    Pty pty;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divisor);
        SerialLine line(pty.slave, pty.slave);
        program(line, c.divisor, c.lcr);
        struct termios t;
        ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, (c.lcr & 4) != 0);
        EXPECT_EQ(line.in(kBase + 3), c.lcr);
        // A fresh view of the line reads the format from the terminal.
        SerialLine fresh(pty.slave, pty.slave);
        EXPECT_EQ(fresh.in(kBase + 3), c.lcr);
    }
}

TEST(SerialLineTest, BytesGoOutOnTheLineAndTheModemIsHungUp) {
    Pty pty;
    struct termios raw;
    // Raw mode turns output processing off; otherwise the line feed could reach the master as
    // carriage return and line feed, and the comparison below would fail.
    ASSERT_EQ(::tcgetattr(pty.slave, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(pty.slave, TCSANOW, &raw), 0);
    SerialLine line(pty.slave, pty.slave);
    EXPECT_EQ(line.bios_word(0), SerialLine::kCom1);
    EXPECT_EQ(line.bios_word(2), SerialLine::kCom2);
    EXPECT_EQ(line.bios_word(4), 0);
    // The door kit's send_byte: lines up, CTS, transmitter empty, byte.
    for (char c : std::string("+++ATH\r\n")) {
        line.out(kBase + 4, 0x0B);
        EXPECT_EQ(line.in(kBase + 6) & 0x10, 0x10);  // a line without modem status is clear to send
        EXPECT_EQ(line.in(kBase + 5) & 0x20, 0x20);
        line.out(kBase, static_cast<std::uint8_t>(c));
    }
    EXPECT_EQ(drain(pty.master), "+++ATH\r\n");
    line.hang_up_line();
    struct termios t;
    ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B0));  // DTR dropped the POSIX way
}

TEST(SerialLineTest, RatesTheTerminalInterfaceOffers) {
    struct Case {
        // The result is the highest offered rate not above the one asked for, so 28800 falls to
        // 19200; requests below 50 get 50.
        std::uint32_t asked, given;
    } cases[] = {{300, 300}, {14400, 9600}, {38400, 38400}, {57600, 57600}, {115200, 115200},
                 {28800, 19200}, {10, 50}, {0, 50}, {2400, 2400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(terminal_rate_for(c.asked), c.given);
    }
}

TEST(PortBackendTest, NoPortUnlessTheLineOrTheSysopSaysSo) {
    Pty pty;
    std::string message;
    EXPECT_EQ(choose_serial_port(nullptr, pty.slave, pty.slave, message), nullptr);
    EXPECT_EQ(message, "");
    EXPECT_EQ(choose_serial_port("", pty.slave, pty.slave, message), nullptr);
    EXPECT_EQ(message, "");
    EXPECT_EQ(choose_serial_port("bios", pty.slave, pty.slave, message), nullptr);
    EXPECT_NE(message.find("VANE_UART=bios is not a known setting"), std::string::npos) << message;
}

TEST(PortBackendTest, DirectAccessNeedsTheMachineAndThePrivilege) {
    Pty pty;
    std::string message;
    // Both outcomes pass, since the result depends on the machine: a port must come with a BIOS
    // entry, a refusal with its explanation.
    std::unique_ptr<PortIo> port = choose_serial_port("direct", pty.slave, pty.slave, message);
    if (port != nullptr) {
        // A machine that allows it: the BIOS lists at least one port.
        EXPECT_TRUE(port->bios_word(0) != 0 || port->bios_word(2) != 0);
        EXPECT_EQ(message, "");
    } else {
        EXPECT_EQ(message.rfind("vane: VANE_UART=direct: ", 0), 0u) << message;
        EXPECT_NE(message.find("the serial port is not used"), std::string::npos) << message;
    }
}

TEST(PortBackendTest, BiosWordsAreLittleEndian) {
    const unsigned char bytes[] = {0xF8, 0x03, 0xF8, 0x02, 0x00, 0x00};
    EXPECT_EQ(bios_word_at(bytes, 0), 0x3F8);
    EXPECT_EQ(bios_word_at(bytes, 2), 0x2F8);
    EXPECT_EQ(bios_word_at(bytes, 4), 0);
}

}  // namespace
}  // namespace vane
