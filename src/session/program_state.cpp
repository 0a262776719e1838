/*
 * Calls the resets of the door, the BBS data, the bulletins, the title, the options and what the
 * file layer keeps, in turn.
 */
#include "session/program_state.h"

#include "bbsdata/bbsdata_state.h"
#include "bulletins/bulletins_state.h"
#include "door/door_state.h"
#include "platform/dos_files.h"
#include "session/options.h"
#include "session/program.h"

namespace vane {

void reset_program_state() {
    reset_door_state();
    reset_bbsdata_state();
    reset_bulletins_state();
    reset_program_title();
    reset_program_options();
    forget_directory_names();
    forget_kept_append();
}

}  // namespace vane
