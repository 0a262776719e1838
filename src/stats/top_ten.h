// The screen of the eight top-ten tables, in four pairs side by side
// (menu item T).
#pragma once

#include "bbsdata/user_tally.h"

namespace vane {

// Tallies the user list first when this run has not done so yet, notes the
// visit in the sysop log, says who the switches leave out, then shows the
// pairs with a pause after each. The caller may abort after any row; the
// pair then still ends with its pause and no further pair follows. A tally
// that could not read USER.LST hands back its ending before anything else.
Ending show_top_ten(const RankingSwitches& switches);

}  // namespace vane
