/*
 * Reads the host's daily log one fixed-size record at a time, either to count its records or to
 * print the table of days. Both functions take the path from the same helper and let `shown()`
 * decide which records count as days. Both loops stop at the first read that returns less than a
 * whole record, so the end of the file and a cut-off record are handled alike.
 */
#include "stats/past_30_days.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bbsdata/bbs_files.h"
#include "bbsdata/daily_log_record.h"
#include "door/door_session.h"
#include "door/formatting.h"
#include "door/output.h"
#include "door/sysop_log.h"
#include "platform/dos_files.h"
#include "stats/todays_statistics.h"

namespace vane {

namespace {

void heading() {
    const ColorCode title(79);
    new_line();
    door_println(" %s-[ Past 30 Days Activity for %s ]-", title.text, bbs_config.system_name().text);
    new_line();
    door_println("%s  Date      Total  System Activity  Message/Mail Statistics  Files", title.text);
    door_println("%s            Calls  (HH:MM) %%Active   Posts   EMail   Fback   U/L'd", title.text);
    door_println("%s  ~~~~      ~~~~~  ~~~~~~~ ~~~~~~~   ~~~~~   ~~~~~   ~~~~~   ~~~~~", ColorCode(4).text);
}

}  // namespace

std::string daily_log_path() { return dos_join(door_session.data_directory, "ZLOG.DAT"); }

// The counts are zeroed only after the log has opened, so on a false return `summary` still holds
// whatever the caller passed in.
bool summarize_daily_log(DailyLogSummary& summary) {
    ReadFile f(daily_log_path().c_str());
    if (!f.is_open()) return false;
    summary = {};
    DailyLogRecord day;
    while (f.read(day.bytes, DailyLogRecord::kSize) == DailyLogRecord::kSize) {
        ++summary.records;
        if (day.shown()) ++summary.shown;
    }
    return true;
}

void show_past_30_days() {
    sysop_log("   \x03"
              "1VANE\x03"
              "2: \x03"
              "5viewed Past 30 Days Statistics");
    std::string path = daily_log_path();
    ReadFile f(path.c_str());
    if (!f.is_open()) {
        door_println("%s not found.", path.c_str());
        return;
    }
    DailyLogRecord day;
    int rows = 0;
    bool first = true;
    // `rows` grows only when a day is printed, so records passed over do not use up the limit.
    while (rows < kPastDaysShown && f.read(day.bytes, DailyLogRecord::kSize) == DailyLogRecord::kSize) {
        // The heading comes before the test of `shown()`: a log whose records are all passed over
        // still gets its heading, while an empty one prints nothing.
        if (first) {
            heading();
            first = false;
        }
        if (!day.shown()) continue;
        FieldText<9> date = day.day_date();
        char clock[12];
        door_println("%s%s %8u %7s %7.2f%% %7u %7u %7u %7u", ColorCode(14).text, date.text,
                     static_cast<unsigned>(day.day_calls()), clock_text(clock, day.day_active_minutes(), false),
                     day_percent_active(day.day_active_minutes()), static_cast<unsigned>(day.day_posts()),
                     static_cast<unsigned>(day.day_email()), static_cast<unsigned>(day.day_feedback()),
                     static_cast<unsigned>(day.day_uploads()));
        ++rows;
    }
}

}  // namespace vane
