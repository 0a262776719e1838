/*
 * Builds small user lists as files in a temporary directory, runs the tally over them and checks
 * the shared user_tally that it fills: the top-ten tables, the count of males and the sum of ages.
 * Most tests go through the fixture's tally, which writes the file and hands over to tally_file;
 * that resets the old result, stores the user total in bbs_status and runs the scan. Tests of
 * damaged files write their own bytes and call tally_file directly. The ranking switches and the
 * table insertion are also tested on their own, without a file.
 */
#include "bbsdata/user_tally.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbsdata/bbs_files.h"
#include "bbsdata/bbsdata_state.h"
#include "door/door_session.h"
#include "door/door_state.h"
#include "door/text.h"
#include "tests/bbsdata/support/host_files.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

// The post count is the 16-bit little-endian field at byte 694, the key of the kTopPosters table.
// Most ranking tests vary only this field, so the order they expect follows from it alone.
UserRecord poster(const char* handle, std::uint16_t posts) {
    UserRecord u = test::user(handle);
    put_le16(u.bytes, 694, posts);
    return u;
}

class TallyTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_door_state();
        reset_bbsdata_state();
        // The directory ends in a slash because the file name is put straight behind it, giving
        // data/USER.LST.
        copy_text(door_session.data_directory, "data/", 80);
    }
    // Writes USER.LST with the users and total_users, and tallies.
    void tally(const std::vector<UserRecord>& users, int total = -1, RankingSwitches switches = {true, true}) {
        dir.write("data/USER.LST", test::user_list(users));
        // A negative total stands for the number of users written. Tests pass a total of their own
        // to make the scan stop before or look beyond the end of the list.
        tally_file(total < 0 ? static_cast<int>(users.size()) : total, switches);
    }
    void tally_file(int total, RankingSwitches switches = {true, true}) {
        // Resetting first lets a test tally several times in a loop without names or counts left
        // from the pass before.
        reset_user_tally();
        put_le16(bbs_status.bytes, 71, static_cast<std::uint16_t>(total));
        // A true result would mean that the program has to end, so a tally that ran to its end
        // must give false, even when the file was cut short.
        EXPECT_FALSE(tally_user_list(switches));
    }
    static std::string name(int table, int place) { return user_tally.top_tables[table].places[place].name; }
    static float value(int table, int place) { return user_tally.top_tables[table].places[place].value; }
    test::FakePlatform fake;
    test::TempDir dir;
};

TEST_F(TallyTest, OnlyRecordZeroLeavesEveryPlaceEmpty) {
    tally({}, 0);
    EXPECT_TRUE(user_tally.tallied);
    EXPECT_EQ(user_tally.male_count, 0);
    EXPECT_EQ(user_tally.age_sum, 0u);
    for (int t = 0; t < kTopTableCount; ++t)
        for (int p = 0; p < 10; ++p) {
            // The trace number holds both loop counters: 37 means table 3, place 7.
            SCOPED_TRACE(t * 10 + p);
            EXPECT_EQ(name(t, p), ">NOBODY<");
            EXPECT_EQ(value(t, p), 0.0f);
        }
}

TEST_F(TallyTest, ProgressLineAroundTheTally) {
    door_session.ansi = 1;
    tally({poster("A", 1)});
    EXPECT_EQ(fake.console.output,
              "\x1b[0;36;40mGathering/Tabulating data...please standby..."
              "\x1b[0;1;36;40mdata tabulated\x1b[0;37;40m\r\x1b[0;37;40m\n");
}

TEST_F(TallyTest, TiesRankByUserNumber) {
    std::vector<UserRecord> users;
    for (int n = 1; n <= 8; ++n) users.push_back(poster(("USER " + std::to_string(n)).c_str(), 0));
    users[2] = poster("user three", 50);
    users[6] = poster("USER SEVEN", 50);
    // Users 3 and 7 tie at 50 posts and user 5 has 60, so the order must be 5, 3, 7. The handles
    // differ in case to show that the tables hold them with capitalised words, followed by the
    // user number.
    users[4] = poster("user five", 60);
    tally(users);
    EXPECT_EQ(name(kTopPosters, 0), "User Five #5");
    EXPECT_EQ(name(kTopPosters, 1), "User Three #3");
    EXPECT_EQ(name(kTopPosters, 2), "User Seven #7");
    EXPECT_EQ(value(kTopPosters, 2), 50.0f);
    // A key of 0 never enters a table.
    EXPECT_EQ(name(kTopPosters, 3), ">NOBODY<");
}

