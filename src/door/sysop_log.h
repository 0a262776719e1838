// Entries in the host's sysop log.
#pragma once

namespace vane {

// Appends CR LF and `entry` to the host's sysop log with one write, so the
// entries of several nodes sharing the log never interleave. Silent for
// the sysop at the local console; an unopenable log loses the entry.
//
// An entry's line end comes before its text, so the last entry written
// leaves its line open until the next write; the empty entry only ends
// the line.
void sysop_log(const char* entry);

// Ends the line of the last entry when this run's entries have left it
// open, so the host's next line does not join it. VANE does this on every
// way out; after the empty entry (or with no entry yet) it writes nothing.
void end_sysop_log_line();

void reset_sysop_log();

}  // namespace vane
