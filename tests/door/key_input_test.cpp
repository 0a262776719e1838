/*
 * Checks the keyboard layer from the single key up to the prompts built on it: waiting with a bell
 * and a time-out, sysop function keys, hot keys, yes/no questions, abort checks and the pause
 * prompts. Keys are queued on a fake console, some with a delay, and the fake clock moves on while
 * get_key waits, so minutes of idling can be measured exactly. Results are read from the console
 * output, the sysop log, the model UART and the shared door_session, which the fixture resets
 * before each test. Once session_ended is set, later waits return at once.
 */
#include "door/key_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "door/door_session.h"
#include "door/door_state.h"
#include "door/serial_port.h"
#include "door/text.h"
#include "door/time_limit.h"
#include "tests/support/fake_platform.h"
#include "tests/support/model_uart.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

class KeyInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // door_session is global, so what an earlier test left in it, above all session_ended, has
        // to go before the fields are set.
        reset_door_state();
        fake.clock.set_local(1994, 2, 1, 10, 0, 0);
        DoorSession& s = door_session;
        s.ansi = 0;
        s.screen_width = 80;
        s.screen_lines = 24;
        s.seconds_left = 3600;
        // Seconds after midnight, equal to the 10:00 set on the clock, so none of the 3600 seconds
        // has been used when a test begins.
        s.logon_time = 10 * 3600;
        copy_text(s.sysop_log_path, "SYSOP.LOG", 80);
        copy_text(s.sysop_name, "Sally", 80);
    }
    // The marker keeps a log that was never written apart from one that is empty.
    std::string log() const { return dir.exists("SYSOP.LOG") ? dir.read("SYSOP.LOG") : "<none>"; }

    test::TempDir dir;
    test::FakePlatform fake;
};

TEST_F(KeyInputTest, IdleRemoteCallerHearsTheBellAt91AndIsDroppedAt181) {
    test::ModelUart uart(0x3F8, 0, 0x3F8);
    platform.port = &uart;
    ASSERT_EQ(select_port(1), 0);
    door_session.remote = 1;
    std::int64_t start = fake.clock.now();

    EXPECT_EQ(get_key(), 0);
    // The wait ends when more than 180 whole seconds have passed, so the first second that counts
    // is 181; the bell follows the same rule with 90.
    EXPECT_EQ(fake.clock.now() - start, 181);
    EXPECT_TRUE(door_session.session_ended);
    EXPECT_EQ(fake.console.output, "\x07\r\nCall back when you are there.\r\n");
    EXPECT_EQ(log(), "\r\n!-! Timeout !-!");
    // The remote caller is hung up through the port, while the local screen shows the command
    // without its escape prefix.
    EXPECT_EQ(uart.transmitted(), "+++ATH\r\n");
    EXPECT_EQ(fake.console.local_output, "ATH\r\n");

    // From now on every wait returns at once.
    fake.console.type("x");
    EXPECT_EQ(get_key(), 0);
    EXPECT_EQ(fake.clock.now() - start, 181);
}

TEST_F(KeyInputTest, IdleLocalCallerIsDroppedWithoutAHangUp) {
    test::ModelUart uart(0x3F8, 0, 0x3F8);
    platform.port = &uart;
    ASSERT_EQ(select_port(1), 0);
    // Drops what was recorded while the port was selected, so the check below covers get_key
    // alone.
    uart.events.clear();
    door_session.remote = 0;
    EXPECT_EQ(get_key(), 0);
    EXPECT_EQ(fake.console.output, "\x07\r\nCall back when you are there.\r\n");
    EXPECT_EQ(log(), "\r\n!-! Timeout !-!");
    EXPECT_TRUE(uart.events.empty());
    EXPECT_EQ(fake.console.local_output, "");
}

TEST_F(KeyInputTest, TheSysopAtTheLocalConsoleTimesOutWithoutALogLine) {
    // Differs from the idle local caller above in is_sysop alone: the session still ends, but
    // nothing is logged.
    door_session.is_sysop = 1;
    door_session.remote = 0;
    EXPECT_EQ(get_key(), 0);
    EXPECT_TRUE(door_session.session_ended);
    EXPECT_EQ(log(), "<none>");
}