TEST_F(TallyTest, TheEleventhUserIsLeftOut) {
    struct Case {
        const char* what;
        std::vector<std::uint16_t> posts;  // users 1, 2, ...
        std::string left_out;
    } cases[] = {
        {"smallest key", {30, 20, 50, 40, 5, 60, 70, 80, 90, 100, 110}, "U5 #5"},
        {"smallest key arriving first", {5, 20, 50, 40, 30, 60, 70, 80, 90, 100, 110}, "U1 #1"},
        {"equal smallest keys", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, "U11 #11"},
        {"equal to the tenth place", {20, 20, 30, 40, 50, 60, 70, 80, 90, 100, 20}, "U11 #11"},
    };
    // Each case has eleven users for ten places. The names must show that the smallest key falls
    // out wherever it stands in the file, and that among equal smallest keys the highest user
    // number loses.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<UserRecord> users;
        for (std::size_t i = 0; i < k.posts.size(); ++i)
            users.push_back(poster(("U" + std::to_string(i + 1)).c_str(), k.posts[i]));
        tally(users);
        for (int p = 0; p < 10; ++p) {
            EXPECT_NE(name(kTopPosters, p), k.left_out);
            EXPECT_NE(name(kTopPosters, p), ">NOBODY<");
            if (p > 0) {
                EXPECT_GE(value(kTopPosters, p - 1), value(kTopPosters, p));
            }
        }
    }
}

