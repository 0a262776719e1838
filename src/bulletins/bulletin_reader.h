// The bulletin reader: the caller's list of readable bulletins with the
// new ('*') and required ('R') marks, and the text of the one chosen.
// A required bulletin that is new for the caller must be opened before
// the reader lets the caller leave.
#pragma once

namespace vane {

void read_bulletins();

}  // namespace vane
