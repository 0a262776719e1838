/*
 * Delegates the reset to the modules that hold the state.
 */
#include "bbsdata/bbsdata_state.h"

#include "bbsdata/bbs_files.h"
#include "bbsdata/network_lists.h"
#include "bbsdata/user_record.h"
#include "bbsdata/user_tally.h"

namespace vane {

void reset_bbsdata_state() {
    // This also resets the network list, hence no separate call.
    reset_bbs_files();
    reset_user_record();
    reset_user_tally();
    forget_network_read_block();
}

}  // namespace vane
