/*
 * Each door module clears its own globals; one that gains such state needs its reset called here
 * too.
 */
#include "door/door_state.h"

#include "door/door_session.h"
#include "door/line_input.h"
#include "door/output.h"
#include "door/serial_port.h"
#include "door/sysop_log.h"

namespace vane {

void reset_door_state() {
    reset_door_session();
    reset_output_state();
    reset_line_input_state();
    reset_serial_port_state();
    reset_sysop_log();
}

}  // namespace vane
