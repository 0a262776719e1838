#include "session/program_state.h"

#include "door/door_state.h"
#include "session/program.h"

namespace vane {

void reset_program_state() {
    reset_door_state();
    reset_program_title();
}

}  // namespace vane
