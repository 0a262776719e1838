/*
 * Lets a caller pick bulletins from a numbered list and holds the caller there while required ones
 * are unopened. read_bulletins loads the table if needed, scans it once for the current caller,
 * then repeats list, question and text. The scan's results in bulletin_view are shared state:
 * opening a bulletin updates its marks there, and the next list shows them. A second scan inside
 * the loop would wipe those marks and demand the same bulletins again.
 */
#include "bulletins/bulletin_reader.h"

#include <cstdlib>
#include <cstring>

#include "bulletins/bulletin_file.h"
#include "door/door_session.h"
#include "door/formatting.h"
#include "door/line_input.h"
#include "door/output.h"
#include "door/sysop_log.h"
#include "door/text.h"
#include "door/text_display.h"
#include "door/time_limit.h"

namespace vane {

namespace {

// Shows the list; returns all_read: no position owed a required reading.
bool show_bulletin_list(int count) {
    Palette c;
    BulletinCaller caller = current_bulletin_caller();
    BulletinView& v = bulletin_view;
    bool all_read = true;
    door_println("%s'%s*%s'%s Denotes new/updated bulletin.  %s'%sR%s'%s Denotes a required reading bulletin.",
                 c.green.text, c.white.text, c.green.text, c.bright_cyan.text, c.green.text, c.white.text,
                 c.green.text, c.bright_cyan.text);
    for (int p = 0; p < count; ++p) {
        // Valid for positions below the list length only, since the next one holds the end mark
        // 99, which is no table index.
        const BulletinEntry& e = bulletin_table[v.list_slot[p]];
        // Newness is worked out from the stamp again, so the star is taken away by seen and not by
        // any change to the entry.
        char new_mark = bulletin_is_new(e, caller) && v.seen[p] == 0 ? '*' : ' ';
        char required_mark = ' ';
        if (v.required_pending[p] == 1) {
            required_mark = 'R';
            all_read = false;
        }
        // Up to 20 entries get a line each. Longer lists go two to a line with titles cut to 20
        // characters: even positions leave the line open and odd ones end it. With 21 entries the
        // last line stays open until read_bulletins starts a new one.
        if (count <= 20)
            door_println("%s[%s%2d%s]%s %-45s %s%-9s %s%c %c", c.green.text, c.white.text, p + 1, c.green.text,
                         c.bright_green.text, e.title, c.red.text, e.date, c.white.text, new_mark, required_mark);
        else if (p % 2 == 0)
            door_printf("%s[%s%2d%s]%s %-20.20s %s%-9s %s%c %c", c.green.text, c.white.text, p + 1, c.green.text,
                        c.bright_green.text, e.title, c.red.text, e.date, c.white.text, new_mark, required_mark);
        else
            door_println(" %s[%s%2d%s]%s %-20.20s %s%-9s %s%c %c", c.green.text, c.white.text, p + 1, c.green.text,
                         c.bright_green.text, e.title, c.red.text, e.date, c.white.text, new_mark, required_mark);
    }
    return all_read;
}

void show_owed_bulletins(int count) {
    Palette c;
    new_line();
    door_println("%s%s requires you read to the following bulletin(s):", c.bright_magenta.text,
                 proper_case(door_session.sysop_name));
    // Keeps the comma off the first number: owed positions 1 and 4 print as "2, 5".
    bool first = true;
    for (int p = 0; p < count; ++p) {
        if (bulletin_view.required_pending[p] != 1) continue;
        if (first)
            door_printf("%s%d", c.white.text, p + 1);
        else
            door_printf("%s, %s%d", c.green.text, c.white.text, p + 1);
        first = false;
    }
    new_line();
    new_line();
}

}  // namespace

void read_bulletins() {
    if (door_session.session_ended) return;
    if (!bulletins_loaded && load_bulletins() == 1) return;
    // Nothing is said or logged when the table has no entries; the next test handles a table with
    // entries that are all closed to this caller.
    if (scan_bulletins() == 0) return;
    if (bulletin_view.list_slot[0] == kEndOfList) {
        sysop_log("   \x03"
                  "1VANE\x03"
                  "2: user SL too low to view any bulletins");
        return;
    }
    int count = bulletin_list_length();
    sysop_log("   \x03"
              "1VANE\x03"
              "2: \x03"
              "5viewed Bulletins");
    Palette c;
    for (;;) {
        // all_read describes the list as shown, before this round's answer. Opening the last
        // required bulletin therefore brings the list up once more, and a 'Q' counts from then on.
        bool all_read = show_bulletin_list(count);
        new_line();
        time_prompt();
        door_printf("%sView which bulletin %s(Q=Quit)%s? ", c.bright_cyan.text, c.white.text, c.bright_cyan.text);
        char answer[3];
        line_input(answer, 2, true, true);
        // An answer that yields 0 opens nothing; while required bulletins are owed it brings up
        // the reminder of their numbers.
        long n = std::labs(parse_integer(answer));
        if (n >= 1 && n <= count) {
            int p = static_cast<int>(n) - 1;
            const BulletinEntry& e = bulletin_table[bulletin_view.list_slot[p]];
            clear_screen();
            bulletin_view.seen[p] = 1;
            if (bulletin_view.required_pending[p] == 1) {
                show_text_file(e.path);
                bulletin_view.required_pending[p] = 0;
            } else {
                type_text_file(e.path);
            }
        } else if (n == 0 && !all_read) {
            show_owed_bulletins(count);
        }
        // Must come before the check for owed bulletins, or a session that ended with some unread
        // would loop without end.
        if (door_session.session_ended) break;
        if (!all_read) continue;
        if (std::strchr(answer, 'Q') != nullptr) break;
    }
    new_line();
}

}  // namespace vane
