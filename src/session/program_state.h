// One place that puts every global record of the program back to its
// start state. Only tests call it.
#pragma once

namespace vane {

void reset_program_state();

}  // namespace vane
