/*
 * Drives the main menu through a fake console: the keys are typed in advance, and the bytes
 * written are compared afterwards. The drawing and key tests use a small table whose items are
 * offered by flags and count their runs; later tests check the real table, the reasons for items
 * not offered, and the path from the opening question through the menu to the closing screen.
 * Options, door session, network list and counters are globals, so SetUp puts them back to a known
 * state before each test. A script has to end the menu itself, as a wait that finds no key ends
 * the session.
 */
#include "session/main_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bbsdata/bbs_files.h"
#include "bulletins/bulletin_file.h"
#include "door/door_session.h"
#include "door/key_input.h"
#include "door/output.h"
#include "platform/platform.h"
#include "session/options.h"
#include "session/program.h"
#include "session/program_state.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

// Items of a test menu: whether each is offered, and how often it ran.
bool offered[3];
int runs[3];
// The ending the B screen hands back.
Ending b_ending = kGoOn;

// The flag is read at the moment of the call, so an item can become available while the menu is
// running.
bool offer_b() { return offered[0]; }
bool offer_s() { return offered[1]; }
bool offer_y() { return offered[2]; }
// Hands back b_ending, so a test chooses whether the menu goes on after B or the program ends.
Ending run_b() {
    ++runs[0];
    door_println("bulletin screen");
    return b_ending;
}
Ending run_s() {
    ++runs[1];
    door_println("today screen");
    return kGoOn;
}
// Running Y makes S available from the next drawing on.
Ending run_y() {
    ++runs[2];
    offered[1] = true;
    door_println("your screen");
    return kGoOn;
}

// The four %s of a line take colour codes and print nothing when ANSI is off. The letter after the
// last %s starts the visible text: "%statistics" is %s followed by "tatistics", which gives
// "[S]tatistics for Today".
const MenuItem kTestItems[] = {
    {'B', "%s[%sB%s]%sulletin Maintenance", offer_b, run_b},
    {'S', "%s[%sS%s]%statistics for Today", offer_s, run_s},
    {'Y', "%s[%sY%s]%sour Statistics", offer_y, run_y},
};

// Searches again one character after each match, so overlapping matches count too.
std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first, because it would otherwise wipe the session values set below.
        reset_program_state();
        for (int i = 0; i < 3; ++i) {
            offered[i] = false;
            runs[i] = 0;
        }
        b_ending = kGoOn;
        door_session.ansi = 0;
        door_session.screen_width = 80;
        door_session.screen_lines = 24;
        // One hour, which the prompt shows as [01:00:00].
        door_session.seconds_left = 3600;
        LocalTime now = local_now();
        // Seconds since midnight; 13:45:31 gives 49531. A logon at the present moment means that
        // no time has been used yet.
        door_session.logon_time = now.hour * 3600 + now.minute * 60 + now.second;
        std::strcpy(program_title, "VANE v3.00");
    }
    // Leaving with Q must give an Ending that tests as false, so the program goes on after the
    // menu.
    void run_test_menu() { EXPECT_FALSE(run_main_menu(kTestItems, std::size(kTestItems))); }

    test::FakePlatform fake;
    test::TempDir dir;
};

TEST_F(MainMenuTest, DrawsTheOfferedItemsAndThePrompt) {
    offered[0] = offered[2] = true;
    fake.console.type("Q");
    run_test_menu();
    EXPECT_EQ(fake.console.take_output(),
              "\x0c"
              "\r\n"
              "[B]ulletin Maintenance\r\n"
              "[Y]our Statistics\r\n"
              "\r\n"
              "[01:00:00] Which option [B,Y,Q]: Q\r\n"
              "\r\n");
    EXPECT_EQ(runs[0] + runs[1] + runs[2], 0);
}

