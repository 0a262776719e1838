// The chain file the host writes for every caller: any bytes give a session
// whose texts fit their fields and whose screen has room to print in, and
// the parts of the door kit that read only the session (the time limit,
// the remaining-time tag, centring, a wrapped line) work on it.
#include <cstring>

#include "door/chain_file.h"
#include "door/door_session.h"
#include "door/output.h"
#include "door/text_display.h"
#include "door/time_limit.h"
#include "support/fuzz_harness.h"

using namespace vane;

namespace {

template <std::size_t N>
void require_text(const char (&field)[N], const char* what) {
    fuzz::require(std::memchr(field, '\0', N) != nullptr, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Run run;
    fuzz::put_file("CHAIN.TXT", std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::require(read_chain_file("CHAIN.TXT") == 0, "a chain file that exists reads");

    const DoorSession& s = door_session;
    require_text(s.handle, "handle");
    require_text(s.real_name, "real_name");
    require_text(s.callsign, "callsign");
    require_text(s.last_on, "last_on");
    require_text(s.gfiles_directory, "gfiles_directory");
    require_text(s.data_directory, "data_directory");
    require_text(s.sysop_log_path, "sysop_log_path");
    require_text(s.connect_rate, "connect_rate");
    require_text(s.bbs_name, "bbs_name");
    require_text(s.sysop_name, "sysop_name");
    require_text(s.line_format, "line_format");
    fuzz::require(s.screen_width >= 2 && s.screen_lines >= 1, "a screen with room to print");

    // The log path comes from the file: keep this run's entries at home.
    std::strcpy(door_session.sysop_log_path, "SYSOP.LOG");
    char banner[128] = "Weathervane v3.00";
    center_text(banner);
    door_println("%s", banner);
    check_time_limit();
    time_prompt();
    int abort_flag = 0;
    print_text_line(door_session.bbs_name, abort_flag);
    print_text_line(door_session.handle, abort_flag);
    return 0;
}
