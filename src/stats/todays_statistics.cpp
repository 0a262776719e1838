/*
 * Prints the screen of the board's figures for the day, drawn from three sources: the host's
 * status record, its configuration and the tally of the user list. The tally must come first,
 * because the male count and the average age are read from `user_tally` further down. The
 * percentage and the clock texts are worked out from plain minute counts as each line is printed.
 */
#include "stats/todays_statistics.h"

#include "bbsdata/bbs_files.h"
#include "door/formatting.h"
#include "door/output.h"
#include "door/sysop_log.h"

namespace vane {

// A day has 1440 minutes, and the result is 100 less the idle share: 360 active minutes leave 1080
// idle, which is 75 percent, so 25.0 is returned. Nothing is clamped, so a count above 1440 gives
// more than 100.
double day_percent_active(unsigned active_minutes) {
    return 100.0 - 100.0 * (1440.0 - static_cast<double>(active_minutes)) / 1440.0;
}

namespace {

// A time window line, "<label> <start> and <end>", both times with am/pm.
void window_line(const char* label, std::uint16_t start, std::uint16_t end) {
    // Each time needs a buffer of its own, since both texts are made as arguments of the one print
    // call and must exist together.
    char start_text[12];
    char end_text[12];
    door_println("%s%s:%s %s %sand%s %s", ColorCode(10).text, label, ColorCode(15).text,
                 clock_text(start_text, start, true), ColorCode(11).text, ColorCode(15).text,
                 clock_text(end_text, end, true));
}

}  // namespace

Ending show_todays_statistics(const RankingSwitches& switches) {
    // An ending from the tally is passed straight up, before the visit is noted in the sysop log
    // or the heading is printed.
    if (Ending e = tally_user_list_once(switches)) return e;
    sysop_log("   \x03"
              "1VANE\x03"
              "2: \x03"
              "5viewed Today's Statistics");

    const BbsStatus& s = bbs_status;
    const BbsConfig& c = bbs_config;
    const ColorCode label(10);
    const ColorCode value(11);
    new_line();
    door_println("  %s-[ %s Statistics for %s ]-", ColorCode(79).text, c.system_name().text, s.status_date().text);
    new_line();

    // The version is held in hundredths: 430 prints as 4.30.
    door_println("%sWWIV version    :%s %0.2f", label.text, value.text, s.host_version() / 100.0);
    if (c.registration_number() != 0)
        door_println("%sWWIV Reg. Number:%s %lu", label.text, value.text,
                     static_cast<unsigned long>(c.registration_number()));
    else
        door_println("%sWWIV Reg. Number:%s NONE", label.text, ColorCode(129).text);
    // Used again for the external event below; each text is printed before the next one overwrites
    // it.
    char clock[12];
    door_println("%sActive Today    :%s %s %s(%0.2f%%)", label.text, value.text,
                 clock_text(clock, s.active_minutes_today(), false), ColorCode(15).text,
                 day_percent_active(s.active_minutes_today()));
    door_println("%sMessages Today  :%s %u", label.text, value.text, static_cast<unsigned>(s.posts_today()));
    door_println("%sE-Mail Today    :%s %u", label.text, value.text, static_cast<unsigned>(s.email_today()));
    door_println("%sFeedback Today  :%s %u", label.text, value.text, static_cast<unsigned>(s.feedback_today()));
    door_println("%sUploads Today   :%s %u", label.text, value.text, static_cast<unsigned>(s.uploads_today()));
    door_println("%sCalls Today     :%s %u", label.text, value.text, static_cast<unsigned>(s.calls_today()));
    door_println("%sLast Date Active:%s %s", label.text, value.text, s.last_active_date().text);
    door_println("%sGFiles Updated  :%s %s", label.text, value.text, s.gfiles_date().text);
    char count[16];
    // The current caller is not yet in the host's count.
    door_println("%sCalls to Date   :%s %s", label.text, value.text,
                 format_count(static_cast<std::uint32_t>(s.calls_to_date() + 1), count));

    // Women are not tallied but derived, as the status record's total less the tally's men: 120
    // users with 80 men print 40.
    std::uint16_t total = s.total_users();
    std::uint16_t male = user_tally.male_count;
    door_println("%sMale Users      :%s %u", label.text, value.text, static_cast<unsigned>(male));
    door_println("%sFemale Users    :%s %u", label.text, value.text,
                 static_cast<unsigned>(static_cast<std::uint16_t>(total - male)));
    // No users: an average of 0 rather than a division by zero.
    long average = total == 0 ? 0L : static_cast<long>(user_tally.age_sum / total);
    // The fraction is dropped, not rounded: ages summing to 1000 over 30 users print as 33.
    door_println("%sAverage User Age:%s %ld", label.text, value.text, average);
    door_println("%sTotal Users     :%s %u", label.text, value.text, static_cast<unsigned>(total));
    door_println("%sMax. User Slots :%s %u", label.text, value.text, static_cast<unsigned>(c.max_users()));

    // An event time of 0 counts as none set, and the line is left out.
    if (c.event_time() != 0)
        door_println("%sExternal Event  :%s %s", label.text, ColorCode(15).text,
                     clock_text(clock, c.event_time(), true));
    // The end time decides whether a window is listed, so one that starts at 0 and ends at 360
    // still appears.
    if (c.net_only_end() != 0) window_line("Net Only Between", c.net_only_start(), c.net_only_end());
    if (c.chat_end() != 0) window_line("Chat Between    ", c.chat_start(), c.chat_end());
    new_line();
    return kGoOn;
}

}  // namespace vane