TEST_F(MainMenuTest, AnItemThatEndsTheProgramEndsTheMenuAtOnce) {
    offered[0] = offered[2] = true;
    b_ending = end_with(1);
    // B ends the program, so neither y nor q may have an effect: Y is not run and no further
    // prompt follows B's own line.
    fake.console.type("byq");
    Ending e = run_main_menu(kTestItems, std::size(kTestItems));
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(runs[0], 1);
    EXPECT_EQ(runs[2], 0);
    const std::string out = fake.console.take_output();
    EXPECT_EQ(out.substr(out.size() - std::strlen("bulletin screen\r\n")), "bulletin screen\r\n");
}

TEST_F(MainMenuTest, NothingOfferedLeavesOnlyQ) {
    // S, B and Y are not in the key set [Q], so they are passed over without echo or a new prompt.
    // The small q is accepted and echoed as Q.
    fake.console.type("SBYq");
    run_test_menu();
    const std::string out = fake.console.take_output();
    EXPECT_EQ(out, "\x0c\r\n\r\n[01:00:00] Which option [Q]: Q\r\n\r\n");
}

TEST_F(MainMenuTest, TheMenuIsRedrawnOnlyOnQuestionMark) {
    offered[0] = offered[2] = true;
    // s: not offered; y runs Y, which offers S; S: still not in the key set
    // of the last drawing; b runs B; ? draws again, now with S; s runs S.
    fake.console.type("sySb?sq");
    run_test_menu();
    const std::string out = fake.console.take_output();
    EXPECT_EQ(runs[0], 1);
    EXPECT_EQ(runs[1], 1);
    EXPECT_EQ(runs[2], 1);
    // Two drawings: the one at the start and the one for the question mark.
    EXPECT_EQ(count_of(out, "[B]ulletin Maintenance\r\n"), 2u);
    EXPECT_EQ(count_of(out, "[S]tatistics for Today\r\n"), 1u);
    // These prompts come at the start, after Y and after B. The first two s keys are ignored and
    // bring none.
    EXPECT_EQ(count_of(out, "Which option [B,Y,Q]: "), 3u);
    // One prompt follows the redraw and one follows S, which is now in the key set.
    EXPECT_EQ(count_of(out, "Which option [B,S,Y,Q]: "), 2u);
    // The redraw starts with blank lines, without the form feed that opens the first drawing.
    EXPECT_NE(out.find("Which option [B,Y,Q]: ?\r\n\r\n\r\n[B]ulletin Maintenance\r\n[S]tatistics for Today\r\n"
                       "[Y]our Statistics\r\n\r\n"),
              std::string::npos)
        << out;
    // After an item has run, only the prompt returns. It still lists [B,Y,Q] although S is offered
    // by now, since the key set changes only with a drawing.
    EXPECT_NE(out.find("Which option [B,Y,Q]: Y\r\n\r\nyour screen\r\n\r\n[01:00:00] Which option [B,Y,Q]: "),
              std::string::npos)
        << out;
}

TEST_F(MainMenuTest, ASysopKeyThatYieldsNothingBringsBackThePrompt) {
    offered[2] = true;
    // F8 is handled as a sysop key and gives the menu no key to act on, so the prompt is written
    // again without the item list.
    fake.console.press_extended(kScanF8);
    fake.console.type("q");
    run_test_menu();
    const std::string out = fake.console.take_output();
    EXPECT_EQ(count_of(out, "[Y]our Statistics"), 1u);
    EXPECT_EQ(count_of(out, "Which option [Y,Q]: "), 2u);
    EXPECT_EQ(runs[2], 0);
    // F8 gave five minutes, so the second tag shows them.
    EXPECT_NE(out.find("[01:05:00] Which option"), std::string::npos) << out;
}

TEST_F(MainMenuTest, AnEndedWaitRunsNoItemAndLeaves) {
    offered[1] = offered[2] = true;
    run_test_menu();  // no key: the wait times out
    const std::string out = fake.console.take_output();
    EXPECT_TRUE(door_session.session_ended);
    EXPECT_EQ(runs[1], 0);
    EXPECT_EQ(runs[2], 0);
    // The timeout tells the caller why the session ends, and no item is run on the way out.
    EXPECT_NE(out.find("Call back when you are there."), std::string::npos);
    EXPECT_EQ(out.find("today screen"), std::string::npos);
}

