// The caller's remaining time.
#pragma once

namespace vane {

// Seconds that remain; negative once the time is out. Moves logon_time back
// a day, once, when the clock has passed midnight since the logon.
double time_left();
// "%02ld:%02ld:%02ld" of the seconds (negative values wrap past 24 hours),
// in a static buffer that each call overwrites.
const char* time_text(double seconds);
// Ends the session with "Time Expired." when the time is out (never in chat).
void check_time_limit();
// The remaining-time tag before a prompt, with a warning under two minutes.
void time_prompt();

}  // namespace vane
