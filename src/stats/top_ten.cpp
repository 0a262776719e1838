/*
 * Writes the ranked tables in pairs, two side by side. A list of pairs drives the loop: each step
 * prints a title line, then reads both tables from the shared user_tally and writes them place by
 * place until ten are done or the caller aborts. The tally has to come first, since the rows are
 * read straight from what it left there.
 */
#include "stats/top_ten.h"

#include "door/door_session.h"
#include "door/key_input.h"
#include "door/output.h"
#include "door/sysop_log.h"

namespace vane {

namespace {

enum class PairTitle { kPosters, kCallers, kUploaders, kDownloaders };

// The title line of a pair; each pair has its own column widths.
void pair_title(PairTitle pair) {
    const ColorCode green(2);
    switch (pair) {
        case PairTitle::kPosters:
            // The widths right-align both titles: the first ends in column 28, the second in
            // column 28 + 39 = 67, over the right-hand table that starts in column 41.
            door_println("%s%28s%39s", green.text, "Top Ten Posters", "Top Ten E-Mailers");
            break;
        case PairTitle::kCallers:
            door_println("%s%28s%42s", green.text, "Top Ten Callers", "Top Ten Time Online");
            break;
        case PairTitle::kUploaders:
            door_println("%s%32s%38s", green.text, "Top Ten Uploaders (Files)", "Top Ten Uploaders (KB)");
            break;
        case PairTitle::kDownloaders:
            door_println("%s%34s%38s", green.text, "Top Ten Downloaders (Files)", "Top Ten Downloaders (KB)");
            break;
    }
}

}  // namespace

Ending show_top_ten(const RankingSwitches& switches) {
    if (Ending e = tally_user_list_once(switches)) return e;
    // The literal is split because a hex escape takes in every hex digit after it: "\x031" in one
    // piece would be the single character 0x31.
    sysop_log("   \x03"
              "1VANE\x03"
              "2: \x03"
              "5viewed Top Ten Statistics");
    if (!switches.include_user_one)
        door_println("%s%s not included in listing.", ColorCode(9).text, door_session.sysop_name);
    if (!switches.include_sl255)
        door_println("%s%s not included in listing, nor are any other 255 SL holders.", ColorCode(9).text,
                     door_session.sysop_name);

    static constexpr struct {
        PairTitle title;
        int left;
        int right;
    } kPairs[] = {
        {PairTitle::kPosters, kTopPosters, kTopEmailers},
        {PairTitle::kCallers, kTopCallers, kTopTimeOnline},
        {PairTitle::kUploaders, kTopUploadFiles, kTopUploadKb},
        {PairTitle::kDownloaders, kTopDownloadFiles, kTopDownloadKb},
    };
    const ColorCode name(11);
    const ColorCode value(10);
    // Lives outside both loops, so an abort during the rows also stops the next pair.
    int abort_listing = 0;
    for (const auto& pair : kPairs) {
        if (abort_listing != 0) break;
        pair_title(pair.title);
        new_line();
        const TopTenTable& left = user_tally.top_tables[pair.left];
        const TopTenTable& right = user_tally.top_tables[pair.right];
        for (int place = 0; place < 10 && abort_listing == 0; ++place) {
            // Colour codes aside, a row takes 31 + 1 + 7 + 1 + 31 + 1 + 7 = 79 columns. A longer
            // name is not cut and moves the rest to the right.
            door_println("%s%-31s %s%7.0f %s%-31s %s%7.0f", name.text, left.places[place].name, value.text,
                         static_cast<double>(left.places[place].value), name.text, right.places[place].name,
                         value.text, static_cast<double>(right.places[place].value));
            ask_abort_listing(abort_listing);
        }
        new_line();
        pause_prompt();
        new_line();
        new_line();
    }
    return kGoOn;
}

}  // namespace vane