// The marks depend on the difference of two whole-second readings. Starting at 500 ms, a key after
// 90,400 ms comes at 90,900, which is still 90 seconds; after 90,600 ms it comes at 91,100, which
// is 91 and rings the bell. Starting at 999 ms, 180,002 ms more reach 181,001 and the session is
// dropped before the key is taken.
TEST_F(KeyInputTest, BellAndTimeOutMarksOnWholeSeconds) {
    struct Case {
        std::int64_t start_ms;  // where within its second the wait begins
        std::int64_t key_ms;    // when the key arrives, after the start
        bool bell;
        bool dropped;
    } cases[] = {
        {0, 90'999, false, false},
        {0, 91'001, true, false},
        {0, 180'999, true, false},
        {0, 181'001, true, true},
        // The clock counts whole seconds: a wait that starts late in its
        // second reaches "more than 90" sooner.
        {500, 90'400, false, false},
        {500, 90'600, true, false},
        {999, 180'002, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start_ms << " + " << c.key_ms);
        // A dropped case leaves the session ended, which would make the next get_key return 0 at
        // once.
        reset_door_state();
        // Large enough that the time limit cannot end the session before the idle time-out does.
        door_session.seconds_left = 1e6;
        door_session.screen_width = 80;
        copy_text(door_session.sysop_log_path, "SYSOP.LOG", 80);
        fake.clock.set_local(1994, 2, 1, 10, 0, 0);
        door_session.logon_time = 10 * 3600;
        fake.clock.advance_ms(c.start_ms);
        // A case that is dropped leaves its key unread; a new console keeps it from the next case.
        test::FakeConsole& console = fake.fresh_console();
        console.type_at(c.key_ms, "k");
        std::uint8_t key = get_key();
        EXPECT_EQ(console.output.find('\x07') != std::string::npos, c.bell);
        EXPECT_EQ(door_session.session_ended, c.dropped);
        EXPECT_EQ(key, c.dropped ? 0 : 'k');
        // One bell at most per wait.
        EXPECT_LE(std::count(console.output.begin(), console.output.end(), '\x07'), 1);
    }
    // The cases ran on consoles of their own, so the fixture's console is put back.
    platform.console = &fake.console;
}

TEST_F(KeyInputTest, EveryWaitHasItsOwnBell) {
    // Delays add up, each counted from the key before: b comes 200 seconds after the start, beyond
    // the 181 limit. It is still read because the second get_key starts a new count.
    fake.console.type_at(100'000, "a");
    fake.console.type_at(100'000, "b");
    EXPECT_EQ(get_key(), 'a');
    EXPECT_EQ(get_key(), 'b');
    EXPECT_EQ(fake.console.output, "\x07\x07");
}

TEST_F(KeyInputTest, AWaitingKeyIsReadAtOnce) {
    fake.console.type("q");
    std::int64_t start = fake.clock.now_ms();
    EXPECT_EQ(get_key(), 'q');
    // The clock has not moved by a millisecond, so no wait step is taken before the queue is
    // looked at.
    EXPECT_EQ(fake.clock.now_ms(), start);
}

TEST_F(KeyInputTest, SysopTimeKeys) {
    // F7 already waiting: five minutes less, and get_key hands back 0.
    fake.console.press_extended(kScanF7);
    EXPECT_EQ(get_key(), 0);
    EXPECT_DOUBLE_EQ(door_session.seconds_left, 3300);
    fake.console.press_extended(kScanF8);
    fake.console.press_extended(kScanF8);
    EXPECT_EQ(get_key(), 0);
    EXPECT_EQ(get_key(), 0);
    // Two presses of F8 add 300 seconds each: 3300 + 600 = 3900.
    EXPECT_DOUBLE_EQ(door_session.seconds_left, 3900);
    EXPECT_FALSE(door_session.session_ended);
    EXPECT_EQ(fake.console.output, "");
}

TEST_F(KeyInputTest, F7EndsASessionWhoseTimeRunsOut) {
    door_session.seconds_left = 200;
    // F7 comes ten seconds into the wait and takes 300 from 200, which leaves less than nothing.
    // The check made after the key then ends the session from inside get_key.
    fake.console.press_extended(kScanF7, 10'000);
    EXPECT_EQ(get_key(), 0);
    EXPECT_TRUE(door_session.session_ended);
    EXPECT_EQ(fake.console.output, "\r\nTime Expired.\r\n");
    EXPECT_LT(time_left(), 0);
    // The time limit is no time-out: no log line, no hang-up.
    EXPECT_EQ(log(), "<none>");
    EXPECT_EQ(fake.console.local_output, "");
}

TEST_F(KeyInputTest, ASysopKeyDoesNotRestartTheIdleClock) {
    std::int64_t start = fake.clock.now();
    // A sysop key that comes during the wait is handled and the wait goes on, whereas one already
    // queued when get_key is called makes it return 0. The idle count still runs from the start,
    // so the end comes at 181 and not at 281.
    fake.console.press_extended(0x40, 100'000);  // F6: no effect of its own
    EXPECT_EQ(get_key(), 0);
    EXPECT_EQ(fake.clock.now() - start, 181);
    EXPECT_TRUE(door_session.session_ended);
}

TEST_F(KeyInputTest, ReadKeyResults) {
    // Of these extended keys Ctrl-F10 alone gives a code to the caller; the others come back as 0
    // and leave the time and chat state as they were.
    struct Case {
        std::uint8_t scan;
        std::uint8_t result;
    } cases[] = {
        {kScanCtrlF10, kChatKey}, {0x3B, 0}, {0x40, 0}, {0x43, 0}, {0x48, 0}, {0x85, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.scan));
        fake.console.press_extended(c.scan);
        EXPECT_EQ(read_key(), c.result);
    }
    EXPECT_DOUBLE_EQ(door_session.seconds_left, 3600);
    EXPECT_FALSE(door_session.in_chat);
    // Ordinary bytes from 0x7F up are passed through unchanged; refusing them is left to the line
    // editors.
    fake.console.type("\x7f\xe9");
    EXPECT_EQ(read_key(), 0x7F);
    EXPECT_EQ(read_key(), 0xE9);
}

TEST_F(KeyInputTest, F10DuringChatStopsIt) {
    door_session.in_chat = true;
    fake.console.press_extended(kScanF10);
    // F10 turns chat off before it returns the chat code, so a caller can look at in_chat to learn
    // that chat is over.
    EXPECT_EQ(read_key(), kChatKey);
    EXPECT_FALSE(door_session.in_chat);
    EXPECT_EQ(fake.console.output, "");
}

TEST_F(KeyInputTest, TheTimeLimitIsCheckedAfterEverySysopKey) {
    // Time already out: any extended key ends the session.
    door_session.seconds_left = -1;
    // Scan code 0x3B changes no time itself, which shows that the check does not depend on F7 or
    // F8 having been pressed.
    fake.console.press_extended(0x3B);
    EXPECT_EQ(get_key(), 0);
    EXPECT_TRUE(door_session.session_ended);
    EXPECT_EQ(fake.console.output, "\r\nTime Expired.\r\n");
}

TEST_F(KeyInputTest, ALostCallerEndsTheSessionAtOnce) {
    fake.console.lost = true;
    std::int64_t start = fake.clock.now_ms();
    // Asking whether a key waits is enough to notice the lost caller; the get_key after it finds
    // the session ended and does not wait.
    EXPECT_FALSE(key_waiting());
    EXPECT_TRUE(door_session.session_ended);
    EXPECT_EQ(get_key(), 0);
    EXPECT_EQ(fake.clock.now_ms(), start);
    EXPECT_EQ(log(), "<none>");
}

TEST_F(KeyInputTest, ACallerLostDuringAWaitEndsItWithoutTheTimeOut) {
    fake.console.type_at(5'000, "a");
    // The line drops after "a" has been read, so the first get_key succeeds and the second meets
    // the loss within a second, with no bell, message or log entry.
    fake.console.hang_up_when_done();
    EXPECT_EQ(get_key(), 'a');
    std::int64_t start = fake.clock.now();
    EXPECT_EQ(get_key(), 0);
    EXPECT_LE(fake.clock.now() - start, 1);
    EXPECT_TRUE(door_session.session_ended);
    EXPECT_EQ(fake.console.output, "");
    EXPECT_EQ(log(), "<none>");
}

TEST_F(KeyInputTest, KeyWaitingIsFalseOnceTheSessionHasEnded) {
    fake.console.type("a");
    EXPECT_TRUE(key_waiting());
    end_session();
    // The queued "a" is still there, but an ended session hides it, so loops that poll for keys
    // come to a stop.
    EXPECT_FALSE(key_waiting());
    EXPECT_EQ(get_key(), 0);
}

TEST_F(KeyInputTest, HotKey) {
    // hot_key reads on until a key from the allowed list comes, ignoring case. For "xz?" it passes
    // over x and z without echo, then echoes and returns the question mark.
    struct Case {
        const char* typed;
        std::uint8_t result;
        const char* echo;
    } cases[] = {
        {"m", 'M', "M\r\n"},
        {"xz?", '?', "?\r\n"},
        {"\r q", 'Q', "Q\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        fake.console.output.clear();
        fake.console.type(c.typed);
        EXPECT_EQ(hot_key("ADILMQ?"), c.result);
        EXPECT_EQ(fake.console.output, c.echo);
    }
}

TEST_F(KeyInputTest, HotKeyIgnoresTheChatCodeAndStopsOnZero) {
    // Ctrl-F10 hands 2 to the prompt, which goes on waiting.
    fake.console.press_extended(kScanCtrlF10);
    fake.console.type("d");
    EXPECT_EQ(hot_key("ADQ"), 'D');
    // A sysop key that yields 0 makes hot_key return 0.
    fake.console.output.clear();
    fake.console.press_extended(kScanF8);
    // Zero is passed on although the session is alive, and the line end is printed without a key
    // before it. A caller has to handle 0 as no choice made.
    EXPECT_EQ(hot_key("ADQ"), 0);
    EXPECT_EQ(fake.console.output, "\r\n");
}

TEST_F(KeyInputTest, HotKeyOnAnEndedSession) {
    // Already ended: 0 and nothing printed.
    end_session();
    EXPECT_EQ(hot_key("ADILMQ"), 0);
    EXPECT_EQ(fake.console.output, "");

    // Ending during the wait: the first allowed key, its echo dropped.
    reset_door_state();
    door_session.screen_width = 80;
    door_session.seconds_left = 1e6;
    // Here get_key gives 0 because the idle time-out ended the session, and hot_key answers with
    // the first letter of its list. A caller cannot tell this 'A' from a typed one without looking
    // at session_ended.
    EXPECT_EQ(hot_key("ADILMQ"), 'A');
    EXPECT_TRUE(door_session.session_ended);
    EXPECT_EQ(fake.console.output, "\x07\r\nCall back when you are there.\r\n");
}

TEST_F(KeyInputTest, YesNoQuestions) {
    // ask_yes is true for Y and ask_no is true for N. Enter takes the default, which makes both
    // return false: "No" for ask_yes, "Yes" for ask_no. The word printed is the answer, not the
    // return value.
    struct Case {
        bool ask_no;
        const char* typed;
        bool result;
        const char* word;
    } cases[] = {
        {false, "y", true, "Yes\r\n"}, {false, "Y", true, "Yes\r\n"},  {false, "n", false, "No\r\n"},
        {false, "\r", false, "No\r\n"}, {false, "x1 y", true, "Yes\r\n"},
        {true, "n", true, "No\r\n"},   {true, "y", false, "Yes\r\n"},  {true, "\r", false, "Yes\r\n"},
        {true, "qN", true, "No\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ask_no << " " << c.typed);
        fake.console.output.clear();
        fake.console.type(c.typed);
        EXPECT_EQ(c.ask_no ? ask_no() : ask_yes(), c.result);
        EXPECT_EQ(fake.console.output, c.word);
    }
}

TEST_F(KeyInputTest, YesNoInColour) {
    door_session.ansi = 1;
    fake.console.type("y");
    // ask_question shows the text in its colour and then reads the answer; the colour goes back to
    // white before CR and again before LF.
    EXPECT_TRUE(ask_question("Sure? "));
    EXPECT_EQ(fake.console.output,
              "\x1b[0;32;40mSure? \x1b[0;1;36;40mYes\x1b[0;37;40m\r\x1b[0;37;40m\n");
}

TEST_F(KeyInputTest, YesNoOnAnEndedSession) {
    end_session();
    EXPECT_FALSE(ask_yes());
    // False from ask_no otherwise means a yes, so on an ended session the result alone is no
    // answer.
    EXPECT_FALSE(ask_no());
    EXPECT_EQ(fake.console.output, "");
}

TEST_F(KeyInputTest, CheckAbortConsumesWaitingKeys) {
    // Keys are taken until none is left or one aborts. In "x ab" the x is thrown away, the blank
    // aborts, and a and b stay queued. After a pause the next key only resumes, even if it is an
    // abort key: "p " leaves the flag 0, while in "\x13q " the q resumes and the blank then
    // aborts.
    struct Case {
        const char* typed;
        int flag;
        std::size_t left;  // keys still waiting afterwards
    } cases[] = {
        {" ", 1, 0}, {"\x03", 1, 0}, {"\x0b", 1, 0}, {"\x0e", 1, 0}, {"\x18", 1, 0},
        {"abc", 0, 0},      // other keys are thrown away
        {"x ab", 1, 2},     // the abort stops the loop
        {"p ", 0, 0},       // pause: the key that resumes is discarded
        {"P\x03", 0, 0}, {"\x13q", 0, 0},
        {"\x13q ", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        test::FakeConsole& console = fake.fresh_console();
        console.type(c.typed);
        int flag = 0;
        check_abort(flag);
        EXPECT_EQ(flag, c.flag);
        std::size_t left = 0;
        while (console.key_waiting()) {
            console.read_byte();
            ++left;
        }
        EXPECT_EQ(left, c.left);
    }
    platform.console = &fake.console;
}

TEST_F(KeyInputTest, CheckAbortWithNothingWaitingReturnsAtOnce) {
    int flag = 0;
    std::int64_t start = fake.clock.now_ms();
    check_abort(flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(fake.clock.now_ms(), start);
}

TEST_F(KeyInputTest, AskAbortListing) {
    // No question appears unless an abort key was waiting. Enter then counts as yes, the opposite
    // of ask_yes, and a no leaves the flag at 0.
    struct Case {
        const char* typed;
        int flag;
        const char* output;
    } cases[] = {
        {"", 0, ""},
        {" y", 1, "Do you wish to abort listing? Yes\r\n"},
        {" \r", 1, "Do you wish to abort listing? Yes\r\n"},
        {" n", 0, "Do you wish to abort listing? No\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        test::FakeConsole& console = fake.fresh_console();
        console.type(c.typed);
        int flag = 0;
        ask_abort_listing(flag);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(console.output, c.output);
    }
    platform.console = &fake.console;
}

TEST_F(KeyInputTest, ContinueOrQuit) {
    std::string erase;
    // The prompt is 22 characters and the echoed letter one more, so 23 are rubbed out. The
    // sysop-key case below sends the same 23 although no letter was echoed.
    for (int i = 0; i < 23; ++i) erase += "\b \b";
    struct Case {
        const char* typed;
        int quit;
        const char* echo;
    } cases[] = {{"q", 1, "Q"}, {"Q", 1, "Q"}, {"xc", 0, "C"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        fake.console.output.clear();
        fake.console.type(c.typed);
        // Neither 0 nor 1, so the check fails if continue_or_quit leaves the flag untouched.
        int quit = 5;
        continue_or_quit(quit);
        EXPECT_EQ(quit, c.quit);
        EXPECT_EQ(fake.console.output, std::string("[C]ontinue or [Q]uit: ") + c.echo + erase);
    }
    // A sysop key that yields 0 ends the prompt too: nothing echoed, go on.
    fake.console.output.clear();
    fake.console.press_extended(kScanF8);
    int quit = 5;
    continue_or_quit(quit);
    EXPECT_EQ(quit, 0);
    EXPECT_EQ(fake.console.output, "[C]ontinue or [Q]uit: " + erase);
}

TEST_F(KeyInputTest, PausePrompt) {
    fake.console.type("x");
    pause_prompt();
    EXPECT_EQ(fake.console.output, "[PAUSE]\b \b\b \b\b \b\b \b\b \b\b \b\b \b");
    fake.console.output.clear();
    door_session.ansi = 1;
    fake.console.type("x");
    pause_prompt();
    // With ANSI the seven characters of "[PAUSE]" are wiped by moving left 7, writing 7 blanks and
    // moving left 7 again, instead of seven backspace triples.
    EXPECT_EQ(fake.console.output, "\x1b[0;1;35;40m[PAUSE]\x1b[0;37;40m\x1b[7D       \x1b[7D");
    EXPECT_FALSE(fake.console.key_waiting());
}

TEST_F(KeyInputTest, ShowQuestionHasNoLineEnd) {
    door_session.ansi = 1;
    show_question("Well? ");
    EXPECT_EQ(fake.console.output, "\x1b[0;32;40mWell? ");
}

}  // namespace
}  // namespace vane
