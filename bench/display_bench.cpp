// Shows one text file to the caller the way a bulletin is shown, on the
// real console: the session of the chain file, then type_text_file.
//
//   vane-bench-display CHAIN.TXT FILE
#include "door/door_session.h"
#include "door/text_display.h"
#include "platform/platform.h"
#include "platform/posix_clock.h"
#include "platform/posix_console.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    static vane::PosixConsole console;
    static vane::PosixClock clock;
    console.start();
    vane::platform.console = &console;
    vane::platform.clock = &clock;
    if (vane::start_session(2, argv) != 0) return 1;
    vane::type_text_file(argv[2]);
    console.flush();
    return 0;
}
