// The screen of the board's figures for today (menu item S).
#pragma once

#include "bbsdata/user_tally.h"

namespace vane {

// The share of a day of 1,440 minutes in use, in percent; above 100 for
// more than 1,440 minutes, as stored.
double day_percent_active(unsigned active_minutes);

// Tallies the user list first when this run has not done so yet (with
// `switches`), notes the visit in the sysop log and writes the figures of
// STATUS.DAT, CONFIG.DAT and the tally. Returns without a pause, or the
// ending of a tally that could not read USER.LST.
Ending show_todays_statistics(const RankingSwitches& switches);

}  // namespace vane
