// Resets the host-data area's globals to their start state (for tests).
#pragma once

namespace vane {

void reset_bbsdata_state();

}  // namespace vane
