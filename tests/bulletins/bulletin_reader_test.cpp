/*
 * Runs read_bulletins against a fake console and checks the text it prints, the sysop log it
 * writes and the state it leaves. The fixture clears the global door, bulletin and user state,
 * sets up a caller and marks the table as loaded. A test then fills bulletin_table in memory and
 * passes its keys to read(), which hands back the output of one visit. For a caller who has logged
 * on before, a slot is new when its stamp is later than the last visit, and a required new slot
 * holds the caller in the reader until it is opened.
 */
#include "bulletins/bulletin_reader.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "bbsdata/user_record.h"
#include "bulletins/bulletin_file.h"
#include "bulletins/bulletins_state.h"
#include "door/door_session.h"
#include "door/door_state.h"
#include "tests/bulletins/support/bulletin_fixture.h"
#include "tests/bulletins/support/caller_fixture.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

using test::bulletin;

constexpr std::uint32_t kLastVisit = 760000000;
constexpr std::uint32_t kNew = kLastVisit + 1;
constexpr std::uint32_t kOld = kLastVisit;  // equal is not newer

// The members are built before SetUp runs, so files can already be written there. Relative names
// such as SYSOP.LOG resolve inside `dir`.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_door_state();
        reset_bulletins_state();
        reset_user_record();
        // Stamps are compared with this last visit, and the printed date plays no part: the slots
        // show 01/07/93, which is before 12/20/93, yet those stamped 760000001 get their star.
        test::set_up_bulletin_caller(50, 0, "12/20/93", kLastVisit);
        // Without this the reader would load the table from disk instead of using the slots a test
        // has put in memory.
        bulletins_loaded = true;
        std::string long_text;
        // Thirty lines are more than the caller's 24-line screen holds, so a paged display of this
        // file takes more than one screen.
        for (int i = 1; i <= 30; ++i) long_text += "Line " + std::to_string(i) + " of the long bulletin\r\n";
        dir.write("long.txt", long_text);
        dir.write("short.txt", "A short bulletin.\r\n");
    }
    // The output of one visit, from its start to the reader's return. Each
    // group of keys arrives a second after the one before, so that a
    // display does not take the next group as abort or pause keys.
    std::string read(std::initializer_list<const char*> keys) {
        for (const char* k : keys) fake.console.type_at(1000, k);
        read_bulletins();
        return fake.console.take_output();
    }
    static std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        // The search resumes one character after each match, so overlapping matches are counted
        // too.
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    test::FakePlatform fake;
    test::TempDir dir;
};

TEST_F(ReaderTest, UpToTwentyInOneColumn) {
    for (int s = 0; s < 20; ++s) bulletin_table[s] = bulletin(("Title " + std::to_string(s + 1)).c_str(), kNew);
    bulletin_table[3].required = 1;
    bulletin_table[5].stamp = kOld;
    // Slot 3 is listed as number 4 and is both required and new, so it has to be opened before Q
    // can end the visit.
    std::string out = read({"4\r", "Q\r"});
    EXPECT_EQ(out.find("'*' Denotes new/updated bulletin.  'R' Denotes a required reading bulletin.\r\n"), 0u);
    // Five characters follow the date in every row: two blanks, a star or blank, a blank, and an R
    // or blank. Bulletin 4 below ends in "  * R", and bulletin 6, whose stamp is old, in five
    // blanks.
    EXPECT_NE(out.find("\r\n[ 1] Title 1                                       01/07/93  *  \r\n[ 2] Title 2"),
              std::string::npos);
    EXPECT_NE(out.find("\r\n[ 4] Title 4                                       01/07/93  * R\r\n"), std::string::npos);
    EXPECT_NE(out.find("\r\n[ 6] Title 6                                       01/07/93     \r\n"), std::string::npos);
    EXPECT_NE(out.find("\r\n[20] Title 20                                      01/07/93  *  \r\n\r\n["),
              std::string::npos);
    EXPECT_NE(out.find("] View which bulletin (Q=Quit)? "), std::string::npos);
}

