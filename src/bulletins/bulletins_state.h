// Puts every global record of the bulletins and news back to its start
// state.
#pragma once

namespace vane {

void reset_bulletins_state();

}  // namespace vane