TEST_F(MainMenuTest, ItemLinesInTheirColours) {
    door_session.ansi = 1;
    print_menu_item(kTestItems[0]);
    const std::string a2 = "\x1b[0;32;40m", a7 = "\x1b[0;37;40m", a10 = "\x1b[0;1;32;40m", a11 = "\x1b[0;1;33;40m";
    // The brackets are green, the key bright yellow and the text bright green. The return to white
    // is sent twice, before the CR and again between CR and LF.
    EXPECT_EQ(fake.console.take_output(),
              a2 + "[" + a11 + "B" + a2 + "]" + a10 + "ulletin Maintenance" + a7 + "\r" + a7 + "\n");
}

TEST_F(MainMenuTest, TheRealTableKeepsItsOrder) {
    // The real keys must appear in this order, though not every letter has to be there. A key
    // outside the list fails, and so does a repeated one, since each position must be greater than
    // the last.
    const std::string order = "BNPRSTY";
    std::size_t last = 0;
    for (std::size_t i = 0; i < menu_item_count; ++i) {
        SCOPED_TRACE(menu_items[i].key);
        std::size_t at = order.find(menu_items[i].key);
        ASSERT_NE(at, std::string::npos);
        // The first item has no predecessor; its position may be 0, which is also the starting
        // value of last.
        if (i > 0) {
            EXPECT_GT(at, last);
        }
        last = at;
        // The line format names its own key.
        EXPECT_EQ(std::string(menu_items[i].line_format).substr(0, 7), std::string("%s[%s") + menu_items[i].key + "%");
    }
}

TEST_F(MainMenuTest, BulletinMaintenanceOnlyForTheSysopWithBulletinsOn) {
    const MenuItem* b = nullptr;
    for (std::size_t i = 0; i < menu_item_count; ++i)
        if (menu_items[i].key == 'B') b = &menu_items[i];
    ASSERT_NE(b, nullptr);
    // The sysop flag and the bulletin switch decide together and the security level plays no part:
    // a sysop at level 10 is offered B, while a caller at 255 without the flag is not.
    struct Case {
        std::int16_t is_sysop;
        std::int16_t security_level;
        std::uint8_t bulletins_enabled;
        bool offered;
    } cases[] = {{1, 10, 1, true}, {1, 255, 0, false}, {0, 255, 1, false}, {0, 10, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.is_sysop << " " << c.security_level << " " << int(c.bulletins_enabled));
        door_session.is_sysop = c.is_sysop;
        door_session.security_level = c.security_level;
        program_options.bulletins_enabled = c.bulletins_enabled;
        EXPECT_EQ(b->offered(), c.offered);
    }
}

