/*
 * Works out how many seconds a session has left from the local clock, and ends it when they run
 * out. time_left() is recalculated at every use and may itself change door_session.logon_time, so
 * it is not a pure query. time_prompt() runs the expiry check first, then prints the tag through
 * time_text().
 */
#include "door/time_limit.h"

#include <cstdio>

#include "door/door_session.h"
#include "door/output.h"
#include "platform/platform.h"

namespace vane {

double time_left() {
    LocalTime lt = local_now();
    std::int32_t now = lt.hour * 3600 + lt.minute * 60 + lt.second;
    // Logon at 23:50 (85800) and now 00:05 (300): logon_time becomes -600, giving 900 seconds
    // elapsed. A clock up to a minute behind logon_time does not count as midnight.
    if (now + 60 < door_session.logon_time) door_session.logon_time -= 86400;
    return door_session.seconds_left + door_session.time_on - static_cast<double>(now - door_session.logon_time);
}

ShortText time_text(double seconds) {
    if (seconds < 0) seconds += 86400;
    // An allowance far beyond any clock (a chain file may say 1e30) is
    // shown as the largest count the text can hold, not converted blindly.
    constexpr double kLargest = 9.0e18;
    // The negated test also catches NaN, which becomes 0.
    if (!(seconds > -kLargest)) seconds = seconds != seconds ? 0 : -kLargest;
    if (seconds > kLargest) seconds = kLargest;
    long long s = static_cast<long long>(seconds);
    long long hours = s / 3600;
    s -= hours * 3600;
    long long minutes = s / 60;
    s -= minutes * 60;
    ShortText out;
    (void)std::snprintf(out.text, sizeof out.text, "%.2lld:%.2lld:%.2lld", hours, minutes, s);
    return out;
}

void check_time_limit() {
    if (door_session.in_chat) return;
    if (time_left() < 0) {
        new_line();
        door_println("Time Expired.");
        end_session();
    }
}

void time_prompt() {
    if (door_session.session_ended) return;
    check_time_limit();
    if (time_left() < 120) door_println("%sTime is running short...", ColorCode(137).text);
    door_printf("%s[%s%s%s] ", ColorCode(11).text, ColorCode(10).text, time_text(time_left()).text,
                ColorCode(11).text);
    if (time_left() < 0) end_session();
}

}  // namespace vane
