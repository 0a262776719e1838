// The network statistics screen: this system's node in each message
// network, the nodes with mail waiting for them, and the dead-mail files.
#pragma once

#include <cstddef>

#include "bbsdata/network_lists.h"

namespace vane {

// The whole screen (main-menu choice N). Selects each network in turn, so
// afterwards the current network is the last one of the list. A memory
// shortage while a network's lists are loaded ends the program.
Ending show_network_statistics();

// The table of nodes with mail pending and the DEAD.NET lines, for every
// network whose node number is not 0.
Ending show_network_table();

// Whether entry `index` of the current network's CALLOUT list may be called
// at the present local day and time. False for an index outside the list.
bool callable_now(std::size_t index);

// The rule of callable_now for a given day of the week (0 = Sunday) and
// local time: flags 8 and 16 never call; flag 2 keeps off the weekday
// hours 7 to 23 and Sunday's 16 to 23, flag 4 the weekday hours 7 to 18;
// a window from S to E allows calls from 12 minutes past hour S up to half
// past the last hour before E, across midnight when E < S.
bool callable_at(const CalloutEntry& entry, int weekday, int hour, int minute);

}  // namespace vane
