// The test platform: scripted keys, a virtual clock and captured output.
//
// The clock stands still until the system waits; a wait with no scripted
// key due jumps the clock forward, so a 181-second idle wait runs in
// microseconds. Local time is UTC, so a calendar time and its local time
// agree on every machine.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace vane::test {

class FakeClock : public Clock {
public:
    std::int64_t now() override { return ms_ / 1000; }
    std::int64_t now_ms() override { return ms_; }
    LocalTime local(std::int64_t t) override;
    std::int64_t make_time(const LocalTime& lt) override;
    void delay_ms(int ms) override { ms_ += ms; }

    void set(std::int64_t seconds) { ms_ = seconds * 1000; }
    // Sets the clock to a local date and time.
    void set_local(int year, int month, int day, int hour, int minute, int second);
    void advance_ms(std::int64_t ms) { ms_ += ms; }

private:
    std::int64_t ms_ = 760000000LL * 1000;  // a Tuesday in 1994
};

class FakeConsole : public Console {
public:
    explicit FakeConsole(FakeClock& clock) : clock_(clock) {}

    bool key_waiting() override;
    int read_byte() override;
    bool wait_for_key(int ms) override;
    void write_caller(const char* bytes, std::size_t n) override { output.append(bytes, n); }
    void write_local(const char* bytes, std::size_t n) override { local_output.append(bytes, n); }
    void flush() override {}
    bool caller_lost() override { return lost; }

    // Keys arrive in order; a key with a time arrives when the virtual clock
    // reaches that many milliseconds after the moment it was scripted.
    void type(const std::string& keys);
    void type_at(std::int64_t delay_ms, const std::string& keys);
    // An extended key of the local keyboard: 0 and the scan code.
    void press_extended(std::uint8_t scan, std::int64_t delay_ms = 0);
    // The caller hangs up once the scripted keys are used up.
    void hang_up_when_done() { hang_up_after_keys_ = true; }

    std::string take_output();

    std::string output;
    std::string local_output;
    bool lost = false;

private:
    struct Key {
        std::int64_t due_ms;
        unsigned char byte;
    };
    FakeClock& clock_;
    std::deque<Key> keys_;
    std::int64_t last_due_ms_ = 0;
    bool hang_up_after_keys_ = false;
};

// Installs a fake clock and console as the platform for one test, and
// resets the given program state around it.
class FakePlatform {
public:
    FakePlatform();
    ~FakePlatform();
    FakeClock clock;
    FakeConsole console{clock};

    // A new console on the same clock, installed as the platform's (for one
    // case of a table); it lives until the next call or the end of the test.
    FakeConsole& fresh_console();

private:
    Platform saved_;
    std::unique_ptr<FakeConsole> fresh_;
};

}  // namespace vane::test