TEST_F(ReaderTest, TwentyOneInTwoColumnsWithTheLastAlone) {
    // One slot more than the single column takes. Numbers then run across the row, not down,
    // titles are cut short to make room, and the odd last entry gets a row to itself.
    for (int s = 0; s < 21; ++s)
        bulletin_table[s] = bulletin(("A rather long title number " + std::to_string(s + 1)).c_str(), kNew);
    std::string out = read({"Q\r"});
    EXPECT_NE(out.find("\r\n[ 1] A rather long title  01/07/93  *   [ 2] A rather long title  01/07/93  *  \r\n"),
              std::string::npos);
    EXPECT_NE(out.find("\r\n[19] A rather long title  01/07/93  *   [20] A rather long title  01/07/93  *  \r\n"
                       "[21] A rather long title  01/07/93  *  \r\n["),
              std::string::npos);
}

// Positions count readable slots only. Level 50 is below the 200 that slot 1 asks for, so slots 0,
// 2, 3 and 4 become numbers 1 to 4, and the two that are owed are 2 and 4.
TEST_F(ReaderTest, QuitIsRefusedUntilEveryOwedBulletinIsOpened) {
    bulletin_table[0] = bulletin("Plain", kNew, 0, 0, 255, 0, "short.txt");
    bulletin_table[1] = bulletin("Hidden", kNew, 1, 200, 255);  // not readable: no position
    bulletin_table[2] = bulletin("Must read", kNew, 1, 0, 255, 0, "long.txt");
    bulletin_table[3] = bulletin("Old required", kOld, 1, 0, 255, 0, "short.txt");  // not new: not owed
    bulletin_table[4] = bulletin("Also must", kNew, 1, 0, 255, 0, "long.txt");
    // Q while owed, Enter while owed, open 2 (paged: C), Q (3 still owed),
    // open 4, then the list once more before Q is honoured.
    std::string out = read({"Q\r", "\r", "2\r", "C", "Q\r", "4\r", "N", "C", "Q\r"});
    const std::string owed = "Sysop Sally requires you read to the following bulletin(s):\r\n";
    // Q and a bare Enter are refused alike, each with the full list of what is owed. Once 2 has
    // been opened, the next refusal names 4 alone.
    EXPECT_EQ(count(out, owed + "2, 4\r\n\r\n"), 2u);
    EXPECT_EQ(count(out, owed + "4\r\n\r\n"), 1u);
    EXPECT_EQ(count(out, owed), 3u);
    // One prompt for each entry made at the list: Q, Enter, 2, Q, 4 and the final Q. The C and N
    // keys are taken by the display.
    EXPECT_EQ(count(out, "View which bulletin"), 6u);
    EXPECT_STREQ(door_session.sysop_name, "Sysop Sally");  // proper-cased in place
    // The owed bulletins were shown paged; the listing after the last one
    // has no 'R' left and Q is then honoured.
    EXPECT_EQ(count(out, "[C]ontinuous or [N]ext Page: "), 2u);
    std::size_t last_list = out.rfind("'*' Denotes");
    std::string tail = out.substr(last_list);
    // Number 3 is still in this listing with its required flag set, so the check also shows that a
    // required bulletin which is not new carries no R.
    EXPECT_EQ(tail.find(" R\r\n"), std::string::npos);
    EXPECT_NE(tail.find("[ 3] Old required"), std::string::npos);
    EXPECT_NE(tail.find("[ 4] Also must                                     01/07/93     \r\n"), std::string::npos);
    EXPECT_NE(tail.find("[ 2] Must read                                     01/07/93     \r\n"), std::string::npos);
}

TEST_F(ReaderTest, OpenedBulletinLosesItsStarAndAnAbortableViewIsUsed) {
    bulletin_table[0] = bulletin("Plain", kNew, 0, 0, 255, 0, "long.txt");
    bulletin_table[1] = bulletin("Other", kNew);
    // The bulletin is not required, so no paging key is needed between opening it and leaving.
    std::string out = read({"1\r", "Q\r"});
    EXPECT_EQ(count(out, "[C]ontinuous or [N]ext Page: "), 0u);  // not paged
    EXPECT_NE(out.find("Line 30 of the long bulletin"), std::string::npos);
    std::size_t second = out.rfind("'*' Denotes");
    EXPECT_NE(out.substr(0, second).find("[ 1] Plain                                         01/07/93  *  "),
              std::string::npos);
    EXPECT_NE(out.substr(second).find("[ 1] Plain                                         01/07/93     "),
              std::string::npos);
    EXPECT_NE(out.substr(second).find("[ 2] Other                                         01/07/93  *  "),
              std::string::npos);
    // The marks last only for this visit: the next visit marks it again.
    out = read({"Q\r"});
    EXPECT_NE(out.find("[ 1] Plain                                         01/07/93  *  "), std::string::npos);
}

