/*
 * Loads the last-visit record ahead of the news and the bulletin scan, and stamps it with the
 * current time only after both, so this visit's own time cannot hide anything new.
 */
#include "bulletins/startup_report.h"

#include "bulletins/bulletin_file.h"
#include "bulletins/bulletin_reader.h"
#include "bulletins/last_visit.h"
#include "bulletins/system_news.h"
#include "door/key_input.h"
#include "door/output.h"

namespace vane {

void startup_report(const char* news_file) {
    pause_prompt();
    load_last_visit();
    show_system_news(0, news_file);
    load_bulletins();
    scan_bulletins();
    if (any_new_bulletin)
        read_bulletins();
    else
        door_println("%sNo new, or updated bulletins since last visit.", ColorCode(13).text);
    save_last_visit();
}

}  // namespace vane
