// The caller's remaining time.
#pragma once

#include "door/text.h"

namespace vane {

// Seconds that remain; negative once the time is out. Every call also
// keeps the session's logon_time on the same day as the clock: once the
// clock has passed midnight since the logon, logon_time moves back a day
// (once), so the time on line stays right across midnight.
double time_left();
// "%02ld:%02ld:%02ld" of the seconds (negative values wrap past 24 hours).
ShortText time_text(double seconds);
// Ends the session with "Time Expired." when the time is out (never in chat).
void check_time_limit();
// The remaining-time tag before a prompt, with a warning under two minutes.
void time_prompt();

}  // namespace vane
