/*
 * Tests the screen of today's statistics, which joins values from the config and status records
 * with a tally made from the user list. The fixture fills both records at fixed byte offsets and
 * writes a list of three users. The first screen reads that list and keeps the result in
 * user_tally, so tests that don't need the reading set its tallied flag beforehand. Single values
 * are then changed in the records to check formatting, time windows and limits.
 */
#include "stats/todays_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bbsdata/user_tally.h"
#include "tests/bbsdata/support/host_files.h"
#include "tests/stats/support/screen_fixture.h"
#include "tests/support/record_fields.h"

namespace vane {
namespace {

class TodayTest : public test::ScreenTest {
protected:
    // Gives almost every line of the screen its own value, so a line that reads the wrong field is
    // noticed. The base SetUp runs first because it resets the state filled here.
    void SetUp() override {
        ScreenTest::SetUp();
        std::uint8_t* c = bbs_config.bytes;
        put_field_text(c, 772, 64, "Night Owl BBS");
        put_le16(c, 976, 250);
        put_le32(c, 5370, 12345);
        std::uint8_t* s = bbs_status.bytes;
        put_field_text(s, 0, 9, "12/22/26");
        put_field_text(s, 9, 9, "12/21/26");
        put_field_text(s, 53, 9, "12/20/26");
        // The number of users, shown as the total and used as the divisor of the average age. It
        // matches the three users written below.
        put_le16(s, 71, 3);
        put_le16(s, 75, 17);
        put_le16(s, 77, 4);
        put_le16(s, 79, 5);
        put_le16(s, 81, 6);
        put_le16(s, 83, 7);
        // 720 minutes print as 12:00 and as 50.00% of a day.
        put_le16(s, 85, 720);
        // The screen adds one to this count, so 999 is shown as 1,000.
        put_le32(s, 94, 999);
        put_le16(s, 100, 421);
        std::vector<UserRecord> users;
        // The ages add up to 91; divided by three users that is 30.33, shown as 30.
        for (std::uint8_t age : {20, 31, 40}) {
            UserRecord u = test::user("U");
            u.bytes[575] = age;
            users.push_back(u);
        }
        // Only the second user is marked female, which gives two male users and one female.
        users[1].bytes[496] = 'F';
        dir.write("data/USER.LST", test::user_list(users));
    }
};

TEST_F(TodayTest, TheWholeScreen) {
    // The result tests false when the screen has run to its end and the program may go on.
    EXPECT_FALSE(show_todays_statistics({}));
    std::vector<std::string> expected = {
        "Gathering/Tabulating data...please standby...data tabulated",
        "",
        "  -[ Night Owl BBS Statistics for 12/22/26 ]-",
        "",
        "WWIV version    : 4.21",
        "WWIV Reg. Number: 12345",
        "Active Today    : 12:00  (50.00%)",
        "Messages Today  : 4",
        "E-Mail Today    : 5",
        "Feedback Today  : 6",
        "Uploads Today   : 7",
        "Calls Today     : 17",
        "Last Date Active: 12/21/26",
        "GFiles Updated  : 12/20/26",
        "Calls to Date   : 1,000",
        "Male Users      : 2",
        "Female Users    : 1",
        "Average User Age: 30",
        "Total Users     : 3",
        "Max. User Slots : 250",
        "",
        "",
    };
    // The first expected line is written by the tally, before the screen itself. The last two are
    // a blank line and the empty piece after the final CR LF.
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(sysop_log_text(), "\r\n   \x03" "1VANE\x03" "2: \x03" "5viewed Today's Statistics");
}

TEST_F(TodayTest, ColoursOfLabelsValuesAndNone) {
    door_session.ansi = 1;
    // Marks the tally as done, so the user list isn't read and no gathering line is printed.
    user_tally.tallied = true;
    put_le32(bbs_config.bytes, 5370, 0);
    EXPECT_FALSE(show_todays_statistics({}));
    std::string out = fake.console.take_output();
    EXPECT_NE(out.find("\x1b[0;1;37;44m-[ Night Owl BBS Statistics for 12/22/26 ]-"), std::string::npos);
    // A registration number of 0 is replaced by NONE, which has a colour of its own that blinks.
    EXPECT_NE(out.find("\x1b[0;1;32;40mWWIV Reg. Number:\x1b[0;5;31;40m NONE"), std::string::npos);
    EXPECT_NE(out.find("\x1b[0;1;32;40mMessages Today  :\x1b[0;1;33;40m 4"), std::string::npos);
    // The percentage has a different colour from the time before it, so an escape sequence stands
    // between them.
    EXPECT_NE(out.find("\x1b[0;1;32;40mActive Today    :\x1b[0;1;33;40m 12:00  \x1b[0;1;37;40m(50.00%)"),
              std::string::npos);
}

TEST_F(TodayTest, ValuesAsStored) {
    user_tally.tallied = true;
    struct Case {
        const char* what;
        std::size_t offset;
        // Chooses both the record and the size: 2 is a 16-bit status field, 4 a 32-bit status
        // field and -4 a 32-bit config field.
        int width;
        // The largest call count checks the added one at the 32-bit limit: 0xFFFFFFFF plus 1 wraps
        // to 0. The other call counts are shown one higher too, as 0 becomes 1 and 1234566 becomes
        // 1,234,567.
        std::uint32_t value;
        std::string line;
    } cases[] = {
        {"registration 1", 5370, -4, 1, "WWIV Reg. Number: 1"},
        {"registration 0", 5370, -4, 0, "WWIV Reg. Number: NONE"},
        {"version 420", 100, 2, 420, "WWIV version    : 4.20"},
        {"no activity", 85, 2, 0, "Active Today    :  0:00  (0.00%)"},
        {"360 minutes", 85, 2, 360, "Active Today    :  6:00  (25.00%)"},
        {"over a day", 85, 2, 1500, "Active Today    : 25:00  (104.17%)"},
        {"no calls yet", 94, 4, 0, "Calls to Date   : 1"},
        {"calls wrap", 94, 4, 0xFFFFFFFFu, "Calls to Date   : 0"},
        {"many calls", 94, 4, 1234566, "Calls to Date   : 1,234,567"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Both records are copied and put back at the end of the pass, so each case changes one
        // field of the state made by SetUp.
        BbsConfig saved_config = bbs_config;
        BbsStatus saved_status = bbs_status;
        std::uint8_t* bytes = k.width < 0 ? bbs_config.bytes : bbs_status.bytes;
        if (k.width == 2)
            put_le16(bytes, k.offset, static_cast<std::uint16_t>(k.value));
        else
            put_le32(bytes, k.offset, k.value);
        EXPECT_FALSE(show_todays_statistics({}));
        std::vector<std::string> shown = lines();
        // Looks for the whole line anywhere on the screen, so the case depends on neither its
        // position nor the other lines.
        EXPECT_NE(std::find(shown.begin(), shown.end(), k.line), shown.end());
        bbs_config = saved_config;
        bbs_status = saved_status;
    }
}

TEST_F(TodayTest, TimeWindowsOnlyWhenSet) {
    user_tally.tallied = true;
    struct Case {
        const char* what;
        // Times in minutes after midnight: 785 is 13 * 60 + 5, shown as 1:05 pm, and 1439 is 11:59
        // pm. An event of 0 shows no line. A window is judged by its end, not its start: 30 to 0
        // is hidden, while 0 to 120 is shown as starting at 12:00 am.
        std::uint16_t event, net_start, net_end, chat_start, chat_end;
        std::vector<std::string> tail;
    } cases[] = {
        {"none", 0, 30, 0, 600, 0, {}},
        {"event", 785, 0, 0, 0, 0, {"External Event  :  1:05 pm"}},
        {"net only from midnight", 0, 0, 120, 0, 0, {"Net Only Between: 12:00 am and  2:00 am"}},
        {"chat", 0, 0, 0, 1200, 1439, {"Chat Between    :  8:00 pm and 11:59 pm"}},
        {"all",
         60,
         720,
         780,
         540,
         1020,
         {"External Event  :  1:00 am", "Net Only Between: 12:00 pm and  1:00 pm",
          "Chat Between    :  9:00 am and  5:00 pm"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case writes all five fields, so nothing is left over from the case before and no
        // copy has to be restored.
        put_le16(bbs_config.bytes, 986, k.event);
        put_le16(bbs_config.bytes, 4702, k.net_start);
        put_le16(bbs_config.bytes, 4704, k.net_end);
        put_le16(bbs_config.bytes, 982, k.chat_start);
        put_le16(bbs_config.bytes, 984, k.chat_end);
        EXPECT_FALSE(show_todays_statistics({}));
        std::vector<std::string> shown = lines();
        // The lines after "Max. User Slots", then the closing blank line.
        auto at = std::find(shown.begin(), shown.end(), "Max. User Slots : 250");
        // Must stop the test if the line is missing, since at + 1 would then step past the end.
        ASSERT_NE(at, shown.end());
        std::vector<std::string> tail(at + 1, shown.end());
        std::vector<std::string> expected = k.tail;
        expected.push_back("");
        expected.push_back("");
        EXPECT_EQ(tail, expected);
    }
}

TEST_F(TodayTest, AverageAgeWithNoUsersIsZero) {
    user_tally.tallied = true;
    // A sum above zero with no users would lead to a division by zero; the screen must show 0
    // instead. The tallied flag keeps this sum from being replaced by a real tally.
    user_tally.age_sum = 90;
    put_le16(bbs_status.bytes, 71, 0);
    EXPECT_FALSE(show_todays_statistics({}));
    std::vector<std::string> shown = lines();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Average User Age: 0"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Total Users     : 0"), shown.end());
}

TEST_F(TodayTest, TheTallyRunsOncePerRun) {
    EXPECT_FALSE(show_todays_statistics({}));
    // Called only to empty the console, so the next lines() holds the second screen alone.
    lines();
    // With the list gone, a second reading would fail. The counts checked below can therefore only
    // come from the tally that was kept.
    std::remove("data/USER.LST");
    EXPECT_FALSE(show_todays_statistics({}));
    std::vector<std::string> shown = lines();
    // The title is at index 1 and not 2, because the gathering line isn't printed again.
    EXPECT_EQ(shown[1], "  -[ Night Owl BBS Statistics for 12/22/26 ]-");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Male Users      : 2"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Average User Age: 30"), shown.end());
}

TEST_F(TodayTest, AMissingUserListEndsTheProgram) {
    std::remove("data/USER.LST");
    EXPECT_EQ(show_todays_statistics({}).code, 0);
    // Reads the console buffer directly, without cutting it into lines, so that its very end can
    // be compared.
    const std::string& out = fake.console.output;
    const std::string tail = "standby...data/USER.LST not found.\r\n";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);  // nothing of the screen follows
}

TEST(DayPercent, OfADayOf1440Minutes) {
    EXPECT_DOUBLE_EQ(day_percent_active(720), 50.0);
    EXPECT_DOUBLE_EQ(day_percent_active(360), 25.0);
    EXPECT_DOUBLE_EQ(day_percent_active(0), 0.0);
    EXPECT_DOUBLE_EQ(day_percent_active(1440), 100.0);
    // 65535 / 1440 * 100 is about 4551.04: the largest 16-bit value is neither capped nor wrapped.
    EXPECT_NEAR(day_percent_active(65535), 4551.04, 0.01);
}

}  // namespace
}  // namespace vane
