/*
 * Drives the bulletin editor through typed keys and checks the table in memory, the text on the
 * console and the bytes of VANEBULL.DAT. A test usually calls fill to build and save a known
 * table, queues the keys on the fake console, runs one maintenance routine and then compares.
 * Adding, inserting and modifying go on into the same field editor, so their scripts end with its
 * keys: a field number, the value, y or n, and Q to leave. What counts in most tests is whether
 * memory and file still agree afterwards.
 */
#include "bulletins/bulletin_maintenance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bulletins/bulletin_file.h"
#include "bulletins/bulletins_state.h"
#include "door/door_session.h"
#include "door/door_state.h"
#include "door/output.h"
#include "tests/bulletins/support/bulletin_fixture.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

using test::bulletin;

class MaintenanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_door_state();
        reset_bulletins_state();
        // Without colour codes the output is plain text, which the tests can search for whole
        // prompts and lines.
        door_session.ansi = 0;
        door_session.screen_width = 80;
        door_session.screen_lines = 24;
        door_session.seconds_left = 3600;
        // The logon time is 34,200 seconds after midnight, the same 9:30 the fake clock shows, so
        // no time has been used and the caller has the full hour.
        door_session.logon_time = 9 * 3600 + 30 * 60;
        fake.clock.set_local(2026, 12, 22, 9, 30, 0);
    }
    // Only slots 1..n used, titled "B1".."Bn", saved, as the file holds them.
    void fill(int n) {
        reset_bulletins_state();
        for (int s = 0; s < n; ++s)
            bulletin_table[s] = bulletin(("B" + std::to_string(s + 1)).c_str(), 100u + static_cast<unsigned>(s));
        // The table is built in memory and not read from the file, so the flag has to be set by
        // hand.
        bulletins_loaded = true;
        save_bulletins();
        // Tests of refused or abandoned changes compare the file with this copy afterwards.
        saved = dir.read("VANEBULL.DAT");
        // Taking the output here drops the message of the save, so that a later search finds only
        // what the tested call printed.
        fake.console.take_output();
    }
    // Unused slots at the end are dropped, but an empty title between used ones stays in the list
    // as "". That is how a gap left by an insert becomes visible.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (const BulletinEntry& e : bulletin_table) out.push_back(e.title);
        while (!out.empty() && out.back().empty()) out.pop_back();
        return out;
    }
    test::FakePlatform fake;
    test::TempDir dir;
    std::string saved;
};

