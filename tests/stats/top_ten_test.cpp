/*
 * Tests the top-ten screen, which prints four pairs of rankings side by side and waits for a key
 * after each pair. The fixture writes three users whose few non-zero fields decide who appears in
 * which table, and the expected lines are put together by small padding helpers. Keys must be
 * scripted before the screen is called, because one call runs through all its pauses. Other tests
 * mark the tally as done and use the tables as they stand, or fill them by hand.
 */
#include "door/text.h"
#include "stats/top_ten.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bbsdata/user_tally.h"
#include "tests/bbsdata/support/host_files.h"
#include "tests/stats/support/screen_fixture.h"

namespace vane {
namespace {

// Fills with spaces on the right. Text as long as the width or longer comes back whole, and the
// test of long names depends on this.
std::string padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}
std::string right(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}
// Builds a line of two columns, each a name padded to 31 and a value set right in 7. With the
// spaces between them a row of short names is 79 characters, one less than the screen width of 80.
std::string row(const std::string& left, const std::string& left_value, const std::string& right_name,
                const std::string& right_value) {
    return padded(left, 31) + " " + right(left_value, 7) + " " + padded(right_name, 31) + " " + right(right_value, 7);
}
// What a row shows when neither table has anyone for that place.
const std::string kNobodyRow = row(">NOBODY<", "0", ">NOBODY<", "0");
// The prompt stays in the captured output along with its removal: backspace, space, backspace,
// seven times, once for each character of [PAUSE].
const std::string kPause = "[PAUSE]" + std::string() + "\b \b\b \b\b \b\b \b\b \b\b \b\b \b";

class TopTenTest : public test::ScreenTest {
protected:
    // Three users with names in different cases; the screen shows them as "Alice #1" and "Bob #2",
    // with the number being the place in the list. Fields not set here should stay out of the
    // rankings.
    void SetUp() override {
        ScreenTest::SetUp();
        put_le16(bbs_status.bytes, 71, 3);
        UserRecord a = test::user("ALICE");
        put_le16(a.bytes, 694, 300);  // posts
        put_le16(a.bytes, 696, 10);   // e-mail
        // Seconds online, shown in minutes: 5460 / 60 = 91.
        put_le_float(a.bytes, 876, 5460.0f);
        UserRecord b = test::user("bob");
        put_le16(b.bytes, 694, 250);
        put_le16(b.bytes, 696, 20);
        // This count is added to the e-mail of offset 696, so the second user ranks first with 20
        // + 2 = 22, ahead of the 10 of the first user.
        put_le16(b.bytes, 698, 2);
        UserRecord c = test::user("CAROL");
        put_le16(c.bytes, 716, 7);
        put_le32(c.bytes, 792, 123456);
        dir.write("data/USER.LST", test::user_list({a, b, c}));
    }
    // One pause key for each pair, each arriving while its pause waits.
    void script_pauses(int pauses) {
        // Keys are queued here and used up by the next screen, so a test that shows the screen
        // again must script them again.
        for (int i = 0; i < pauses; ++i) fake.console.type_at(1000, "x");
    }
};

TEST_F(TopTenTest, FourPairsInColumns) {
    // One key for each of the four pairs.
    script_pauses(4);
    EXPECT_FALSE(show_top_ten({true, true}));
    std::vector<std::string> shown = lines();
    std::vector<std::string> expected = {"Gathering/Tabulating data...please standby...data tabulated"};
    // Adds the lines of one pair: title, blank line, ten rows, blank line, pause and the blank
    // line after it. Places beyond the given rows are filled with the nobody row.
    auto pair = [&](const std::string& title, const std::vector<std::string>& rows) {
        expected.push_back(title);
        expected.push_back("");
        for (int p = 0; p < 10; ++p)
            expected.push_back(p < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(p)] : kNobodyRow);
        expected.push_back("");
        expected.push_back(kPause);
        expected.push_back("");
    };
    // A user with a value of zero takes no place: the third user has no posts and no e-mail, so
    // only two rows have names.
    pair(right("Top Ten Posters", 28) + right("Top Ten E-Mailers", 39),
         {row("Alice #1", "300", "Bob #2", "22"), row("Bob #2", "250", "Alice #1", "10")});
    // Nobody has calls but one user has time online, so the left half of the first row is empty
    // while the right half is filled. The two tables of a pair are ranked separately.
    pair(right("Top Ten Callers", 28) + right("Top Ten Time Online", 42), {row(">NOBODY<", "0", "Alice #1", "91")});
    pair(right("Top Ten Uploaders (Files)", 32) + right("Top Ten Uploaders (KB)", 38), {});
    pair(right("Top Ten Downloaders (Files)", 34) + right("Top Ten Downloaders (KB)", 38),
         {row("Carol #3", "7", "Carol #3", "123456")});
    expected.push_back("");
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(sysop_log_text(), "\r\n   \x03" "1VANE\x03" "2: \x03" "5viewed Top Ten Statistics");
}

