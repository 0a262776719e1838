// The seam between VANE and the machine it runs on.
//
// Every part of the program reaches the console, the clock and the serial
// port's registers through the one global `platform`. The program's entry
// points it at the POSIX objects; tests point it at the fakes in
// tests/support, which script keys and run a virtual clock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vane {

// Broken-down local time, as the DOS clock and file system report it.
struct LocalTime {
    int year = 1970;  // full year, e.g. 1994
    int month = 1;    // 1-12
    int day = 1;      // 1-31
    int hour = 0;     // 0-23
    int minute = 0;   // 0-59
    int second = 0;   // 0-59
    int weekday = 4;  // 0 = Sunday .. 6 = Saturday
};

class Console {
public:
    virtual ~Console() = default;
    // True when a key byte can be read without waiting.
    virtual bool key_waiting() = 0;
    // Reads one key byte, waiting for it. Extended keys of the local
    // keyboard arrive as 0 followed by the PC scan code. Returns -1 when
    // input is gone (end of file, read error); the caller is then lost.
    virtual int read_byte() = 0;
    // Sleeps until a key is waiting or `ms` milliseconds have passed.
    // Pending output is flushed first. Returns true when a key is waiting.
    virtual bool wait_for_key(int ms) = 0;
    // Bytes for the caller (standard output). May be collected; they are
    // flushed before any wait and by flush().
    virtual void write_caller(const char* bytes, std::size_t n) = 0;
    // Bytes for the local screen only (standard error).
    virtual void write_local(const char* bytes, std::size_t n) = 0;
    virtual void flush() = 0;
    // The program is about to end: flushes, then waits, for a short
    // bounded time, until the caller's side has taken the output (a host
    // may stop reading the moment VANE has exited).
    virtual void finish() { flush(); }
    // True once the caller is known to be gone (hang-up, closed terminal,
    // failed write, end of input, termination signal).
    virtual bool caller_lost() = 0;
    // Told once the chain file is read: with a remote caller the bytes of
    // standard input are the caller's and never become sysop keys.
    virtual void set_remote(bool remote) { (void)remote; }
    // How many bytes a display may write between two key tests without a
    // key's effect coming later than it can matter: 1 (a test after every
    // character) unless the console knows better.
    virtual std::size_t output_between_key_tests() { return 1; }
    // Whether the caller's output goes to a terminal (rather than a file
    // or a pipe).
    virtual bool output_is_terminal() { return false; }
};

class Clock {
public:
    virtual ~Clock() = default;
    // Calendar time, seconds since 1 January 1970.
    virtual std::int64_t now() = 0;
    // Calendar time in milliseconds, for waits up to the next whole second.
    virtual std::int64_t now_ms() = 0;
    // Local broken-down time of a calendar time.
    virtual LocalTime local(std::int64_t t) = 0;
    // Calendar time of a local broken-down time (weekday ignored).
    virtual std::int64_t make_time(const LocalTime& lt) = 0;
    virtual void delay_ms(int ms) = 0;
};

// Register-level access to an 8250/16450 UART and the BIOS data area that
// lists the serial ports.
class PortIo {
public:
    virtual ~PortIo() = default;
    virtual std::uint8_t in(std::uint16_t port) = 0;
    virtual void out(std::uint16_t port, std::uint8_t value) = 0;
    // A 16-bit word of the BIOS data area, segment 0x40.
    virtual std::uint16_t bios_word(std::uint16_t offset) = 0;
    virtual void disable_interrupts() = 0;
    virtual void enable_interrupts() = 0;
    // Called after the modem has been told to hang up: a line that can end
    // the call by itself (a serial terminal drops DTR) does so here. A bare
    // UART has nothing more to do.
    virtual void hang_up_line() {}
};

struct Platform {
    Console* console = nullptr;
    Clock* clock = nullptr;
    PortIo* port = nullptr;
};

extern Platform platform;

// The local time of day now, through the platform clock.
LocalTime local_now();

}  // namespace vane
