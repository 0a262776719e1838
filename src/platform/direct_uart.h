// Direct access to the PC's UART registers, for a sysop who asks for it.
//
// With VANE_UART=direct on an x86 machine, and the privilege to reach I/O
// ports (CAP_SYS_RAWIO), the serial port is driven exactly as on the PC:
// the COM1 and COM2 base addresses are read from the BIOS data area in
// physical memory at 0x400 (/dev/mem), and the registers with inb/outb
// after ioperm. A user process cannot (and must not) stop the machine's
// interrupts, so the interrupt guard does nothing; the kernel's own serial
// driver should not be bound to a port driven this way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace vane {

constexpr const char* kUartVariable = "VANE_UART";

class DirectUart : public PortIo {
public:
    // The UART with the BIOS's COM1 and COM2 addresses; null, with the
    // reason in `error`, when the machine or the privilege does not allow
    // it.
    static std::unique_ptr<DirectUart> open(std::string& error);

    std::uint8_t in(std::uint16_t port) override;
    void out(std::uint16_t port, std::uint8_t value) override;
    // A port the process may not reach reads as not installed.
    std::uint16_t bios_word(std::uint16_t offset) override;
    void disable_interrupts() override {}
    void enable_interrupts() override {}

private:
    std::uint16_t words_[2] = {};  // COM1, COM2 (0: absent or unreachable)
};

// The BIOS data-area words as little-endian bytes, as read at 0x400.
std::uint16_t bios_word_at(const unsigned char* bytes, std::size_t offset);

}  // namespace vane