TEST_F(ReaderTest, NumbersOutsideTheListAndLettersShowNothing) {
    bulletin_table[0] = bulletin("Only", kNew, 0, 0, 255, 0, "missing.txt");
    // The list has one entry, so 2 is out of range and x is no number. Both just bring the prompt
    // back, which with 1 and Q makes four prompts.
    std::string out = read({"2\r", "x\r", "1\r", "Q\r"});
    EXPECT_EQ(count(out, "View which bulletin"), 4u);
    // A file that does not open is reported by the display.
    EXPECT_EQ(count(out, "missing.txt not found!"), 1u);
    EXPECT_EQ(out.find("requires you read"), std::string::npos);
}

TEST_F(ReaderTest, SysopLogNotesTheVisitOrTheLevelTooLow) {
    // The caller's level is 50: a minimum of 0 lets the visit go ahead and be logged, while 200
    // leaves nothing to list, so only the refusal is logged. The log strings are split after \x03
    // because a hex escape would take the digit that follows as part of itself.
    struct Case {
        std::uint8_t min_sl;
        const char* log;
        bool listed;
    } cases[] = {
        {0, "\r\n   \x03" "1VANE\x03" "2: \x03" "5viewed Bulletins", true},
        {200, "\r\n   \x03" "1VANE\x03" "2: user SL too low to view any bulletins", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        // The whole log file is compared, so an entry left by the case before would spoil the
        // match.
        std::remove("SYSOP.LOG");
        bulletin_table[0] = bulletin("One", kNew, 1, c.min_sl, 255);
        std::string out = read({"1\r", "Q\r"});
        EXPECT_EQ(dir.read("SYSOP.LOG"), c.log);
        if (!c.listed) {
            EXPECT_EQ(out, "");
        }
    }
    // An empty table: nothing at all.
    std::remove("SYSOP.LOG");
    // The reset empties the table but also clears the loaded flag, which must be set again or the
    // reader would go to the disk.
    reset_bulletins_state();
    bulletins_loaded = true;
    EXPECT_EQ(read({}), "");
    EXPECT_FALSE(dir.exists("SYSOP.LOG"));
}

TEST_F(ReaderTest, NeverLoggedOnOwesEveryRequiredBulletinOnEachVisit) {
    // No 32-bit stamp can be later than 0xFFFFFFFF, so the star and the R below can come only from
    // the "Never." date.
    test::set_up_bulletin_caller(50, 0, "Never.", 0xFFFFFFFFu);
    bulletin_table[0] = bulletin("Rules", kOld, 1, 0, 255, 0, "short.txt");
    std::string out = read({"Q\r", "1\r", "Q\r"});
    EXPECT_NE(out.find("[ 1] Rules                                         01/07/93  * R"), std::string::npos);
    EXPECT_NE(out.find("following bulletin(s):\r\n1\r\n"), std::string::npos);
    // Opening the bulletin settled the debt for that visit alone; the same keys meet the same
    // refusal again.
    out = read({"Q\r", "1\r", "Q\r"});
    EXPECT_NE(out.find("following bulletin(s):\r\n1\r\n"), std::string::npos);
}

TEST_F(ReaderTest, EndedSessionLeavesTheReader) {
    bulletin_table[0] = bulletin("Rules", kNew, 1, 0, 255, 0, "short.txt");
    // The caller hangs up while a bulletin is owed.
    fake.console.type("Q\r");
    // Q is refused because bulletin 1 is owed, and no more keys follow. The reader has to notice
    // the ended session here, or it would keep asking.
    fake.console.hang_up_when_done();
    read_bulletins();
    EXPECT_TRUE(door_session.session_ended);
    // And a reader entered after the end does nothing.
    fake.console.take_output();
    read_bulletins();
    EXPECT_EQ(fake.console.output, "");
}

TEST_F(ReaderTest, LoadsTheTableWhenNotYetLoaded) {
    bulletin_table[0] = bulletin("From the file", kNew, 0, 0, 255, 0, "short.txt");
    save_bulletins();
    // Clears the slots and undoes the loaded flag from SetUp, so the title found below must have
    // come from the saved file.
    reset_bulletins_state();
    fake.console.take_output();
    std::string out = read({"Q\r"});
    EXPECT_TRUE(bulletins_loaded);
    EXPECT_NE(out.find("[ 1] From the file"), std::string::npos);
}

}  // namespace
}  // namespace vane
