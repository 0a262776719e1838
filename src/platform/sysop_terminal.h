// The sysop's side of the sysop channel: this terminal attached to a VANE
// session.
#pragma once

namespace vane {

// Attaches this terminal to the session on the channel in `directory`,
// waiting for one to start: shows the caller's screen as VANE draws it and
// sends the sysop's keys to VANE, until the session ends, the sysop
// detaches (Ctrl-]) or a signal stops it. The terminal is in raw mode while
// attached and given back on every way out. Returns the exit code: 0, or 1
// when the channel is refused or no session could be reached (the reason
// has been said on standard error).
int attach_sysop_terminal(const char* directory);

}  // namespace vane
