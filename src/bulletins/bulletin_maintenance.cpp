/*
 * Runs the menu with which the sysop changes the shared bulletin_table in place.
 * bulletin_maintenance loads the table if needed and dispatches the keys; delete, insert and
 * modify ask for a slot number counted from 1 and turn it into an index. Adding, inserting and
 * modifying lead to edit_bulletin, which shows the fields listed in kBulletinFields and calls the
 * edit function of the chosen one. Those functions report whether the entry changed, and any
 * change leads to one save of the whole table when the field screen is left. Deletion closes the
 * gap and saves by itself.
 */
#include "bulletins/bulletin_maintenance.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bulletins/bulletin_file.h"
#include "door/door_session.h"
#include "door/format_text.h"
#include "door/key_input.h"
#include "door/line_input.h"
#include "door/output.h"
#include "door/sysop_log.h"
#include "door/text.h"
#include "door/time_limit.h"
#include "platform/platform.h"

namespace vane {

namespace {

// Returns -1 when the table is full, which edit_bulletin must test before using the result as an
// index.
int lowest_unused_slot() {
    for (int s = 0; s < kBulletinSlots; ++s)
        if (!bulletin_used(bulletin_table[s])) return s;
    return -1;
}

// A text confirmed by the sysop replaces a field as strcpy would: the
// text and its NUL, the rest of the field's bytes as they were.
template <std::size_t N>
void set_text(char (&field)[N], const char* text) {
    copy_text(field, text, N - 1);
}

// The slot-number prompt of delete, insert and modify ("<question>
// (Q=QUIT)? "). Returns the number typed (its absolute value), or 0 when
// the operation is to leave: 'Q', nothing, 0 or an ended session.
int ask_slot_number(const char* question, bool line_first) {
    Palette c;
    char answer[4];
    int n = 0;
    for (;;) {
        if (line_first) new_line();
        time_prompt();
        door_printf("%s%s %s(Q=QUIT)%s? ", c.bright_cyan.text, question, c.white.text, c.bright_cyan.text);
        // Three characters plus the NUL fill answer exactly. The input is taken in upper case, so
        // the searches for 'Q' below also catch a typed 'q'.
        line_input(answer, 3, true, true);
        new_line();
        bool listing = std::strchr(answer, '?') != nullptr;
        if (listing) list_bulletin_slots();
        n = static_cast<int>(std::labs(parse_integer(answer)));
        // Tested before the checks that ask again; otherwise an ended session could keep this loop
        // going.
        if (door_session.session_ended) break;
        bool quit = std::strchr(answer, 'Q') != nullptr;
        // A number above 40 asks again, unless a 'Q' in the same answer says to leave.
        if (!quit && n > kBulletinSlots) continue;
        // After a listing the question is put again even if the answer also held a number or a
        // 'Q', so "5?" shows the slots and does not pick slot 5.
        if (listing) continue;
        break;
    }
    // A 'Q' wins over digits typed with it: "12Q" leaves and does not act on slot 12.
    if (std::strchr(answer, 'Q') != nullptr) return 0;
    return n;
}

// The prompt of a text field ("<label>: "), its input field and the line
// typed into `out`.
// REQUIRES: out holds width + 1 bytes.
void ask_text(const char* label, unsigned width, bool upper_case, char* out) {
    Palette c;
    door_printf("%s%s%s: ", c.white.text, label, c.bright_green.text);
    draw_input_field(width);
    line_input(out, static_cast<std::uint16_t>(width), upper_case, true);
}

// "text?" and the sysop's yes.
bool confirm(const char* text) {
    door_printf("%s%s? ", ColorCode(11).text, text);
    return ask_yes();
}

// A text typed into a field's input and confirmed by the sysop.
// REQUIRES: text holds width + 1 bytes.
bool ask_confirmed(const char* label, unsigned width, bool upper_case, char* text) {
    // The input goes into the edit function's own buffer first, so answering no leaves the entry
    // untouched.
    ask_text(label, width, upper_case, text);
    return confirm(text);
}

bool edit_title(BulletinEntry& e) {
    char text[81];
    if (!ask_confirmed("Bulletin title", 60, false, text)) return false;
    set_text(e.title, text);
    return true;
}

bool edit_path(BulletinEntry& e) {
    // The 80 characters of the longest path and its NUL take all 81 bytes, the same size as the
    // path field.
    char text[81];
    if (!ask_confirmed("Bulletin path/filename", 80, false, text)) return false;
    set_text(e.path, text);
    return true;
}

// The date is asked again until it has eight characters; a confirmed one
// also makes the bulletin new.
bool edit_date(BulletinEntry& e) {
    char text[81];
    ask_text("Bulletin date (mm/dd/yy)", 8, true, text);
    // The session test lets the loop end when no further answer can come, whatever length the text
    // has by then.
    while (std::strlen(text) != 8 && !door_session.session_ended) {
        new_line();
        door_println("%sDate format: mm/dd/yy.  Example: 01/07/93", ColorCode(13).text);
        new_line();
        ask_text("Bulletin date (mm/dd/yy)", 8, true, text);
    }
    if (!confirm(text)) return false;
    set_text(e.date, text);
    // The stamp is the current time, not the typed date. An entry given an old date is therefore
    // still new to callers whose last visit was earlier than this moment.
    e.stamp = static_cast<std::uint32_t>(platform.clock->now());
    return true;
}

bool edit_required(BulletinEntry& e) {
    bool yes = ask_question("Bulletin required reading? ");
    // A session that ends during the question leaves the flag.
    if (door_session.session_ended) return false;
    e.required = yes ? 1 : 0;
    return true;
}

// Shared by both ends of the level range: the caller passes the field itself by reference, and it
// is written only after the sysop's yes.
bool edit_level(std::uint8_t& level, const char* label) {
    char text[81];
    if (!ask_confirmed(label, 3, false, text)) return false;
    level = static_cast<std::uint8_t>(parse_integer(text));
    return true;
}

bool edit_min_sl(BulletinEntry& e) { return edit_level(e.min_sl, "Min. SL to read bulletin"); }
bool edit_max_sl(BulletinEntry& e) { return edit_level(e.max_sl, "Max. SL to read bulletin"); }

bool edit_ar(BulletinEntry& e) {
    door_printf("%sUser AR required to read%s: ", ColorCode(15).text, ColorCode(10).text);
    draw_input_field(1);
    std::uint8_t letter = hot_key("ABCDEFGHIJKLMNOP ");
    // hot_key answers with its first letter when the session ends during
    // the wait; that is no choice of the sysop's. Nor is the 0 of a sysop
    // key typed ahead: only a flag letter or the blank changes the AR.
    if (door_session.session_ended) return false;
    if (letter != ' ' && (letter < 'A' || letter > 'P')) return false;
    // One letter replaces the whole mask: 'A' gives 1, 'C' gives 1 << 2 = 4 and 'P' gives 0x8000.
    // A blank gives 0, which leaves the level range as the sole test in bulletin_readable.
    e.ar = letter == ' ' ? 0 : static_cast<std::uint16_t>(1u << (letter - 'A'));
    return true;
}

std::string title_value(const BulletinEntry& e) { return e.title; }
std::string path_value(const BulletinEntry& e) { return e.path; }
std::string date_value(const BulletinEntry& e) { return e.date; }
std::string required_value(const BulletinEntry& e) { return e.required == 1 ? "Yes" : "No"; }
std::string min_sl_value(const BulletinEntry& e) { return std::to_string(e.min_sl); }
std::string max_sl_value(const BulletinEntry& e) { return std::to_string(e.max_sl); }

// The letter of the highest AR bit set, or nothing.
std::string ar_value(const BulletinEntry& e) {
    // Searching down from bit 15 makes the highest letter win: 0x0006 has bits 1 and 2 set and
    // shows as "C".
    for (int bit = 15; bit >= 0; --bit)
        if (e.ar & (1u << bit)) return std::string(1, static_cast<char>('A' + bit));
    return "";
}

// One numbered field of the edit screen: its label, its value as shown, and
// how the sysop changes it (true when the entry changed).
struct BulletinField {
    const char* label;
    std::string (*value)(const BulletinEntry&);
    bool (*edit)(BulletinEntry&);
};

// The position in this table is the field's number on the screen and its key: '3' picks index 2,
// the date. Adding or moving a row also means changing the key string and the key range in
// edit_bulletin.
constexpr BulletinField kBulletinFields[] = {
    {"Bulletin Title: ", title_value, edit_title},   {"Bulletin Path : ", path_value, edit_path},
    {"Bulletin Date : ", date_value, edit_date},     {"Required Read : ", required_value, edit_required},
    {"Read Min. SL  : ", min_sl_value, edit_min_sl}, {"Read Max. SL  : ", max_sl_value, edit_max_sl},
    {"Read AR       : ", ar_value, edit_ar},
};

// A slot that was unused starts with today's date, no path, and every
// level and flag open.
void start_unused_entry(BulletinEntry& e) {
    auto now = static_cast<std::uint32_t>(platform.clock->now());
    char today[9];
    default_bulletin_date(today);
    // An entry already in use keeps its values, so modifying one does not reset it. For an unused
    // slot the title is left empty, and the slot goes on counting as unused until field 1 gets a
    // text. Opening it again before that sets these defaults once more.
    if (bulletin_used(e)) return;
    e.path[0] = '\0';
    set_text(e.date, today);
    e.stamp = now;
    e.required = 0;
    e.min_sl = 0;
    // With min_sl at 0 this covers the whole range of the one-byte level, so a new entry is
    // readable by everyone until it is narrowed.
    e.max_sl = 255;
    e.ar = 0;
}

void show_bulletin_fields(const BulletinEntry& e, int index) {
    Palette c;
    new_line();
    door_println("%sBulletin #%2d", c.green.text, index + 1);
    new_line();
    int number = 0;
    for (const BulletinField& f : kBulletinFields) {
        // The string returned by f.value lives until the end of this statement, so its c_str()
        // stays valid for the call. Keeping that pointer for a later line would leave it dangling.
        door_println("%s[%s%d%s]%s %s%s%s", c.green.text, c.white.text, ++number, c.green.text,
                     c.bright_green.text, f.label, c.bright_cyan.text, f.value(e).c_str());
    }
    new_line();
    door_printf("%sWhich area %s(Q=Quit)%s: ", c.bright_cyan.text, c.white.text, c.bright_cyan.text);
}

}  // namespace

void default_bulletin_date(char* out) {
    LocalTime today = platform.clock->local(platform.clock->now());
    // The remainder holds each part to two digits, so the text is exactly 8 characters and fits
    // the 9 bytes with its NUL. The year 2007 comes out as 07.
    auto two_digits = [](int v) { return static_cast<unsigned>(v) % 100u; };
    (void)format_text(out, 9, "%02u/%02u/%02u", two_digits(today.month), two_digits(today.day),
                      two_digits(today.year));
}

void list_bulletin_slots() {
    Palette c;
    clear_screen();
    // Two slots go on one line, so the slot count must stay even for s + 1 to remain inside the
    // table. The last round has s = 38 and shows numbers 39 and 40.
    for (int s = 0; s < kBulletinSlots; s += 2) {
        const BulletinEntry& left = bulletin_table[s];
        const BulletinEntry& right = bulletin_table[s + 1];
        door_println("%s[%s%2d%s]%s %-34.34s %s[%s%2d%s]%s %-34.34s", c.green.text, c.white.text, s + 1,
                     c.green.text, c.bright_green.text, bulletin_used(left) ? left.title : "...Unused Slot...",
                     c.green.text, c.white.text, s + 2, c.green.text, c.bright_green.text,
                     bulletin_used(right) ? right.title : "...Unused Slot...");
    }
}

// Works on the table entry itself, so changes are in memory at once and reach the file when the
// loop ends.
void edit_bulletin(std::uint16_t slot) {
    int index = slot;
    // The marker 99 lies outside the indexes 0 to 39 and so cannot be mistaken for a slot. It must
    // be resolved before the range check below, which would reject it.
    if (slot == FIRST_FREE_SLOT) {
        index = lowest_unused_slot();
        if (index < 0) return;
    }
    if (index < 0 || index >= kBulletinSlots) return;
    BulletinEntry& e = bulletin_table[index];
    start_unused_entry(e);
    bool changed = false;
    std::uint8_t key = 0;
    do {
        show_bulletin_fields(e, index);
        key = hot_key("1234567Q");
        // The range test guards the array index, since 'Q' or any other value hot_key returns has
        // no row. An edit that was refused leaves changed as it was, so earlier edits still get
        // saved.
        if (key >= '1' && key <= '7' && kBulletinFields[key - '1'].edit(e)) changed = true;
        new_line();
    } while (!door_session.session_ended && key != 'Q');
    // Placed after the loop so that a session that ends during editing still has its confirmed
    // changes written.
    if (changed) save_bulletins();
}

void delete_bulletin() {
    int n = ask_slot_number("Which bulletin to delete", false);
    if (n == 0) return;
    Palette c;
    if (!bulletin_used(bulletin_table[n - 1])) {
        door_println("%sThat bulletin slot unused.", c.bright_magenta.text);
        return;
    }
    door_printf("%sDelete %s%s%s? ", c.bright_cyan.text, c.bright_green.text, bulletin_table[n - 1].title,
                c.bright_cyan.text);
    if (!ask_yes()) return;
    // n is the number as typed, so index n is the slot just after the deleted one.
    int s = n;
    // Moves the used entries that follow up by one, stopping at the first unused slot or the end
    // of the table. Deleting number 3 with slots 0 to 5 used copies 3 to 2, 4 to 3 and 5 to 4, and
    // leaves s at 6.
    while (s < kBulletinSlots && bulletin_used(bulletin_table[s])) {
        bulletin_table[s - 1] = bulletin_table[s];
        ++s;
    }
    // The last slot of the moved run now holds a duplicate, and emptying its title frees it. If
    // nothing was moved, s is still n and this empties the deleted slot itself.
    bulletin_table[s - 1].title[0] = '\0';
    save_bulletins();
}

void insert_bulletin() {
    Palette c;
    if (!bulletin_used(bulletin_table[0])) {
        door_println("%sThere are no entries presently.  Creating a new entry.", c.bright_magenta.text);
        edit_bulletin(FIRST_FREE_SLOT);
        return;
    }
    int n = ask_slot_number("Insert bulletin where", false);
    if (n == 0) return;
    // The shift below writes to s + 1, so slot 39 must be free. With it free, last is at most 38
    // and the highest slot written is 39.
    if (bulletin_used(bulletin_table[kBulletinSlots - 1])) {
        door_println("%sAll slots are filled.  Delete/Modify an entry.", c.bright_magenta.text);
        return;
    }
    if (!ask_question("Are you sure? ")) return;
    int last = kBulletinSlots - 1;
    while (last >= 0 && !bulletin_used(bulletin_table[last])) --last;
    // Copies from the end downwards so that no entry is overwritten before it has been moved. With
    // slots 0 to 4 used and n = 3, slot 4 goes to 5, 3 to 4 and 2 to 3.
    for (int s = last; s >= n - 1; --s) bulletin_table[s + 1] = bulletin_table[s];
    // The slot opened by the shift still holds its old entry; without a title it counts as unused
    // and the edit below can find it. A number past the last used slot shifts nothing, so there is
    // nothing to empty.
    if (n - 1 <= last) bulletin_table[n - 1].title[0] = '\0';
    // Opens the lowest unused slot, which is the one just emptied when the slots before it are all
    // used. With five entries in slots 0 to 4 and n = 20, the new one goes into slot 5, not 19.
    edit_bulletin(FIRST_FREE_SLOT);
}

void modify_bulletin() {
    Palette c;
    int n = ask_slot_number("Which bulletin to modify", true);
    if (n == 0) return;
    if (n <= kBulletinSlots && bulletin_used(bulletin_table[n - 1])) {
        door_printf("%sModify %s%s%s? ", c.bright_cyan.text, c.bright_green.text, bulletin_table[n - 1].title,
                    c.bright_cyan.text);
        if (ask_yes()) edit_bulletin(static_cast<std::uint16_t>(n - 1));
        return;
    }
    // The new entry goes into the lowest unused slot, which need not be the number that was typed.
    if (ask_question("That bulletin slot unused.  Create a new entry? ")) edit_bulletin(FIRST_FREE_SLOT);
}

void bulletin_maintenance() {
    // The literal is cut after each \x03 because a hex escape takes in all hex digits that follow:
    // joined up, \x03 and the 1 would be read as the single escape \x031.
    sysop_log("   \x03"
              "1VANE\x03"
              "2: \x03"
              "5performed Bulletin/News Maintenance");
    if (!bulletins_loaded && load_bulletins() == 1) return;
    Palette c;
    std::uint8_t key = 0;
    do {
        new_line();
        door_println("%s[%sA%s]%sdd Bulletin Entry", c.green.text, c.bright_cyan.text, c.green.text,
                     c.bright_green.text);
        door_println("%s[%sD%s]%selete Bulletin Entry", c.green.text, c.bright_cyan.text, c.green.text,
                     c.bright_green.text);
        door_println("%s[%sI%s]%snsert New Bulletin Entry", c.green.text, c.bright_cyan.text, c.green.text,
                     c.bright_green.text);
        door_println("%s[%sL%s]%sist Bulletin Entries", c.green.text, c.bright_cyan.text, c.green.text,
                     c.bright_green.text);
        door_println("%s[%sM%s]%sodify Bulletin Entry", c.green.text, c.bright_cyan.text, c.green.text,
                     c.bright_green.text);
        new_line();
        door_println("%s[%sQ%s]%suit", c.green.text, c.bright_cyan.text, c.green.text, c.bright_green.text);
        new_line();
        time_prompt();
        door_printf("%sYour choice: ", c.bright_cyan.text);
        key = hot_key("ADILMQ");
        switch (key) {
            case 'A': edit_bulletin(FIRST_FREE_SLOT); break;
            case 'D': delete_bulletin(); break;
            case 'I': insert_bulletin(); break;
            case 'L':
                list_bulletin_slots();
                // Holds the listing on the screen before the menu is printed again.
                pause_prompt();
                break;
            case 'M': modify_bulletin(); break;
            default: break;
        }
    } while (!door_session.session_ended && key != 'Q');
}

}  // namespace vane
