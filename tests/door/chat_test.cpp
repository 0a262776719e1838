/*
 * Exercises the sysop chat by scripting timed key presses on a fake console, then comparing the
 * screen output, the session fields and the fake clock. Some tests call chat_mode directly, while
 * others enter chat with F10 through ask_question, read_key or get_key. The tests share the global
 * door_session, which SetUp resets before each one. A closing /quitchat line is followed by a
 * four-second wait, which counts as chat time in the totals below.
 */
#include "door/chat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "door/door_session.h"
#include "door/door_state.h"
#include "door/key_input.h"
#include "door/line_input.h"
#include "door/output.h"
#include "door/text.h"
#include "door/time_limit.h"
#include "tests/support/fake_platform.h"

namespace vane {
namespace {

constexpr const char* kQuestion = "Would you care to view any of the extended information screens? ";
// The tests compare this text exactly, so the name in it must match the sysop_name that SetUp
// stores.
constexpr const char* kEngaged = "\r\n\r\nChat Mode Engaged - Sally is here.\r\n\r\n\r\n";
constexpr const char* kDisengaged = "Chat Mode Disengaged.\r\n\r\n";

class ChatTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_door_state();
        fake.clock.set_local(1994, 2, 1, 10, 0, 0);
        DoorSession& s = door_session;
        s.screen_width = 80;
        s.seconds_left = 3600;
        // 36000 seconds is 10:00:00, the time the fake clock was just set to, so no session time
        // has been used when a test starts.
        s.logon_time = 10 * 3600;
        copy_text(s.sysop_name, "Sally", 80);
    }
    // Counts in seconds, whereas the delays given to the fake console are in milliseconds.
    std::int64_t now() { return fake.clock.now(); }
    test::FakePlatform fake;
};

