// Shows one text file to the caller the way a bulletin is shown, on the
// real console: the session of the chain file, then type_text_file.
//
//   vane-bench-display [--leave-out-repeats | --news] CHAIN.TXT FILE
// (--leave-out-repeats: as VANE.CFG line 13 on; --news: FILE shown as the
// system news, every section)
#include <string>

#include "door/door_session.h"
#include "bulletins/system_news.h"
#include "door/output.h"
#include "door/text_display.h"
#include "platform/platform.h"
#include "platform/posix_clock.h"
#include "platform/posix_console.h"

int main(int argc, char** argv) {
    bool leave_out = argc == 4 && std::string(argv[1]) == "--leave-out-repeats";
    bool news = argc == 4 && std::string(argv[1]) == "--news";
    if (leave_out || news) {
        --argc;
        ++argv;
    }
    if (argc != 3) return 2;
    static vane::PosixConsole console;
    static vane::PosixClock clock;
    console.start();
    vane::platform.console = &console;
    vane::platform.clock = &clock;
    if (vane::start_session(2, argv) != 0) return 1;
    vane::leave_out_repeated_colours(leave_out);
    if (news)
        vane::show_system_news(1, argv[2]);
    else
        vane::type_text_file(argv[2]);
    console.flush();
    return 0;
}
