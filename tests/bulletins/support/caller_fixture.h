// The caller of the bulletin and news tests: a session without ANSI on an
// 80 x 24 screen with an hour left, and the caller's user record.
#pragma once

#include <cstdint>

namespace vane::test {

void set_up_bulletin_caller(std::uint8_t security_level, std::uint16_t ar_flags, const char* last_on_date,
                            std::uint32_t last_visit);

}  // namespace vane::test
