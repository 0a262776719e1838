#include "bbsdata/user_tally.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bbsdata/bbs_files.h"
#include "bbsdata/user_record.h"
#include "door/door_session.h"
#include "door/formatting.h"
#include "door/output.h"
#include "door/text.h"
#include "platform/dos_files.h"

namespace vane {

UserTally user_tally;

namespace {

constexpr const char* kNobody = ">NOBODY<";
constexpr std::uint32_t kLastUserNumber = 65535;
// Records are read 64 at a time (64 KiB) straight into a block, and
// tallied one by one from there: a few system calls for the whole file and
// no copy of each record.
constexpr std::size_t kBlockRecords = 64;
static_assert(sizeof(UserRecord) == UserRecord::kSize, "a block is an array of whole records");

void clear_tables() {
    for (TopTenTable& table : user_tally.top_tables) {
        for (TopTenTable::Place& place : table.places) {
            copy_text(place.name, kNobody, sizeof place.name - 1);
            place.value = 0;
        }
    }
}

// The record's keys, each taken as a single-precision number.
void record_keys(const UserRecord& r, float (&keys)[kTopTableCount]) {
    keys[kTopPosters] = static_cast<float>(r.posts());
    // Added as 16-bit numbers: the sum wraps.
    keys[kTopEmailers] =
        static_cast<float>(static_cast<std::uint16_t>(r.email_sent() + r.feedback_sent() + r.net_email_sent()));
    keys[kTopCallers] = static_cast<float>(r.logons());
    keys[kTopTimeOnline] = r.time_online() / 60.0f;
    keys[kTopUploadFiles] = static_cast<float>(r.uploads());
    keys[kTopUploadKb] = static_cast<float>(r.kb_uploaded());
    keys[kTopDownloadFiles] = static_cast<float>(r.downloads());
    keys[kTopDownloadKb] = static_cast<float>(r.kb_downloaded());
}

int place_for(const TopTenTable& table, float value) {
    int k = 9;
    while (k >= 0 && table.places[k].value < value) --k;
    return k + 1;
}

void rank_user(const UserRecord& r, std::uint32_t user_number) {
    float keys[kTopTableCount];
    record_keys(r, keys);
    std::string name;  // built on the first table the user enters
    for (int t = 0; t < kTopTableCount; ++t) {
        TopTenTable& table = user_tally.top_tables[t];
        if (place_for(table, keys[t]) > 9) continue;
        if (name.empty()) {
            FieldText<31> handle = r.handle();
            name = name_with_number(handle.text, static_cast<std::uint16_t>(user_number));
        }
        insert_top_ten(table, keys[t], name.c_str());
    }
}

}  // namespace

bool user_is_ranked(std::uint32_t user_number, std::uint8_t security_level, const RankingSwitches& switches) {
    if (user_number == 1 && switches.include_user_one) return true;
    if (security_level != 255) return true;
    return switches.include_sl255 && user_number != 1;
}

void insert_top_ten(TopTenTable& table, float value, const char* name) {
    int p = place_for(table, value);
    if (p > 9) return;
    for (int i = 9; i > p; --i) table.places[i] = table.places[i - 1];
    copy_text(table.places[p].name, name, sizeof table.places[p].name - 1);
    table.places[p].value = value;
}

Ending tally_user_list(const RankingSwitches& switches) {
    door_printf("%sGathering/Tabulating data...please standby...", ColorCode(6).text);
    clear_tables();
    std::string path = user_list_path();
    ReadFile f(path.c_str());
    if (!f.is_open()) return user_list_missing();

    UserRecord block[kBlockRecords];
    // Only whole records count; a piece of one at the end is not read.
    std::size_t count = f.read_records(block, UserRecord::kSize, kBlockRecords);
    std::size_t next = 1;  // record 0 holds no user
    std::uint16_t total = bbs_status.total_users();
    std::uint16_t active = 0;
    std::uint32_t user_number = 0;
    while (count > 0 && active < total && user_number < kLastUserNumber) {
        if (next == count) {
            count = f.read_records(block, UserRecord::kSize, kBlockRecords);
            next = 0;
            if (count == 0) break;
        }
        const UserRecord& record = block[next++];
        ++user_number;
        if (record.inactive_flags() & 1) continue;
        ++active;
        // A NUL counts as male: the host's test looks the byte up in "M".
        if (record.sex() == 'M' || record.sex() == 0) ++user_tally.male_count;
        user_tally.age_sum += record.age();
        if (user_is_ranked(user_number, record.security_level(), switches)) rank_user(record, user_number);
    }
    user_tally.tallied = true;
    door_println("%sdata tabulated", ColorCode(14).text);
    return kGoOn;
}

Ending tally_user_list_once(const RankingSwitches& switches) {
    if (user_tally.tallied) return kGoOn;
    return tally_user_list(switches);
}

void reset_user_tally() { user_tally = {}; }

}  // namespace vane
