#include "tests/support/fake_platform.h"

#include <ctime>

namespace vane::test {

LocalTime FakeClock::local(std::int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    struct tm tm {};
    gmtime_r(&tt, &tm);
    LocalTime lt;
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    lt.weekday = tm.tm_wday;
    return lt;
}

std::int64_t FakeClock::make_time(const LocalTime& lt) {
    struct tm tm {};
    tm.tm_year = lt.year - 1900;
    tm.tm_mon = lt.month - 1;
    tm.tm_mday = lt.day;
    tm.tm_hour = lt.hour;
    tm.tm_min = lt.minute;
    tm.tm_sec = lt.second;
    return static_cast<std::int64_t>(timegm(&tm));
}

void FakeClock::set_local(int year, int month, int day, int hour, int minute, int second) {
    LocalTime lt;
    lt.year = year;
    lt.month = month;
    lt.day = day;
    lt.hour = hour;
    lt.minute = minute;
    lt.second = second;
    set(make_time(lt));
}

bool FakeConsole::key_waiting() {
    if (lost) return false;
    if (keys_.empty()) {
        if (hang_up_after_keys_) lost = true;
        return false;
    }
    return keys_.front().due_ms <= clock_.now_ms();
}

int FakeConsole::read_byte() {
    if (lost) return -1;
    if (keys_.empty()) {
        if (hang_up_after_keys_) {
            lost = true;
            return -1;
        }
        // Nothing scripted: a blocking read would wait for ever. Report the
        // caller as gone so that a test cannot hang.
        lost = true;
        return -1;
    }
    if (keys_.front().due_ms > clock_.now_ms()) clock_.advance_ms(keys_.front().due_ms - clock_.now_ms());
    unsigned char c = keys_.front().byte;
    keys_.pop_front();
    return c;
}

bool FakeConsole::wait_for_key(int ms) {
    if (key_waiting()) return true;
    if (lost) return false;
    std::int64_t until = clock_.now_ms() + (ms < 0 ? 0 : ms);
    if (!keys_.empty() && keys_.front().due_ms < until) until = keys_.front().due_ms;
    if (until > clock_.now_ms()) clock_.advance_ms(until - clock_.now_ms());
    return key_waiting();
}

void FakeConsole::type(const std::string& keys) { type_at(0, keys); }

void FakeConsole::type_at(std::int64_t delay_ms, const std::string& keys) {
    std::int64_t base = clock_.now_ms();
    if (last_due_ms_ > base) base = last_due_ms_;
    std::int64_t due = base + delay_ms;
    for (char c : keys) keys_.push_back({due, static_cast<unsigned char>(c)});
    last_due_ms_ = due;
}

void FakeConsole::press_extended(std::uint8_t scan, std::int64_t delay_ms) {
    std::string bytes;
    bytes += '\0';
    bytes += static_cast<char>(scan);
    type_at(delay_ms, bytes);
}

std::string FakeConsole::take_output() {
    std::string out;
    out.swap(output);
    return out;
}

FakePlatform::FakePlatform() : saved_(platform) {
    platform.console = &console;
    platform.clock = &clock;
    platform.port = nullptr;
}

FakePlatform::~FakePlatform() { platform = saved_; }

}  // namespace vane::test