TEST_F(MaintenanceTest, DefaultDateHasTwoDigitYearsEitherSideOf2000) {
    struct Case {
        int year, month, day;
        const char* text;
    } cases[] = {{1993, 1, 7, "01/07/93"}, {1999, 12, 31, "12/31/99"}, {2000, 1, 1, "01/01/00"},
                 {2026, 12, 22, "12/22/26"}, {2105, 6, 9, "06/09/05"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fake.clock.set_local(c.year, c.month, c.day, 12, 0, 0);
        // Eight characters and the closing NUL fill the buffer exactly.
        char date[9];
        default_bulletin_date(date);
        EXPECT_STREQ(date, c.text);
    }
}

TEST_F(MaintenanceTest, AddGivesTheDefaultsAndSaves) {
    fill(2);
    fake.console.type("1Third\ry" "Q");
    // With two slots used, the first free one is index 2. The keys choose field 1, type the title,
    // confirm it with y and leave with Q.
    edit_bulletin(FIRST_FREE_SLOT);
    const BulletinEntry& e = bulletin_table[2];
    EXPECT_STREQ(e.title, "Third");
    EXPECT_STREQ(e.path, "");
    EXPECT_STREQ(e.date, "12/22/26");
    EXPECT_EQ(e.stamp, static_cast<std::uint32_t>(fake.clock.now()));
    EXPECT_EQ(e.min_sl, 0);
    EXPECT_EQ(e.max_sl, 255);
    EXPECT_EQ(e.ar, 0);
    EXPECT_EQ(e.required, 0);
    // The file must equal the image of the whole table in memory, so this also covers the slots
    // that were not edited.
    EXPECT_EQ(dir.read("VANEBULL.DAT"), test::table_file_image());
    EXPECT_NE(fake.console.output.find("Bulletin data saved."), std::string::npos);
}

TEST_F(MaintenanceTest, FieldsAndTheirConfirmations) {
    fill(1);
    std::uint32_t stamp = bulletin_table[0].stamp;
    // A refused title, a 7-character date refused, then 8 letters taken;
    // a level of 300; AR P; then AR cleared by a blank.
    fake.console.type("1Other\rn" "3ABCDEFG\rABCDEFGH\ry" "5300\ry" "6-1\ry" "7P" "4y" "Q");
    edit_bulletin(0);
    // This is a reference into the table, so the checks after the second edit see the new values
    // through it.
    const BulletinEntry& e = bulletin_table[0];
    EXPECT_STREQ(e.title, "B1");
    EXPECT_STREQ(e.date, "ABCDEFGH");
    EXPECT_GT(e.stamp, stamp);
    // The level is kept in one byte: 300 - 256 = 44.
    EXPECT_EQ(e.min_sl, 44);
    // In one byte -1 becomes 255.
    EXPECT_EQ(e.max_sl, 255);
    // Each AR letter is one bit, counted from A as bit 0, so P is bit 15, or 0x8000.
    EXPECT_EQ(e.ar, 0x8000);
    EXPECT_EQ(e.required, 1);
    std::string out = fake.console.take_output();
    EXPECT_NE(out.find("Date format: mm/dd/yy.  Example: 01/07/93"), std::string::npos);
    EXPECT_NE(out.find("Read AR       : P"), std::string::npos);

    fake.console.type("7 " "2new.txt\ry" "Q");
    std::uint32_t dated = e.stamp;
    // The clock moves five seconds on, so a stamp renewed by mistake would differ from the one
    // remembered.
    fake.clock.advance_ms(5000);
    edit_bulletin(0);
    EXPECT_EQ(e.ar, 0);
    EXPECT_STREQ(e.path, "new.txt");
    EXPECT_EQ(e.stamp, dated);  // only a confirmed date renews the stamp
    EXPECT_EQ(dir.read("VANEBULL.DAT"), test::table_file_image());
}

TEST_F(MaintenanceTest, EditWithoutAChangeSavesNothing) {
    fill(1);
    fake.console.type("1x\rn" "Q");
    edit_bulletin(0);
    EXPECT_EQ(fake.console.output.find("Bulletin data saved."), std::string::npos);
    // All forty used: add does nothing at all.
    fill(40);
    // The console was emptied by fill, so the empty output checked next proves that not even a
    // prompt appeared.
    edit_bulletin(FIRST_FREE_SLOT);
    EXPECT_EQ(fake.console.output, "");
}

TEST_F(MaintenanceTest, SessionEndingDuringAnEditChangesAndSavesNothing) {
    // The session ends while the editor waits at each of these points.
    const char* scripts[] = {"1Half a title", "1Title\r", "4", "7", "3", "5300\r", ""};
    for (const char* keys : scripts) {
        SCOPED_TRACE(keys);
        // The pass before ended its session, and that mark must be cleared for this one. The reset
        // also wipes the values from SetUp, so they are set again below.
        reset_door_state();
        door_session.screen_width = 80;
        door_session.seconds_left = 3600;
        door_session.logon_time = 9 * 3600 + 30 * 60;
        fill(1);
        // Starting from a required bulletin, an unanswered question at field 4 that was taken as a
        // no would show up as a change.
        bulletin_table[0].required = 1;
        save_bulletins();
        saved = dir.read("VANEBULL.DAT");
        BulletinEntry before = bulletin_table[0];
        // Each script gets a console of its own, which hangs up once its keys are used up.
        test::FakePlatform local;
        local.clock.set_local(2026, 12, 22, 9, 30, 0);
        local.console.type(keys);
        local.console.hang_up_when_done();
        edit_bulletin(0);
        EXPECT_TRUE(door_session.session_ended);
        // Comparing the encoded records covers each field and also the old bytes behind the ends
        // of the texts, which comparing strings would miss.
        EXPECT_EQ(encode_bulletin(bulletin_table[0]), encode_bulletin(before));
        EXPECT_EQ(dir.read("VANEBULL.DAT"), saved);
    }
}

TEST_F(MaintenanceTest, DeleteClosesTheGap) {
    fill(5);
    BulletinEntry fifth = bulletin_table[4];
    fake.console.type("3\ry");
    delete_bulletin();
    EXPECT_EQ(titles(), (std::vector<std::string>{"B1", "B2", "B4", "B5"}));
    // The slot left behind keeps its old bytes but for the title.
    fifth.title[0] = '\0';
    EXPECT_EQ(encode_bulletin(bulletin_table[4]), encode_bulletin(fifth));
    EXPECT_EQ(dir.read("VANEBULL.DAT"), test::table_file_image());

    // The last slot of a full table.
    fill(40);
    // Nothing stands behind slot 40, so there is no entry to move up.
    fake.console.type("40\ry");
    delete_bulletin();
    EXPECT_EQ(titles().size(), 39u);

    // An unused slot, and a refusal.
    fill(2);
    fake.console.type("7\r");
    delete_bulletin();
    EXPECT_NE(fake.console.take_output().find("That bulletin slot unused."), std::string::npos);
    fake.console.type("1\rn");
    delete_bulletin();
    EXPECT_EQ(titles().size(), 2u);
    // Neither the unused slot nor the answer n may write the file, so it still matches the copy
    // made by fill.
    EXPECT_EQ(dir.read("VANEBULL.DAT"), saved);
}

TEST_F(MaintenanceTest, SlotPromptAsksAgainListsAndLeaves) {
    fill(3);
    // 41 asks again, '?' lists and asks again, then 2.
    fake.console.type("41\r?\r2\ry");
    delete_bulletin();
    std::string out = fake.console.take_output();
    EXPECT_EQ(titles(), (std::vector<std::string>{"B1", "B3"}));
    std::size_t first = out.find("Which bulletin to delete (Q=QUIT)? ");
    std::size_t second = out.find("Which bulletin to delete (Q=QUIT)? ", first + 1);
    std::size_t list = out.find("[ 1] B1");
    std::size_t third = out.find("Which bulletin to delete (Q=QUIT)? ", second + 1);
    ASSERT_NE(third, std::string::npos);
    // The listing has to come after the second prompt and before the third, which shows that 41
    // only asked again and that the question mark printed the list.
    EXPECT_LT(second, list);
    EXPECT_LT(list, third);
    EXPECT_NE(out.find("[ 4] ...Unused Slot..."), std::string::npos);

    // 0, nothing, Q and "41Q" leave without a question.
    for (const char* keys : {"0\r", "\r", "q\r", "41q\r", "-0\r"}) {
        SCOPED_TRACE(keys);
        fake.console.type(keys);
        delete_bulletin();
        std::string o = fake.console.take_output();
        // The search is for a capital D, as in the confirming question. The slot prompt itself has
        // a small d and does not match.
        EXPECT_EQ(o.find("Delete "), std::string::npos);
        EXPECT_EQ(o.find("unused"), std::string::npos);
    }
    // A negative number counts by its absolute value.
    fake.console.type("-1\ry");
    delete_bulletin();
    EXPECT_EQ(titles(), (std::vector<std::string>{"B3"}));
}

TEST_F(MaintenanceTest, InsertShiftsDownOrAppends) {
    fill(5);
    fake.console.type("2\ry" "1New two\ry" "Q");
    insert_bulletin();
    // The new entry takes slot 2 and the old entries 2 to 5 move down by one.
    EXPECT_EQ(titles(), (std::vector<std::string>{"B1", "New two", "B2", "B3", "B4", "B5"}));
    EXPECT_STREQ(bulletin_table[1].date, "12/22/26");
    EXPECT_EQ(bulletin_table[1].max_sl, 255);
    EXPECT_EQ(dir.read("VANEBULL.DAT"), test::table_file_image());

    fill(5);
    fake.console.type("30\ry" "1Appended\ry" "Q");
    insert_bulletin();
    // Slot 30 lies beyond the five used ones, so the entry goes to slot 6, directly behind them,
    // and no gap arises.
    EXPECT_EQ(titles(), (std::vector<std::string>{"B1", "B2", "B3", "B4", "B5", "Appended"}));

    // Left without a change: the gap stays in memory, the file as it was.
    fill(3);
    fake.console.type("1\ry" "Q");
    insert_bulletin();
    EXPECT_EQ(titles(), (std::vector<std::string>{"", "B1", "B2", "B3"}));
    // Insert moves the entries in memory only and leaves saving to the field editor, which saves
    // nothing when no field was changed.
    EXPECT_EQ(dir.read("VANEBULL.DAT"), saved);

    // A full table, and an empty one.
    fill(40);
    fake.console.type("2\r");
    insert_bulletin();
    EXPECT_NE(fake.console.take_output().find("All slots are filled.  Delete/Modify an entry."), std::string::npos);
    reset_bulletins_state();
    bulletins_loaded = true;
    // With an empty table no slot is asked for, so the keys begin directly with field 1 of the
    // editor.
    fake.console.type("1Only\ry" "Q");
    insert_bulletin();
    EXPECT_NE(fake.console.take_output().find("There are no entries presently.  Creating a new entry."),
              std::string::npos);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Only"}));
}

TEST_F(MaintenanceTest, ModifyAUsedSlotOrCreateTheLowestUnused) {
    fill(5);
    fake.console.type("2\ry" "1Two\ry" "Q");
    modify_bulletin();
    EXPECT_EQ(titles(), (std::vector<std::string>{"B1", "Two", "B3", "B4", "B5"}));
    fake.console.type("12\ry" "1Six\ry" "Q");
    // Slot 12 is unused, and after the y the new entry goes to slot 6, the lowest free one, and
    // not to the number typed.
    modify_bulletin();
    EXPECT_NE(fake.console.take_output().find("That bulletin slot unused.  Create a new entry? "), std::string::npos);
    EXPECT_EQ(titles(), (std::vector<std::string>{"B1", "Two", "B3", "B4", "B5", "Six"}));
}

TEST_F(MaintenanceTest, ListShowsTwentyLinesOfPairs) {
    fill(3);
    bulletin_table[39] = bulletin("A title longer than thirty-four characters, cut");
    list_bulletin_slots();
    std::string out = fake.console.output;
    EXPECT_EQ(out.substr(0, 1), "\x0c");
    // A column is the number in brackets, a blank and a title padded or cut to 34 characters, 39
    // in all. Two of them with a blank between make 79, one less than the screen width.
    EXPECT_NE(out.find("[ 1] B1                                 [ 2] B2                                \r\n"),
              std::string::npos);
    EXPECT_NE(out.find("[39] ...Unused Slot...                  [40] A title longer than thirty-four ch\r\n"),
              std::string::npos);
}

TEST_F(MaintenanceTest, MenuLoadsTheTableAndRunsItsItems) {
    fill(2);
    // Memory is emptied after the save, so the titles checked below can only come from the file
    // that the menu loads.
    reset_bulletins_state();
    fake.console.type("L " "D1\ry" "Q");
    bulletin_maintenance();
    EXPECT_TRUE(bulletins_loaded);
    EXPECT_EQ(titles(), (std::vector<std::string>{"B2"}));
    std::string out = fake.console.output;
    EXPECT_NE(out.find("[A]dd Bulletin Entry\r\n[D]elete Bulletin Entry\r\n[I]nsert New Bulletin Entry\r\n"
                       "[L]ist Bulletin Entries\r\n[M]odify Bulletin Entry\r\n\r\n[Q]uit\r\n\r\n"),
              std::string::npos);
    EXPECT_NE(out.find("Your choice: L\r\n"), std::string::npos);
}

}  // namespace
}  // namespace vane
