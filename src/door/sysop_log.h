// Entries in the host's sysop log.
#pragma once

namespace vane {

// Appends CR LF and `entry` to the host's sysop log with one write, so the
// entries of several nodes sharing the log never interleave. Silent for
// the sysop at the local console; an unopenable log loses the entry.
void sysop_log(const char* entry);

}  // namespace vane
