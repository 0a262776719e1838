/*
 * Runs a table-driven menu of bulletin and statistics screens: it draws the items whose conditions
 * hold, waits for a key and runs the matching screen. information_screens leads the way from the
 * opening question through run_main_menu to closing_screen. The conditions read the shared program
 * options, door session and current network, so these must be filled in before the menu is drawn.
 * An Ending that tests true travels from a screen through the menu to the caller of
 * information_screens, while kGoOn keeps things running.
 */
#include "session/main_menu.h"

#include <cstring>
#include <iterator>
#include <string>

#include "bbsdata/bbs_files.h"
#include "bulletins/bulletin_file.h"
#include "bulletins/bulletin_maintenance.h"
#include "bulletins/bulletin_reader.h"
#include "bulletins/system_news.h"
#include "door/door_session.h"
#include "door/key_input.h"
#include "door/output.h"
#include "door/time_limit.h"
#include "session/options.h"
#include "session/program.h"
#include "stats/network_stats.h"
#include "stats/past_30_days.h"
#include "stats/todays_statistics.h"
#include "stats/top_ten.h"
#include "stats/your_statistics.h"

namespace vane {

namespace {

// Conditions of the items. An item joins the table when its screen exists.

bool offer_bulletin_maintenance() { return door_session.is_sysop != 0 && program_options.bulletins_enabled != 0; }

// The scan runs only with the switch on; it offers R while any slot is used.
bool offer_news_and_bulletins() { return program_options.bulletins_enabled != 0 && scan_bulletins() == 1; }

Ending read_news_and_bulletins() {
    show_system_news(1, program_options.news_file);
    read_bulletins();
    return kGoOn;
}

// Who the user tables rank, from VANE.CFG.
RankingSwitches ranking_switches() {
    return {program_options.include_user_one != 0, program_options.include_sl255 != 0};
}

// The test looks at the current network, which after the network screen
// is the last network of the list.
bool offer_network_statistics() { return current_network.network_node != 0 && program_options.menu_network != 0; }

bool offer_past_30_days() { return program_options.menu_past30 != 0; }
bool offer_todays_statistics() { return program_options.menu_today != 0; }
bool offer_top_ten() { return program_options.menu_top_ten != 0; }
bool offer_your_statistics() { return program_options.menu_yours != 0; }
// These two pass on the ending their screen returns, so they can end the menu, unlike the wrappers
// that always return kGoOn.
Ending todays_statistics() { return show_todays_statistics(ranking_switches()); }
Ending top_ten() { return show_top_ten(ranking_switches()); }

// The screens that never end the program, as menu items.
Ending bulletin_maintenance_item() {
    bulletin_maintenance();
    return kGoOn;
}
Ending past_30_days() {
    show_past_30_days();
    return kGoOn;
}
Ending your_statistics() {
    show_your_statistics();
    return kGoOn;
}

}  // namespace

// The key stands inside the brackets, so the text after the last "%s" lacks its first letter:
// "[%sB%s]%sulletin" shows as "[B]ulletin". Keys must differ from each other and from Q and "?",
// since run_main_menu runs the first match and handles those two itself.
const MenuItem menu_items[] = {
    {'B', "%s[%sB%s]%sulletin Maintenance", offer_bulletin_maintenance, bulletin_maintenance_item},
    {'N', "%s[%sN%s]%setwork Statistics", offer_network_statistics, show_network_statistics},
    {'P', "%s[%sP%s]%sast 30 Day's Statistics", offer_past_30_days, past_30_days},
    {'R', "%s[%sR%s]%sead System News/Bulletins", offer_news_and_bulletins, read_news_and_bulletins},
    {'S', "%s[%sS%s]%statistics for Today", offer_todays_statistics, todays_statistics},
    {'T', "%s[%sT%s]%sop Ten Users Statistics", offer_top_ten, top_ten},
    {'Y', "%s[%sY%s]%sour Statistics", offer_your_statistics, your_statistics},
};
const std::size_t menu_item_count = std::size(menu_items);

// Repeats the tests of the offer functions above, so a condition changed there has to be changed
// here too. Where several conditions fail, the first one tested gives the reason. A key outside
// the table also gets an empty string, the same answer as an offered item.
std::string why_not_offered(char key) {
    const ProgramOptions& o = program_options;
    const char* off = nullptr;
    switch (key) {
        case 'B':
            if (door_session.is_sysop == 0) return "the caller is not the sysop (line 12 of the chain file is 0)";
            if (o.bulletins_enabled == 0) return "bulletins and news are off (line 4 of VANE.CFG)";
            return "";
        case 'N':
            if (o.menu_network == 0) return "switched off (line 8 of VANE.CFG)";
            // Past this point the node number is 0; an empty network list explains that better
            // than naming a current network would.
            if (current_network.network_node != 0) return "";
            if (network_list.count == 0) return "the board runs no networks (STATUS.DAT's network version is 0)";
            return std::string("this system's node number in ") + current_network.network_name + " is 0";
        case 'P': off = o.menu_past30 == 0 ? "switched off (line 6 of VANE.CFG)" : nullptr; break;
        case 'R':
            if (o.bulletins_enabled == 0) return "bulletins and news are off (line 4 of VANE.CFG)";
            // Reached only with bulletins switched on, as in the item's own condition, so the scan
            // does not run when they are off.
            if (scan_bulletins() != 1) return "no slot of VANEBULL.DAT is in use";
            return "";
        case 'S': off = o.menu_today == 0 ? "switched off (line 5 of VANE.CFG)" : nullptr; break;
        case 'T': off = o.menu_top_ten == 0 ? "switched off (line 7 of VANE.CFG)" : nullptr; break;
        case 'Y': off = o.menu_yours == 0 ? "switched off (line 9 of VANE.CFG)" : nullptr; break;
        default: break;
    }
    return off != nullptr ? off : "";
}

void print_menu_item(const MenuItem& item) {
    // The line format is filled here rather than handed to printf, so no
    // table text is ever used as a format.
    const ColorCode colours[4] = {ColorCode(2), ColorCode(11), ColorCode(2), ColorCode(10)};
    std::string line;
    int next = 0;
    for (const char* p = item.line_format; *p != '\0'; ++p) {
        // Looking at p[1] is within the string because p[0] is not the terminator. A fifth "%s"
        // would be copied as it stands, since there are only four colours.
        if (p[0] == '%' && p[1] == 's' && next < 4) {
            line += colours[next++].text;
            ++p;
        } else {
            line += *p;
        }
    }
    door_println("%s", line.c_str());
}

// `letters` is the list shown in the prompt and `keys` the set given to hot_key. Both are rebuilt
// only when the menu is drawn, so they keep matching what the user last saw, even if a screen has
// changed a condition since.
Ending run_main_menu(const MenuItem* items, std::size_t count) {
    clear_screen();
    // Starting with "?" makes the first pass draw the menu.
    char choice = '?';
    std::string letters;
    std::string keys;
    for (;;) {
        if (choice == '?') {
            letters.clear();
            keys.clear();
            new_line();
            for (std::size_t i = 0; i < count; ++i) {
                if (!items[i].offered()) continue;
                print_menu_item(items[i]);
                letters += items[i].key;
                letters += ',';
                keys += items[i].key;
            }
            // With P and T offered, the prompt shows "P,T,Q" and hot_key gets "PTQ?". Q and "?"
            // are added last, so they work even when no item is offered.
            letters += 'Q';
            keys += "Q?";
        }
        new_line();
        time_prompt();
        door_printf("%sWhich option %s[%s]%s: ", ColorCode(11).text, ColorCode(15).text, letters.c_str(),
                    ColorCode(11).text);
        choice = static_cast<char>(hot_key(keys.c_str()));
        new_line();
        // A session that ended in the wait (a hang-up, the idle limit, the
        // time limit) hands back the first letter offered, which nobody
        // chose: nothing runs, and the sysop log names no screen.
        if (door_session.session_ended) break;
        if (choice != 'Q' && choice != '?' && choice != 0) {
            for (std::size_t i = 0; i < count; ++i) {
                if (items[i].key == choice) {
                    // An ending other than kGoOn leaves at once, without another prompt.
                    if (Ending e = items[i].run()) return e;
                    break;
                }
            }
        }
        // The session can also end inside the screen that just ran, so it is tested again here
        // before the next prompt. Both this exit and Q return kGoOn.
        if (choice == 'Q' || door_session.session_ended) break;
    }
    return kGoOn;
}

void closing_screen(const char* title) {
    // The first pause keeps the last screen readable until the user is ready, as the next call
    // clears it.
    pause_prompt();
    clear_screen();
    new_line();
    door_println("%sThank you for using %s%s%s.", ColorCode(2).text, ColorCode(10).text, title, ColorCode(2).text);
    new_line();
    pause_prompt();
}

Ending information_screens() {
    if (ask_question("Would you care to view any of the extended information screens? ")) {
        // An ending from the menu returns before the closing screen. After a "no", after Q or
        // after a session that ended in the menu, the closing screen is still called.
        if (Ending e = run_main_menu(menu_items, menu_item_count)) return e;
    }
    closing_screen(program_title);
    return kGoOn;
}

}  // namespace vane
