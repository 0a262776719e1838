// The once-per-run tally of the host's user list: the male users, the sum
// of the ages and eight top-ten tables.
#pragma once

#include <cstdint>

#include "door/ending.h"

namespace vane {

// One top-ten table, places 0 (first) to 9 (tenth) in descending order of
// value. An empty place reads ">NOBODY<" with the value 0.
struct TopTenTable {
    struct Place {
        char name[255] = {};  // "Handle #n", the handle in proper case
        float value = 0;

        bool operator==(const Place&) const = default;
    };
    Place places[10];

    bool operator==(const TopTenTable&) const = default;
};

// The tables of top_tables, in order.
enum TopTenKind {
    kTopPosters,
    kTopEmailers,
    kTopCallers,
    kTopTimeOnline,
    kTopUploadFiles,
    kTopUploadKb,
    kTopDownloadFiles,
    kTopDownloadKb,
    kTopTableCount
};

struct UserTally {
    bool tallied = false;
    std::uint16_t male_count = 0;
    std::uint32_t age_sum = 0;
    TopTenTable top_tables[kTopTableCount];

    bool operator==(const UserTally&) const = default;
};

extern UserTally user_tally;

// The sysop's switches (VANE.CFG) for who is ranked: user 1, and the other
// users of security level 255. Every user is counted either way.
struct RankingSwitches {
    bool include_user_one = false;
    bool include_sl255 = false;
};

// Whether user `user_number` with `security_level` is ranked. User 1 at
// level 255 is ranked only through include_user_one.
bool user_is_ranked(std::uint32_t user_number, std::uint8_t security_level, const RankingSwitches& switches);

// Places `value` and `name` in the table below every place whose value is
// not below it (so ties rank in the order they arrive); the tenth place
// drops out. A value not above the tenth place of a full table, and so any
// value of 0 or less, leaves the table unchanged.
void insert_top_ten(TopTenTable& table, float value, const char* name);

// Tallies USER.LST of the session's data directory: records after record 0
// in one forward pass, record by record, until total_users (STATUS.DAT)
// active users have been counted or the file ends; no user number lies
// beyond 65,535. Shows the progress line "Gathering/Tabulating data..."
// and "data tabulated". A missing USER.LST is shown as "%s not found." and
// ends the program with exit code 0. Sets user_tally.tallied.
Ending tally_user_list(const RankingSwitches& switches);

// tally_user_list, when this run has not tallied yet.
Ending tally_user_list_once(const RankingSwitches& switches);

void reset_user_tally();

}  // namespace vane
