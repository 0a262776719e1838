/*
 * Reads calendar time and a separate steady count from the system, converting dates through the
 * shared field helpers.
 */
#include "platform/posix_clock.h"

#include <ctime>

#include "platform/local_time_fields.h"

namespace vane {

std::int64_t PosixClock::now() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::int64_t PosixClock::now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::int64_t monotonic_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

LocalTime PosixClock::local(std::int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    return local_time_of(tm);
}

std::int64_t PosixClock::make_time(const LocalTime& lt) {
    std::tm tm = tm_of(lt);
    // mktime normalises only the local copy, and gives -1 for a time it cannot represent.
    return static_cast<std::int64_t>(std::mktime(&tm));
}

void PosixClock::delay_ms(int ms) {
    if (ms <= 0) return;
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    // An interrupted nanosleep leaves the remaining time in ts, so the loop sleeps only the rest;
    // 1500 ms starts as 1 s and 500000000 ns.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

}  // namespace vane