TEST_F(ChatTest, F10InsideAPromptChatsRedrawsThePromptAndGivesTheTimeBack) {
    std::int64_t start = now();
    // Each delay runs from the key or line before it, so the script falls at 5, 7, 10, 20 and 26
    // seconds.
    fake.console.press_extended(kScanF10, 5'000);
    fake.console.type_at(2'000, "Hello\r");   // the sysop
    fake.console.type_at(3'000, "hi there\r");  // the caller
    fake.console.type_at(10'000, "/quitchat\r");
    fake.console.type_at(6'000, "y");

    EXPECT_TRUE(ask_question(kQuestion));
    EXPECT_EQ(fake.console.output, std::string(kQuestion) + kEngaged + "Hello\r\nhi there\r\n/quitchat\r\n" +
                                       kDisengaged + kQuestion + "Yes\r\n");
    // Chat from 5 s to 24 s (the line at 20 s, then four quiet seconds).
    EXPECT_DOUBLE_EQ(door_session.seconds_left, 3600 + 19);
    // Of these 26 seconds 19 were chat, which leaves the 7 that the caller is charged for.
    EXPECT_EQ(now() - start, 26);
    // The caller lost only the seconds outside the chat.
    EXPECT_DOUBLE_EQ(time_left(), 3600 - 7);
    EXPECT_FALSE(door_session.in_chat);
    EXPECT_STREQ(door_session.current_line, "");
}

TEST_F(ChatTest, ThePromptLineComesBackWithItsColoursAndWhatWasTyped) {
    door_session.ansi = 1;
    door_printf("%sSlot: %s12", ColorCode(11).text, ColorCode(15).text);
    std::string before = door_session.current_line;
    // Dropping the first printing of the prompt means that the match at the end of the output can
    // only come from the redraw.
    fake.console.output.clear();
    fake.console.press_extended(kScanF10);
    // The first F10 opens the chat and this one, a second later, closes it. The caller of read_key
    // then sees a single kChatKey for the whole chat.
    fake.console.press_extended(kScanF10, 1'000);
    EXPECT_EQ(read_key(), kChatKey);
    std::string out = fake.console.output;
    ASSERT_GE(out.size(), before.size());
    EXPECT_EQ(out.substr(out.size() - before.size()), before);
    EXPECT_NE(out.find("\x1b[0;1;37;40mChat Mode Engaged - \x1b[0;1;33;40mSally\x1b[0;1;37;40m is here."),
              std::string::npos);
    EXPECT_NE(out.find("\x1b[0;1;37;40mChat Mode Disengaged."), std::string::npos);
    EXPECT_EQ(door_session.current_line, before);
}

TEST_F(ChatTest, QuitChatIsMatchedWithoutRegardToCase) {
    struct Case {
        const char* line;
        bool ends;
    } cases[] = {
        {"/quitchat", true},  {"/QUITCHAT", true},  {"/QuitChat", true},
        {" /quitchat", false}, {"/quitchat ", false}, {"quitchat", false}, {"/quit", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        reset_door_state();
        door_session.screen_width = 80;
        door_session.seconds_left = 3600;
        test::FakeConsole& console = fake.fresh_console();
        console.type(std::string(c.line) + "\r");
        // F10 after ten seconds ends a chat that the line did not end.
        console.press_extended(kScanF10, 10'000);
        std::int64_t start = now();
        chat_mode();
        EXPECT_FALSE(door_session.in_chat);
        // A matching line ends the chat after the four-second wait, before the F10 is due. Any
        // other line leaves it running until that key at ten seconds.
        EXPECT_EQ(now() - start, c.ends ? 4 : 10);
    }
    platform.console = &fake.console;
}

TEST_F(ChatTest, AKeyWithinFourSecondsKeepsTheChatGoing) {
    struct Case {
        std::int64_t key_ms;  // after the /quitchat line
        // The limit is inclusive: a key at exactly 4000 ms still continues the chat, and one at
        // 4001 ms comes too late.
        bool goes_on;
    } cases[] = {{1'000, true}, {3'999, true}, {4'000, true}, {4'001, false}, {6'000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key_ms);
        reset_door_state();
        door_session.screen_width = 80;
        door_session.seconds_left = 3600;
        test::FakeConsole& console = fake.fresh_console();
        console.type("/quitchat\r");
        console.type_at(c.key_ms, "x");
        console.type_at(500, "y\r/quitchat\r");
        chat_mode();
        if (c.goes_on) {
            // The key starts the next chat line.
            EXPECT_NE(console.output.find("/quitchat\r\nxy\r\n/quitchat\r\n" + std::string(kDisengaged)),
                      std::string::npos);
            EXPECT_FALSE(console.key_waiting());
        } else {
            EXPECT_NE(console.output.find("/quitchat\r\n" + std::string(kDisengaged)), std::string::npos);
            EXPECT_EQ(console.read_byte(), 'x');  // left for the interrupted prompt
        }
    }
    platform.console = &fake.console;
}

TEST_F(ChatTest, F10DuringChatEndsItAfterTheCurrentKey) {
    fake.console.press_extended(kScanF10);
    fake.console.type("hello wor");
    fake.console.press_extended(kScanF10, 2'000);
    fake.console.type("z");
    EXPECT_EQ(get_key(), kChatKey);
    EXPECT_FALSE(door_session.in_chat);
    // The unfinished word is wiped from the screen with three backspaces and three spaces, because
    // it moves to carried_word.
    EXPECT_NE(fake.console.output.find("hello wor\b\b\b   \r\n" + std::string(kDisengaged)), std::string::npos);
    // The partial word waits for the next chat.
    EXPECT_STREQ(carried_word, "wor");
    EXPECT_EQ(get_key(), 'z');
}

TEST_F(ChatTest, A95SecondChatGivesBack95Seconds) {
    fake.console.type_at(45'000, "a\r");
    fake.console.type_at(46'000, "/quitchat\r");
    std::int64_t start = now();
    double before = time_left();
    chat_mode();
    // 45 + 46 seconds of typing plus the four-second wait.
    EXPECT_EQ(now() - start, 95);
    EXPECT_DOUBLE_EQ(door_session.seconds_left, 3600 + 95);
    EXPECT_DOUBLE_EQ(time_left(), before);
}

TEST_F(ChatTest, TheTimeLimitDoesNotEndAChat) {
    door_session.seconds_left = 30;
    fake.console.type_at(50'000, "a\r");
    fake.console.press_extended(0x41, 50'000);  // F7 in chat: 300 s less, no end
    fake.console.type_at(50'000, "/quitchat\r");
    chat_mode();
    EXPECT_FALSE(door_session.session_ended);
    // The chat lasts 50 + 50 + 50 + 4 = 154 seconds, so the balance ends at -116 and the session
    // still goes on.
    EXPECT_DOUBLE_EQ(door_session.seconds_left, 30 - 300 + 154);
    EXPECT_EQ(fake.console.output.find("Time Expired."), std::string::npos);
}

TEST_F(ChatTest, ASessionThatEndsDuringChatStillGetsItsTimeBack) {
    fake.console.type("ab");
    std::int64_t start = now();
    chat_mode();  // nobody types: the session ends after 181 s
    EXPECT_TRUE(door_session.session_ended);
    EXPECT_FALSE(door_session.in_chat);
    EXPECT_EQ(now() - start, 181);
    // The idle ending must credit the chat time as well, so all 181 seconds come back.
    EXPECT_DOUBLE_EQ(door_session.seconds_left, 3600 + 181);
    std::string out = fake.console.output;
    EXPECT_EQ(out, std::string(kEngaged) + "ab\x07\r\nCall back when you are there.\r\n");
}

}  // namespace
}  // namespace vane