TEST_F(TallyTest, SwitchesDecideWhoIsRanked) {
    UserRecord sysop = poster("SYSOP", 100);
    // Byte 584 is the security level. At 255 the switches apply: the first decides for user 1, the
    // second for the other users at that level.
    sysop.bytes[584] = 255;
    // Only this user has an age, at byte 575, so the sum stays 40 even in the cases where the
    // switches keep user 1 out of the tables.
    sysop.bytes[575] = 40;
    UserRecord cosysop = poster("COSYSOP", 90);
    cosysop.bytes[584] = 255;
    UserRecord plain = poster("PLAIN", 80);
    UserRecord low_one = poster("LOW ONE", 70);
    struct Case {
        const char* what;
        RankingSwitches switches;
        std::vector<std::string> ranked;
    } cases[] = {
        {"both off", {false, false}, {"Plain #3"}},
        {"user one only", {true, false}, {"Sysop #1", "Plain #3"}},
        {"level 255 only", {false, true}, {"Cosysop #2", "Plain #3"}},
        {"both on", {true, true}, {"Sysop #1", "Cosysop #2", "Plain #3"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        tally({sysop, cosysop, plain}, -1, k.switches);
        // Everybody is counted whether ranked or not.
        EXPECT_EQ(user_tally.male_count, 3);
        EXPECT_EQ(user_tally.age_sum, 40u);
        for (std::size_t p = 0; p < 10; ++p)
            EXPECT_EQ(name(kTopPosters, static_cast<int>(p)), p < k.ranked.size() ? k.ranked[p] : ">NOBODY<");
    }
    // User 1 below level 255 is ranked under every switch.
    tally({low_one, plain}, -1, {false, false});
    EXPECT_EQ(name(kTopPosters, 0), "Plain #2");
    EXPECT_EQ(name(kTopPosters, 1), "Low One #1");
    EXPECT_TRUE(user_is_ranked(1, 254, {false, false}));
    EXPECT_FALSE(user_is_ranked(1, 255, {false, true}));
    EXPECT_TRUE(user_is_ranked(1, 255, {true, false}));
    EXPECT_FALSE(user_is_ranked(2, 255, {true, false}));
}

TEST_F(TallyTest, DeletedRecordsAdvanceTheNumberButNotTheCount) {
    UserRecord gone = test::deleted_user("GONE");
    put_le16(gone.bytes, 694, 500);
    // The deleted record has the most posts and an age of 99, so counting it by mistake would show
    // in the first place and in the age sum.
    gone.bytes[575] = 99;
    // total_users 2: the scan stops after the second active user, so the
    // fourth user is never read.
    tally({poster("FIRST", 10), gone, poster("THIRD", 30), poster("FOURTH", 40)}, 2);
    EXPECT_EQ(name(kTopPosters, 0), "Third #3");
    EXPECT_EQ(name(kTopPosters, 1), "First #1");
    EXPECT_EQ(name(kTopPosters, 2), ">NOBODY<");
    EXPECT_EQ(user_tally.male_count, 2);
    EXPECT_EQ(user_tally.age_sum, 0u);
}

TEST_F(TallyTest, KeysOfEveryTable) {
    UserRecord u = test::user("KEYS");
    put_le16(u.bytes, 694, 40000);  // posts, unsigned
    put_le16(u.bytes, 696, 65000);
    put_le16(u.bytes, 698, 500);
    // The three fields are added in 16 bits: 65,000 + 500 + 37 = 65,537, and 65,537 - 65,536
    // leaves 1 as the key.
    put_le16(u.bytes, 722, 37);    // 65,537 in all: wraps to 1
    put_le16(u.bytes, 720, 1234);  // logons
    // The table holds this value divided by 60: 5430 / 60 = 90.5.
    put_le_float(u.bytes, 876, 5430.0f);
    put_le16(u.bytes, 714, 11);
    // This is above 2,147,483,647, so reading the field as signed would give a negative key, which
    // never enters a table.
    put_le32(u.bytes, 788, 3000000000u);
    put_le16(u.bytes, 716, 22);
    put_le32(u.bytes, 792, 16777217u);  // single precision: 16,777,216
    tally({u});
    float expected[kTopTableCount] = {40000.0f, 1.0f, 1234.0f, 90.5f, 11.0f, 3000000000.0f, 22.0f, 16777216.0f};
    for (int t = 0; t < kTopTableCount; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(value(t, 0), expected[t]);
        EXPECT_EQ(name(t, 0), "Keys #1");
    }
}

TEST_F(TallyTest, SinglePrecisionMakesNearKeysEqual) {
    UserRecord a = test::user("A");
    UserRecord b = test::user("B");
    put_le32(a.bytes, 792, 16777216u);
    // A float has 24 significant bits, so 16,777,217 is rounded to 16,777,216, the key user A
    // already has.
    put_le32(b.bytes, 792, 16777217u);
    tally({a, b});
    // Equal once converted: the later user goes below.
    EXPECT_EQ(name(kTopDownloadKb, 0), "A #1");
    EXPECT_EQ(name(kTopDownloadKb, 1), "B #2");
}

TEST_F(TallyTest, MaleTestAndAgeSum) {
    struct Case {
        std::uint8_t sex;
        bool male;
    } cases[] = {{'M', true}, {0, true}, {'F', false}, {'m', false}, {'X', false}, {0xFF, false}};
    std::vector<UserRecord> users;
    int males = 0;
    for (const Case& k : cases) {
        UserRecord u = test::user("U");
        u.bytes[496] = k.sex;
        // Six users of age 200 add up to 1200, which shows that the age byte is read as unsigned
        // and that the sum is wider than a byte.
        u.bytes[575] = 200;
        users.push_back(u);
        males += k.male ? 1 : 0;
    }
    tally(users);
    EXPECT_EQ(user_tally.male_count, males);
    EXPECT_EQ(user_tally.age_sum, 1200u);
}

TEST_F(TallyTest, TheFileEndingEarlyEndsTheTally) {
    std::string file = test::user_list({poster("ONE", 5), poster("TWO", 7), poster("THREE", 9)});
    struct Case {
        const char* what;
        std::size_t length;
        int total;
        std::vector<std::string> ranked;
    } cases[] = {
        {"total_users beyond the file", file.size(), 500, {"Three #3", "Two #2", "One #1"}},
        {"the last record cut short", file.size() - 1, 3, {"Two #2", "One #1"}},
        {"record 0 cut short", 1000, 3, {}},
        {"an empty file", 0, 3, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        dir.write("data/USER.LST", file.substr(0, k.length));
        // Calling tally here would write a whole list over the shortened file. A record that
        // cannot be read in full is dropped, and the users before it keep their places.
        tally_file(k.total);
        EXPECT_TRUE(user_tally.tallied);
        for (std::size_t p = 0; p < 10; ++p)
            EXPECT_EQ(name(kTopPosters, static_cast<int>(p)), p < k.ranked.size() ? k.ranked[p] : ">NOBODY<");
    }
}

TEST_F(TallyTest, HandlesWithoutNulAreCutToTheirRoom) {
    UserRecord u = poster("", 3);
    // The handle has 31 bytes and no NUL among them. Reading on past its room would bring the Z
    // into the name.
    std::memset(u.bytes, 'q', 31);
    u.bytes[31] = 'Z';  // real name follows directly
    tally({u});
    EXPECT_EQ(name(kTopPosters, 0), "Q" + std::string(30, 'q') + " #1");
}

TEST_F(TallyTest, InsertShiftsTheRestDown) {
    TopTenTable t;
    for (auto& p : t.places) copy_text(p.name, ">NOBODY<", 254);
    // The table grows as 5; 9 5; 9 7 5; 9 9 7 5. The keys 0 and -3 are not above zero and change
    // nothing.
    for (int v : {5, 9, 7, 9, 0, -3}) insert_top_ten(t, static_cast<float>(v), ("v" + std::to_string(v)).c_str());
    const char* order[] = {"v9", "v9", "v7", "v5", ">NOBODY<"};
    for (int p = 0; p < 5; ++p) EXPECT_STREQ(t.places[p].name, order[p]) << p;
    // A full table takes only keys above its tenth place.
    for (int v = 20; v < 30; ++v) insert_top_ten(t, static_cast<float>(v), "big");
    insert_top_ten(t, 20.0f, "equal");
    EXPECT_STREQ(t.places[9].name, "big");
    EXPECT_EQ(t.places[9].value, 20.0f);
    // 21 goes below the 21 already there; the 20 drops out.
    insert_top_ten(t, 21.0f, "above");
    EXPECT_STREQ(t.places[8].name, "big");
    EXPECT_STREQ(t.places[9].name, "above");
    EXPECT_EQ(t.places[9].value, 21.0f);
}

TEST_F(TallyTest, MissingUserListEndsTheProgram) {
    // The total is not zero, so the scan has users to look for when the file turns out to be
    // missing.
    put_le16(bbs_status.bytes, 71, 3);
    EXPECT_EQ(tally_user_list({}).code, 0);
    EXPECT_EQ(fake.console.output, "Gathering/Tabulating data...please standby...data/USER.LST not found.\r\n");
    EXPECT_FALSE(user_tally.tallied);
}

}  // namespace
}  // namespace vane
