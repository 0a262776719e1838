/*
 * Reads the Windows wall clock and tick counter, and converts between Unix seconds and local
 * calendar fields. now is derived from now_ms, while monotonic_ms has a source of its own, so
 * setting the wall clock does not disturb intervals measured with it.
 */
#include "platform/windows_clock.h"

#include <windows.h>

#include <ctime>

#include "platform/local_time_fields.h"

namespace vane {

namespace {
// 100-nanosecond steps from 1601 to 1970.
constexpr std::int64_t kEpochSteps = 116444736000000000LL;
}  // namespace

std::int64_t WindowsClock::now() { return now_ms() / 1000; }

std::int64_t WindowsClock::now_ms() {
    FILETIME ft;
    ::GetSystemTimeAsFileTime(&ft);
    std::int64_t steps = (static_cast<std::int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // Ten thousand steps make a millisecond: 116444736000010000 steps give 1.
    return (steps - kEpochSteps) / 10000;
}

LocalTime WindowsClock::local(std::int64_t t) {
    __time64_t tt = static_cast<__time64_t>(t);
    std::tm tm{};
    _localtime64_s(&tm, &tt);
    return local_time_of(tm);
}

std::int64_t WindowsClock::make_time(const LocalTime& lt) {
    std::tm tm = tm_of(lt);
    return static_cast<std::int64_t>(_mktime64(&tm));
}

void WindowsClock::delay_ms(int ms) {
    // Sleep takes an unsigned count, so a negative value would turn into a very long wait.
    if (ms > 0) ::Sleep(static_cast<DWORD>(ms));
}

std::int64_t monotonic_ms() { return static_cast<std::int64_t>(::GetTickCount64()); }

}  // namespace vane
