/*
 * Runs code under test on virtual time: the console queues scripted keys with due times and pushes
 * the shared clock forward where a wait or read would block. Calendar conversion is integer
 * arithmetic both ways. The platform object swaps these fakes into the global `platform` and later
 * restores its saved copy, so nested ones must end in reverse order.
 */
#include "tests/support/fake_platform.h"

namespace vane::test {

namespace {

// Days from 1 January 1970 to a date of the proleptic Gregorian calendar;
// days past the end of the month count on into the next ones.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
    // Counts years from March, so a leap day falls last. 1 January 1970 is day 306 of year 1969:
    // 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Rounds down where / rounds towards zero: second -1 falls in day -1, at 23:59:59.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

// UTC by arithmetic, the same on every system.
LocalTime FakeClock::local(std::int64_t t) {
    std::int64_t days = floor_div(t, 86400);
    std::int64_t secs = t - days * 86400;
    std::int64_t z = days + 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing. On an era's last day 146096 - 100 + 4 - 1 = 145999
    // gives year 399; without the last term it would be 400.
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    LocalTime lt;
    lt.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    lt.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    lt.year = static_cast<int>(yoe + era * 400 + (lt.month <= 2));
    lt.hour = static_cast<int>(secs / 3600);
    lt.minute = static_cast<int>(secs / 60 % 60);
    lt.second = static_cast<int>(secs % 60);
    lt.weekday = static_cast<int>(((days + 4) % 7 + 7) % 7);  // 1 January 1970 was a Thursday
    return lt;
}

std::int64_t FakeClock::make_time(const LocalTime& lt) {
    // Months outside 1 to 12 carry into the year: month 13 of 1994 is January 1995, month 0
    // December 1993.
    std::int64_t months = static_cast<std::int64_t>(lt.year) * 12 + (lt.month - 1);
    std::int64_t year = floor_div(months, 12);
    int month = static_cast<int>(months - year * 12) + 1;
    return days_from_civil(year, month, lt.day) * 86400 + static_cast<std::int64_t>(lt.hour) * 3600 +
           static_cast<std::int64_t>(lt.minute) * 60 + lt.second;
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

// Polling can change state: once the keys run out, a requested hang-up takes effect here.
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
    // Jumps to the timeout or the first key's due time, whichever is earlier: a 1000 ms wait with
    // a key due in 300 takes 300 and returns true.
    std::int64_t until = clock_.now_ms() + (ms < 0 ? 0 : ms);
    if (!keys_.empty() && keys_.front().due_ms < until) until = keys_.front().due_ms;
    if (until > clock_.now_ms()) clock_.advance_ms(until - clock_.now_ms());
    return key_waiting();
}

void FakeConsole::type(const std::string& keys) { type_at(0, keys); }

void FakeConsole::type_at(std::int64_t delay_ms, const std::string& keys) {
    std::int64_t base = clock_.now_ms();
    // A delay counts from the last scripted key if that is still ahead: 500 then 200 fall due at
    // 500 and 700. This keeps the queue in time order, as only its front is checked.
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

// The body runs before the members are destroyed, so the global lets go of the fakes while they
// still exist.
FakePlatform::~FakePlatform() { platform = saved_; }

FakeConsole& FakePlatform::fresh_console() {
    // The new one is installed before the old one goes.
    auto next = std::make_unique<FakeConsole>(clock);
    platform.console = next.get();
    fresh_ = std::move(next);
    return *fresh_;
}

}  // namespace vane::test
