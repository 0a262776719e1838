/*
 * Fills the global session, user record and last-visit record with one known caller; the session
 * fields it does not set keep their values.
 */
#include "door/text.h"
#include "tests/bulletins/support/caller_fixture.h"

#include "bbsdata/user_record.h"
#include "bulletins/last_visit.h"
#include "door/door_session.h"
#include "platform/platform.h"
#include "tests/support/record_fields.h"

namespace vane::test {

void set_up_bulletin_caller(std::uint8_t security_level, std::uint16_t ar_flags, const char* last_on_date,
                            std::uint32_t last_visit) {
    DoorSession& s = door_session;
    s.ansi = 0;
    s.screen_width = 80;
    s.screen_lines = 24;
    s.seconds_left = 3600;
    // The logon time is in seconds since midnight: 13:45:58 gives 46800 + 2700 + 58 = 49558.
    LocalTime now = local_now();
    s.logon_time = now.hour * 3600 + now.minute * 60 + now.second;
    copy_text(s.sysop_name, "SYSOP SALLY", 80);
    copy_text(s.bbs_name, "Test Board", 80);
    copy_text(s.sysop_log_path, "SYSOP.LOG", 80);
    // Clearing comes first, or the three fields written next would be lost.
    user_record = {};
    user_record.bytes[584] = security_level;
    put_le16(user_record.bytes, 706, ar_flags);
    put_field_text(user_record.bytes, 174, 9, last_on_date);
    last_visit_record.last_visit = last_visit;
}

}  // namespace vane::test
