// The system news: any news file, against any last logon date and last
// visit, with any keys, is shown section by section without running past
// its lines, always ends, and puts no colour-code byte or Ctrl-A on the
// screen.
//
// Input: a control part, the mark of fuzz_harness.h, the news file.
// Control bytes: 0-8 the caller's last logon date (the user record's
// text), 9-12 the last visit (little-endian), 13 bit 0 show_all and bit 1
// ANSI, 14 the screen width, 15 the screen height, then the keys.
#include <cstring>

#include "bbsdata/user_record.h"
#include "bulletins/last_visit.h"
#include "bulletins/system_news.h"
#include "door/door_session.h"
#include "support/fuzz_harness.h"

using namespace vane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string_view> parts = fuzz::sections(data, size);
    if (parts.size() < 2) return 0;
    std::string control(parts[0]);
    control.resize(std::max<std::size_t>(control.size(), 16), '\0');

    fuzz::Run run;
    std::memcpy(user_record.bytes + 174, control.data(), 9);
    last_visit_record.last_visit = static_cast<std::uint32_t>(static_cast<std::uint8_t>(control[9])) |
                                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(control[10])) << 8 |
                                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(control[11])) << 16 |
                                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(control[12])) << 24;
    std::uint8_t flags = static_cast<std::uint8_t>(control[13]);
    door_session.ansi = (flags & 2) != 0;
    door_session.screen_width = static_cast<std::int16_t>(2 + static_cast<std::uint8_t>(control[14]) % 254);
    door_session.screen_lines = static_cast<std::int16_t>(1 + static_cast<std::uint8_t>(control[15]) % 60);
    door_session.seconds_left = 36000;
    std::strcpy(door_session.bbs_name, "Fuzz Board");
    std::strcpy(door_session.sysop_log_path, "SYSOP.LOG");
    fuzz::script_keys(run.fake.console, std::string_view(control).substr(16));

    fuzz::put_file("NEWS.TXT", parts[1]);
    show_system_news((flags & 1) != 0 ? 1 : 0, "NEWS.TXT");
    const std::string& shown = run.fake.console.output;
    fuzz::require(shown.find('\x03') == std::string::npos, "no colour code byte on the screen");
    fuzz::require(shown.find('\x01') == std::string::npos, "no Ctrl-A on the screen");
    return 0;
}