TEST_F(MainMenuTest, AReasonIsGivenExactlyForTheItemsNotOffered) {
    // Every switch, the sysop flag, a network node and a bulletin in use,
    // each on and off.
    network_list.entries.reset(new NetworkEntry[1]);
    network_list.count = 1;
    std::strcpy(network_list.entries[0].network_name, "TestNet");
    // Each of the ten bits drives one condition, so the 1,024 rounds cover every combination.
    // Round 528, for example, sets bits 4 and 9: the network item is switched on and one network
    // exists, but its node number is 0, so N must come with a reason.
    for (unsigned bits = 0; bits < (1u << 10); ++bits) {
        SCOPED_TRACE(bits);
        ProgramOptions& o = program_options;
        o.bulletins_enabled = bits & 1;
        o.menu_today = (bits >> 1) & 1;
        o.menu_past30 = (bits >> 2) & 1;
        o.menu_top_ten = (bits >> 3) & 1;
        o.menu_network = (bits >> 4) & 1;
        o.menu_yours = (bits >> 5) & 1;
        door_session.is_sysop = static_cast<std::int16_t>((bits >> 6) & 1);
        network_list.entries[0].network_node = static_cast<std::uint16_t>((bits >> 7) & 1) * 42;
        network_list.count = static_cast<std::int16_t>((bits >> 9) & 1);
        // Cleared before the selection so that nothing of the previous round's network is left
        // when the list is empty.
        current_network = {};
        select_network(0);
        // An empty title marks the bulletin slot as not in use.
        std::strcpy(bulletin_table[3].title, (bits >> 8) & 1 ? "Rules" : "");
        for (std::size_t i = 0; i < menu_item_count; ++i) {
            SCOPED_TRACE(menu_items[i].key);
            std::string why = why_not_offered(menu_items[i].key);
            // Checked both ways: an item may not be hidden without a reason, nor offered while a
            // reason is given.
            EXPECT_EQ(menu_items[i].offered(), why.empty()) << why;
        }
    }
    program_options = {};
    door_session.is_sysop = 0;
    current_network = {};
    EXPECT_EQ(why_not_offered('P'), "switched off (line 6 of VANE.CFG)");
    // Bulletins are switched off here as well, so the sysop reason takes precedence over the
    // switch.
    EXPECT_EQ(why_not_offered('B'), "the caller is not the sysop (line 12 of the chain file is 0)");
    program_options.menu_network = 1;
    network_list.count = 0;
    EXPECT_EQ(why_not_offered('N'), "the board runs no networks (STATUS.DAT's network version is 0)");
    network_list.count = 1;
    network_list.entries[0].network_node = 0;
    // Selected again because the node number was changed in the list after the last selection.
    select_network(0);
    EXPECT_EQ(why_not_offered('N'), "this system's node number in TestNet is 0");
}

TEST_F(MainMenuTest, WithEverySwitchOffTheMenuOffersOnlyQ) {
    door_session.is_sysop = 1;
    door_session.security_level = 255;
    // y answers the question, ? draws the menu again, q leaves it, and the two blanks answer the
    // two pauses of the closing.
    fake.console.type("y?q  ");
    EXPECT_FALSE(information_screens());
    const std::string out = fake.console.take_output();
    EXPECT_EQ(count_of(out, "Which option [Q]: "), 2u);
    EXPECT_EQ(out.find("]ulletin"), std::string::npos);
}

TEST_F(MainMenuTest, TheQuestionAndTheClosing) {
    std::string erase;
    // One step back, blank, step back for each of the seven characters of [PAUSE].
    for (int i = 0; i < 7; ++i) erase += "\b \b";
    const std::string closing = "[PAUSE]" + erase + "\x0c\r\nThank you for using VANE v3.00.\r\n\r\n[PAUSE]" + erase;
    // Enter alone counts as No, and the full word is echoed for either key.
    for (const char* answer : {"n", "\r"}) {
        SCOPED_TRACE(answer);
        fake.console.type(std::string(answer) + "  ");
        EXPECT_FALSE(information_screens());
        EXPECT_EQ(fake.console.take_output(),
                  "Would you care to view any of the extended information screens? No\r\n" + closing);
    }
    fake.console.type("yq  ");
    EXPECT_FALSE(information_screens());
    const std::string out = fake.console.take_output();
    // The question with its answer Yes and the line end is 69 characters long.
    EXPECT_EQ(out.substr(0, 69), "Would you care to view any of the extended information screens? Yes\r\n");
    EXPECT_NE(out.find("Which option [Q]: Q\r\n\r\n" + closing), std::string::npos) << out;

    door_session.ansi = 1;
    fake.console.type("  ");
    closing_screen("VANE v3.00");
    EXPECT_NE(fake.console.take_output().find("\x1b[0;32;40mThank you for using \x1b[0;1;32;40mVANE v3.00"
                                              "\x1b[0;32;40m.\x1b[0;37;40m\r"),
              std::string::npos);
}

TEST_F(MainMenuTest, AnEndedSessionGoesStraightThrough) {
    end_session();
    fake.console.type("yq");
    // Keys are waiting, yet the question, the menu and the closing are all skipped without a byte
    // of output.
    EXPECT_FALSE(information_screens());
    EXPECT_EQ(fake.console.output, "");
}

}  // namespace
}  // namespace vane
