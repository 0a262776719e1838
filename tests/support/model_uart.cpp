/*
 * Answers port accesses from a small set of register fields and logs each one in `events`, which
 * the query methods then filter. Tests steer it through the public fields; `cts` and `thr_empty`
 * change only what the status registers report, so a byte written while the transmitter is busy is
 * still collected.
 */
#include "tests/support/model_uart.h"

#include "tests/support/fake_platform.h"

namespace vane::test {

ModelUart::ModelUart(std::uint16_t com1, std::uint16_t com2, std::uint16_t base, FakeClock* clock)
    : com1_(com1), com2_(com2), base_(base), clock_(clock) {}

void ModelUart::record(Access access, std::uint16_t port, std::uint8_t value) {
    events.push_back({access, port, value, guarded_, clock_ != nullptr ? clock_->now_ms() : 0});
}

std::uint8_t ModelUart::in(std::uint16_t port) {
    std::uint8_t value = 0xFF;  // nothing answers outside the chip
    if (port >= base_ && port < base_ + 8) {
        // With DLAB clear, offset 0 reads as 0, since the model receives no data.
        bool dlab = (lcr & 0x80) != 0;
        switch (port - base_) {
            case 0: value = dlab ? divisor_low : 0; break;
            case 1: value = dlab ? divisor_high : ier; break;
            case 2: value = 0x01; break;
            case 3: value = lcr; break;
            case 4: value = mcr; break;
            case 5: value = thr_empty ? 0x60 : 0x00; break;
            // DSR and carrier detect are always set; only CTS varies, giving 0xB0 or 0xA0.
            case 6: value = static_cast<std::uint8_t>((cts ? 0x10 : 0x00) | 0x20 | 0x80); break;
            default: value = 0; break;
        }
    }
    record(Access::kIn, port, value);
    return value;
}

void ModelUart::out(std::uint16_t port, std::uint8_t value) {
    // Logged before the range check, so a write to a wrong address changes no register but still
    // shows in `events`.
    record(Access::kOut, port, value);
    if (port < base_ || port >= base_ + 8) return;
    bool dlab = (lcr & 0x80) != 0;
    switch (port - base_) {
        case 0:
            if (dlab)
                divisor_low = value;
            else
                tx_.push_back(value);
            break;
        case 1:
            if (dlab)
                divisor_high = value;
            else
                ier = value;
            break;
        case 3: lcr = value; break;
        case 4: mcr = value; break;
        default: break;
    }
}

std::uint16_t ModelUart::bios_word(std::uint16_t offset) {
    std::uint16_t word = offset == 0 ? com1_ : offset == 2 ? com2_ : 0;
    // The event keeps only the low byte: 0x3F8 is logged as 0xF8 but returned whole.
    record(Access::kBiosWord, offset, static_cast<std::uint8_t>(word & 0xFF));
    return word;
}

void ModelUart::disable_interrupts() {
    // Logged before the flag is set, while enabling clears it before logging, so a plain disable
    // and enable pair is itself unguarded and only the accesses between count as guarded.
    record(Access::kDisable, 0, 0);
    guarded_ = true;
}

void ModelUart::enable_interrupts() {
    guarded_ = false;
    record(Access::kEnable, 0, 0);
}

void ModelUart::hang_up_line() { record(Access::kHangUpLine, 0, 0); }

std::vector<ModelUart::Event> ModelUart::writes() const {
    std::vector<Event> out;
    for (const Event& e : events)
        if (e.access == Access::kOut) out.push_back(e);
    return out;
}

int ModelUart::reads_of(std::uint16_t port) const {
    int n = 0;
    for (const Event& e : events)
        if (e.access == Access::kIn && e.port == port) ++n;
    return n;
}

}  // namespace vane::test
