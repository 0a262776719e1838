/*
 * Clears the last-visit record and the bulletin table with its scan results.
 */
#include "bulletins/bulletins_state.h"

#include "bulletins/bulletin_file.h"
#include "bulletins/last_visit.h"

namespace vane {

void reset_bulletins_state() {
    reset_last_visit();
    reset_bulletin_file();
}

}  // namespace vane
