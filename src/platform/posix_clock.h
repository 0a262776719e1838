// The machine's own clock, in the local time zone.
#pragma once

#include "platform/platform.h"

namespace vane {

class PosixClock : public Clock {
public:
    std::int64_t now() override;
    std::int64_t now_ms() override;
    LocalTime local(std::int64_t t) override;
    std::int64_t make_time(const LocalTime& lt) override;
    void delay_ms(int ms) override;
};

// Milliseconds of a clock that never goes back, for timeouts.
std::int64_t monotonic_ms();

}  // namespace vane