TEST_F(TopTenTest, ExclusionLinesFollowTheSwitches) {
    const std::string one = "Sysop Sally not included in listing.";
    const std::string others = "Sysop Sally not included in listing, nor are any other 255 SL holders.";
    struct Case {
        // The first switch set to false adds the line about the sysop, the second set to false
        // adds the line about the other 255 holders. With both false, both lines appear, in that
        // order.
        RankingSwitches switches;
        std::vector<std::string> lines;
    } cases[] = {
        {{true, true}, {}},
        {{false, true}, {one}},
        {{true, false}, {others}},
        {{false, false}, {one, others}},
    };
    // Leaves out the gathering line, so that the exclusion lines, if there are any, are the first
    // of the output.
    user_tally.tallied = true;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.lines.size());
        script_pauses(4);
        EXPECT_FALSE(show_top_ten(k.switches));
        std::vector<std::string> shown = lines();
        std::vector<std::string> head(shown.begin(), shown.begin() + static_cast<long>(k.lines.size()));
        EXPECT_EQ(head, k.lines);
        // The first title follows the exclusion lines at once, with no blank line between.
        EXPECT_EQ(shown[k.lines.size()], right("Top Ten Posters", 28) + right("Top Ten E-Mailers", 39));
    }
}

TEST_F(TopTenTest, ColoursOfTheRows) {
    door_session.ansi = 1;
    door_session.caller_record_loaded = false;
    script_pauses(4);
    EXPECT_FALSE(show_top_ten({false, true}));
    std::string out = fake.console.take_output();
    EXPECT_NE(out.find("\x1b[0;1;31;40mSysop Sally not included in listing."), std::string::npos);
    EXPECT_NE(out.find("\x1b[0;32;40m             Top Ten Posters"), std::string::npos);
    // Names and values have different colours, so the escape sequences stand between the padded
    // name and its number.
    EXPECT_NE(out.find("\x1b[0;1;33;40m" + padded("Alice #1", 31) + " \x1b[0;1;32;40m    300 \x1b[0;1;33;40mBob #2"),
              std::string::npos);
}

TEST_F(TopTenTest, AnAbortAfterTheThirdRowEndsWithThatPairsPause) {
    // Space asks whether to abort: No twice, then Yes.
    fake.console.type(" N N Y");
    // One key is enough, because the abort ends the screen after the first pair.
    script_pauses(1);
    EXPECT_FALSE(show_top_ten({true, true}));
    std::vector<std::string> shown = lines();
    // The seven remaining rows and the other three pairs are missing, but the blank line and the
    // pause of the first pair still come.
    std::vector<std::string> expected = {
        "Gathering/Tabulating data...please standby...data tabulated",
        right("Top Ten Posters", 28) + right("Top Ten E-Mailers", 39),
        "",
        row("Alice #1", "300", "Bob #2", "22"),
        "Do you wish to abort listing? No",
        row("Bob #2", "250", "Alice #1", "10"),
        "Do you wish to abort listing? No",
        kNobodyRow,
        "Do you wish to abort listing? Yes",
        "",
        kPause,
        "",
        "",
    };
    EXPECT_EQ(shown, expected);
}

TEST_F(TopTenTest, LongNamesAreNotCut) {
    user_tally.tallied = true;
    // With the tally marked as done nothing fills the tables, so the names of the empty places are
    // written here by hand.
    for (auto& table : user_tally.top_tables)
        for (auto& place : table.places) copy_text(place.name, ">NOBODY<", 254);
    std::string long_name(254, 'L');
    // The limit of 254 leaves room for all 254 letters, as the row below expects the whole name.
    copy_text(user_tally.top_tables[kTopPosters].places[0].name, long_name.c_str(), 254);
    user_tally.top_tables[kTopPosters].places[0].value = 1;
    script_pauses(4);
    EXPECT_FALSE(show_top_ten({true, true}));
    std::vector<std::string> shown = lines();
    // A name longer than its 31 columns is printed in full and pushes the value and the right half
    // along.
    EXPECT_NE(std::find(shown.begin(), shown.end(), row(long_name, "1", ">NOBODY<", "0")), shown.end());
}

TEST_F(TopTenTest, AnEndedSessionShowsNothingMore) {
    user_tally.tallied = true;
    // No pause keys are scripted: after the end of the session the call must return without
    // waiting and without printing even a line end.
    end_session();
    EXPECT_FALSE(show_top_ten({true, true}));
    EXPECT_EQ(fake.console.output, "");
}

}  // namespace
}  // namespace vane
