// A model 8250 UART behind the port seam, for tests of the serial code.
//
// It records every access (register reads and writes, BIOS words, the
// interrupt guard, the line's own hang-up) with the state of the guard and
// the virtual time, behaves like the chip's registers (DLAB switches
// offsets 0 and 1 to the divisor latch), collects the transmitted bytes,
// and can hold CTS low or the transmitter busy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vane::test {

class FakeClock;

class ModelUart : public PortIo {
public:
    enum class Access { kIn, kOut, kBiosWord, kDisable, kEnable, kHangUpLine };
    struct Event {
        Access access;
        std::uint16_t port;   // the register's address, or the BIOS offset
        std::uint8_t value;   // written, or read back
        bool guarded;         // interrupts disabled at the time
        std::int64_t at_ms;   // virtual time (0 without a clock)
    };

    // The chip sits at `base`; the BIOS lists COM1 and COM2 as given.
    explicit ModelUart(std::uint16_t com1 = 0x3F8, std::uint16_t com2 = 0x2F8, std::uint16_t base = 0x3F8,
                       FakeClock* clock = nullptr);

    std::uint8_t in(std::uint16_t port) override;
    void out(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t bios_word(std::uint16_t offset) override;
    void disable_interrupts() override;
    void enable_interrupts() override;
    void hang_up_line() override;

    // Every write, in order.
    std::vector<Event> writes() const;
    // How many times `port` was read.
    int reads_of(std::uint16_t port) const;
    std::string transmitted() const { return std::string(tx_.begin(), tx_.end()); }

    std::vector<Event> events;
    bool cts = true;          // false: the modem holds CTS low
    bool thr_empty = true;    // false: the transmitter never empties
    std::uint8_t lcr = 0x03;  // the registers' present contents
    std::uint8_t mcr = 0;
    std::uint8_t divisor_low = 0;
    std::uint8_t divisor_high = 0;
    std::uint8_t ier = 0;

private:
    void record(Access access, std::uint16_t port, std::uint8_t value);

    std::uint16_t com1_;
    std::uint16_t com2_;
    std::uint16_t base_;
    FakeClock* clock_;
    bool guarded_ = false;
    std::vector<std::uint8_t> tx_;
};

}  // namespace vane::test
