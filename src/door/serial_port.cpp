/*
 * Programs a UART directly through platform.port and hangs up by sending the modem its escape and
 * command. select_port must succeed first, since it sets port_base, and the functions that write
 * registers refuse to run while that is 0. open_port selects the port, then sets speed and line
 * format, stopping at the first failure.
 */
#include "door/serial_port.h"

#include "platform/platform.h"

namespace vane {

std::uint16_t port_base = 0;

namespace {

constexpr std::uint16_t kLcr = 3;
constexpr std::uint16_t kMcr = 4;
constexpr std::uint16_t kLsr = 5;
constexpr std::uint16_t kMsr = 6;
constexpr int kPolls = 65535;

}  // namespace

int select_port(int port_number) {
    if (platform.port == nullptr) return -1;
    std::uint16_t offset;
    if (port_number == 1)
        offset = 0;
    else if (port_number == 2)
        offset = 2;
    else
        return -1;
    // A zero word means there is no such port; port_base then keeps its earlier value.
    std::uint16_t base = platform.port->bios_word(offset);
    if (base == 0) return -1;
    port_base = base;
    return 0;
}

int set_baud_rate(std::uint16_t rate) {
    if (rate == 0) return -1;
    // Rounded down: 9600 gives 12, written below as low byte 12 and high byte 0.
    unsigned divisor = 115200u / rate;
    if (port_base == 0 || platform.port == nullptr) return -11;
    PortIo& io = *platform.port;
    io.disable_interrupts();
    std::uint8_t lcr = io.in(static_cast<std::uint16_t>(port_base + kLcr));
    // Bit 0x80 turns the first two registers into the divisor latch. Restoring lcr makes port_base
    // the data register again, and interrupts stay off so no handler meets the switched registers.
    io.out(static_cast<std::uint16_t>(port_base + kLcr), static_cast<std::uint8_t>(lcr | 0x80));
    io.out(port_base, static_cast<std::uint8_t>(divisor & 0xFF));
    io.out(static_cast<std::uint16_t>(port_base + 1), static_cast<std::uint8_t>((divisor >> 8) & 0xFF));
    io.out(static_cast<std::uint16_t>(port_base + kLcr), lcr);
    io.enable_interrupts();
    return 0;
}

int set_line_format(int parity, int data_bits, int stop_bits) {
    if (port_base == 0 || platform.port == nullptr) return -1;
    if (parity < 0 || parity > 2 || data_bits < 5 || data_bits > 8 || stop_bits < 1 || stop_bits > 2) return -1;
    static constexpr std::uint8_t kParityBits[3] = {0x00, 0x18, 0x08};
    // 7 data bits, parity 2 (odd) and 1 stop bit give 2 + 0 + 0x08 = 0x0A.
    std::uint8_t lcr = static_cast<std::uint8_t>((data_bits - 5) + (stop_bits == 2 ? 4 : 0) + kParityBits[parity]);
    PortIo& io = *platform.port;
    io.disable_interrupts();
    io.out(static_cast<std::uint16_t>(port_base + kLcr), lcr);
    io.enable_interrupts();
    return 0;
}

int open_port(int port_number, std::uint16_t rate, int parity, int data_bits, int stop_bits) {
    if (select_port(port_number) != 0) return -1;
    if (set_baud_rate(rate) != 0) return -1;
    if (set_line_format(parity, data_bits, stop_bits) != 0) return -1;
    return 0;
}

int send_byte(std::uint8_t byte) {
    if (port_base == 0 || platform.port == nullptr) return -1;
    PortIo& io = *platform.port;
    // Raises DTR, RTS and OUT2, then waits for CTS and for an empty transmit register. Each wait
    // has its own poll limit, so a dead line returns -1 instead of hanging.
    io.out(static_cast<std::uint16_t>(port_base + kMcr), 0x0B);
    int polls = 0;
    while ((io.in(static_cast<std::uint16_t>(port_base + kMsr)) & 0x10) == 0)
        if (++polls >= kPolls) return -1;
    polls = 0;
    while ((io.in(static_cast<std::uint16_t>(port_base + kLsr)) & 0x20) == 0)
        if (++polls >= kPolls) return -1;
    io.disable_interrupts();
    io.out(port_base, byte);
    io.enable_interrupts();
    return 0;
}

void hang_up() {
    // What the caller was last sent leaves before the modem's escape.
    platform.console->flush();
    platform.clock->delay_ms(100);
    for (int i = 0; i < 3; ++i) send_byte('+');
    platform.clock->delay_ms(100);
    for (const char* p = "ATH\r\n"; *p != '\0'; ++p) {
        // The result is ignored, so the local echo appears even when sending fails.
        send_byte(static_cast<std::uint8_t>(*p));
        platform.console->write_local(p, 1);
    }
    if (port_base != 0 && platform.port != nullptr) platform.port->hang_up_line();
}

void reset_serial_port_state() { port_base = 0; }

}  // namespace vane
