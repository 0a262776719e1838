// Puts every global record of the door kit back to its start state.
#pragma once

namespace vane {

void reset_door_state();

}  // namespace vane
