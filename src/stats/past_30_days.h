// The screen of the board's last 30 days from the host's daily log,
// ZLOG.DAT (menu item P).
#pragma once

#include <string>

namespace vane {

// Days the screen lists at most.
constexpr int kPastDaysShown = 30;

// ZLOG.DAT in the chain file's data directory.
std::string daily_log_path();

// The whole records of ZLOG.DAT, and those of them with a date the screen
// shows.
struct DailyLogSummary {
    long records = 0;
    long shown = 0;
};
// False when ZLOG.DAT does not open.
bool summarize_daily_log(DailyLogSummary& summary);

// Notes the visit in the sysop log, then lists up to 30 shown days of
// ZLOG.DAT (data directory of the session) in file order, with the heading
// once the first record has been read. A missing ZLOG.DAT shows "%s not
// found." and returns as an empty one does: the host writes the file only
// at its first day's end, so a young board has none. A partial last record
// ends the list. Returns without a pause.
void show_past_30_days();

}  // namespace vane
