// The screen of the board's last 30 days from the host's daily log,
// ZLOG.DAT (menu item P).
#pragma once

namespace vane {

// Notes the visit in the sysop log, then lists up to 30 shown days of
// ZLOG.DAT (data directory of the session) in file order, with the heading
// once the first record has been read. A missing ZLOG.DAT shows "%s not
// found." and returns as an empty one does: the host writes the file only
// at its first day's end, so a young board has none. A partial last record
// ends the list. Returns without a pause.
void show_past_30_days();

}  // namespace vane
