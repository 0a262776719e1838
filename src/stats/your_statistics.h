// The screen of the caller's own account, two columns of 21 rows from the
// record loaded at start-up (menu item Y).
#pragma once

#include <cstdint>

namespace vane {

// Whole seconds of a stored time, the fraction dropped. A value outside
// the 32-bit range (or not a number) gives the nearest bound (0 for not a
// number), never an undefined conversion.
std::int32_t whole_seconds(float seconds);

// Clears the screen and writes the rows. Opens no file and writes nothing
// to the sysop log; returns without a pause.
void show_your_statistics();

}  // namespace vane
