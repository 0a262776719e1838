/*
 * Checks the two line editors that sit on top of get_key. line_input fills a caller's buffer up to
 * a maximum and limits how long one line may take; chat_line_input returns a string, wraps at the
 * screen width and keeps the word it cut off in the global carried_word for the next call. Each
 * test queues keys, then compares the text with the exact echo, since a wrong echo would leave the
 * screen out of step with the buffer. Both editors stop when the session ends, and what was typed
 * by then is kept.
 */
#include "door/line_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "door/door_session.h"
#include "door/door_state.h"
#include "door/key_input.h"
#include "door/text.h"
#include "tests/support/fake_platform.h"

namespace vane {
namespace {

// The echo that rubs out n characters: step back, overwrite with a blank, step back again.
std::string erase(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += "\b \b";
    return out;
}

class LineInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_door_state();
        fake.clock.set_local(1994, 2, 1, 10, 0, 0);
        door_session.screen_width = 80;
        // Keeps the session's time limit out of reach, so just the idle and line limits can end
        // these sessions.
        door_session.seconds_left = 1e6;
        door_session.logon_time = 10 * 3600;
    }
    test::FakePlatform fake;
};

TEST_F(LineInputTest, EditingKeys) {
    // A character beyond the maximum is neither stored nor echoed, so "123" with a maximum of 2
    // leaves "12". Backspace on an empty line echoes nothing, which protects whatever stands to
    // the left of the field. Ctrl-X (0x18) rubs out the whole line.
    struct Case {
        const char* typed;
        std::uint16_t max;
        bool upper, line_end;
        const char* text;
        std::string echo;
    } cases[] = {
        {"123\r", 2, false, false, "12", "12"},
        {"123\r", 2, false, true, "12", "12\r\n"},
        {"a\r", 10, true, false, "A", "A"},
        {"aZ9\r", 10, false, false, "aZ9", "aZ9"},
        {"\b\b\r", 10, false, false, "", ""},
        {"ab\bc\r", 10, false, false, "ac", "ab\b \bc"},
        {"abc\x18" "d\r", 10, false, false, "d", "abc" + erase(3) + "d"},
        {"\x18x\x0e", 10, false, true, "x", "x\r\n"},          // Ctrl-N ends the line too
        {"a\x7f\x80\xff\x09\x1b\x01\x02" "b\r", 10, false, false, "ab", "ab"},  // ignored keys
        {"~ \r", 10, true, false, "~ ", "~ "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        fake.console.output.clear();
        fake.console.type(c.typed);
        char buffer[16];
        // Filled with a letter so that a missing terminator would show up in the comparison.
        std::memset(buffer, 'z', sizeof buffer);
        line_input(buffer, c.max, c.upper, c.line_end);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(fake.console.output, c.echo);
        EXPECT_FALSE(door_session.session_ended);
    }
}

TEST_F(LineInputTest, AFullBufferTakesNoMoreButStillErases) {
    fake.console.type("abcd\bxy\r");
    // Three characters and the terminator. The d is refused, backspace removes c, x takes its
    // place and y is refused again.
    char buffer[4];
    line_input(buffer, 3, false, false);
    EXPECT_STREQ(buffer, "abx");
    EXPECT_EQ(fake.console.output, "abc\b \bx");
}

TEST_F(LineInputTest, ALineMayTakeThreeHundredSeconds) {
    // Times count from the start of the line, while type_at counts from the previous key; the loop
    // below takes the difference.
    struct Key {
        std::int64_t at_ms;  // after the line began
        char key;
    };
    // The limit uses whole seconds: 300,999 ms still counts as 300, 301,000 is over. In the last
    // case Ctrl-A comes at 160 s and e at 461 s, exactly 301 later, so the restarted limit is
    // passed as well.
    struct Case {
        const char* name;
        std::vector<Key> keys;
        bool ended;
        const char* text;
    } cases[] = {
        // 300 s is not more than 300 (keys 80 s apart, so no bell rings).
        {"enter at 300", {{80'000, 'a'}, {160'000, 'b'}, {240'000, 'c'}, {300'999, '\r'}}, false, "abc"},
        // The late key is still taken; then the line ends, and so does the
        // session, silently.
        {"key at 301", {{80'000, 'a'}, {160'000, 'b'}, {240'000, 'c'}, {301'000, 'd'}, {302'000, '\r'}}, true,
         "abcd"},
        // Ctrl-A at 240 s restarts the line clock.
        {"ctrl-a",
         {{80'000, 'a'}, {160'000, 'b'}, {240'000, '\x01'}, {301'000, 'c'}, {380'000, 'd'}, {381'000, '\r'}},
         false, "abcd"},
        {"ctrl-a, then 301 s more",
         {{80'000, 'a'}, {160'000, '\x01'}, {240'000, 'b'}, {320'000, 'c'}, {400'000, 'd'}, {461'000, 'e'},
          {462'000, '\r'}},
         true, "abcde"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_door_state();
        door_session.seconds_left = 1e6;
        door_session.screen_width = 80;
        fake.clock.set_local(1994, 2, 1, 10, 0, 0);
        door_session.logon_time = 10 * 3600;
        test::FakeConsole& console = fake.fresh_console();
        std::int64_t previous = 0;
        for (const Key& k : c.keys) {
            console.type_at(k.at_ms - previous, std::string(1, k.key));
            previous = k.at_ms;
        }
        char buffer[16];
        line_input(buffer, 10, false, false);
        EXPECT_EQ(door_session.session_ended, c.ended);
        EXPECT_STREQ(buffer, c.text);
        // The output holds the typed text and nothing else, so neither a bell nor a time-out
        // message was printed.
        EXPECT_EQ(console.output, c.text);
        // Nothing is read once the session has ended: the Enter stays.
        if (c.ended) {
            EXPECT_EQ(console.read_byte(), '\r');
        }
    }
    platform.console = &fake.console;
}

TEST_F(LineInputTest, OnAnEndedSessionTheLineIsEmpty) {
    end_session();
    fake.console.type("abc\r");
    // The old contents must not survive: a caller that ignores session_ended would otherwise take
    // them for typed text.
    char buffer[8] = "old";
    line_input(buffer, 7, false, true);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(fake.console.output, "");
}

TEST_F(LineInputTest, AnIdleLineKeepsWhatWasTyped) {
    fake.console.type("ab");
    char buffer[8];
    // No Enter follows, so get_key times out inside the line. The buffer is still terminated after
    // "ab".
    line_input(buffer, 7, false, true);
    EXPECT_TRUE(door_session.session_ended);
    EXPECT_STREQ(buffer, "ab");
}

class ChatLineTest : public LineInputTest {
protected:
    void SetUp() override {
        LineInputTest::SetUp();
        // Set after the base SetUp, because that resets the door state.
        door_session.in_chat = true;
    }
};

TEST_F(ChatLineTest, WordWrapAtTheRightEdge) {
    // On an 80-column screen a line is full at 79 characters. If its last space lies beyond
    // position 39, the text after it moves to carried_word and the space is dropped. With the
    // space at 50, 79 - 51 = 28 characters move: 28 backspaces go back over them and 28 blanks
    // wipe them before the line end.
    struct Case {
        std::string typed;
        std::string line;
        std::string carried;
        std::string echo_after;  // what follows the echo of the typed text
    } cases[] = {
        // Last space at 50: the 28 characters after it move on.
        {std::string(50, 'x') + " " + std::string(28, 'y'), std::string(50, 'x'), std::string(28, 'y'),
         std::string(28, '\b') + std::string(28, ' ') + "\r\n"},
        // Last space at 30, not beyond half of 79: nothing moves.
        {std::string(30, 'x') + " " + std::string(48, 'y'), std::string(30, 'x') + " " + std::string(48, 'y'),
         "", "\r\n"},
        // Exactly at half (39): no wrap; at 40 it wraps.
        {std::string(39, 'x') + " " + std::string(39, 'y'), std::string(39, 'x') + " " + std::string(39, 'y'),
         "", "\r\n"},
        {std::string(40, 'x') + " " + std::string(38, 'y'), std::string(40, 'x'), std::string(38, 'y'),
         std::string(38, '\b') + std::string(38, ' ') + "\r\n"},
        // Ending in a space: nothing to carry.
        {std::string(78, 'x') + " ", std::string(78, 'x') + " ", "", "\r\n"},
        // A space only at position 0 is never taken.
        {" " + std::string(78, 'y'), " " + std::string(78, 'y'), "", "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.size());
        // Clears the word carried over by the previous case, which would otherwise start this
        // line.
        reset_line_input_state();
        fake.console.output.clear();
        fake.console.type(c.typed + "zzz");
        std::string line = chat_line_input();
        EXPECT_EQ(line, c.line);
        EXPECT_STREQ(carried_word, c.carried.c_str());
        EXPECT_EQ(fake.console.output, c.typed + c.echo_after);
        // The keys after the full line wait for the next one.
        EXPECT_TRUE(fake.console.key_waiting());
        while (fake.console.key_waiting()) fake.console.read_byte();
    }
}

TEST_F(ChatLineTest, TheCarriedWordStartsTheNextLine) {
    fake.console.type(std::string(50, 'x') + " " + std::string(28, 'y'));
    chat_line_input();
    fake.console.output.clear();
    fake.console.type("z\r");
    EXPECT_EQ(chat_line_input(), std::string(28, 'y') + "z");
    EXPECT_STREQ(carried_word, "");
    // The carried word is echoed again at the start of the new line, because the wrap wiped it
    // from the line above.
    EXPECT_EQ(fake.console.output, std::string(28, 'y') + "z\r\n");
}

TEST_F(ChatLineTest, EditingKeys) {
    // Ctrl-W (0x17) removes the last word with the blank before it, so "ab cd" loses 3 characters;
    // after "ab " it takes the blank alone. Tab fills with blanks to the next multiple of 4: one
    // character gets 3, four get 4. Enter ends a line without wrapping it.
    struct Case {
        std::string typed;
        std::string line;
        std::string echo;
    } cases[] = {
        {"/quitchatx\b\r", "/quitchat", "/quitchatx\b \b\r\n"},
        {"ab cd\x17\r", "ab", "ab cd" + erase(3) + "\r\n"},
        {"ab \x17\r", "ab", "ab " + erase(1) + "\r\n"},
        {"abc\x17\r", "", "abc" + erase(3) + "\r\n"},
        {"\x17\b\r", "", "\r\n"},
        {"abc\x18z\r", "z", "abc" + erase(3) + "z\r\n"},
        {"a\x7f\x80\xff\r", "a\x7f\x80\xff", "a\x7f\x80\xff\r\n"},   // accepted as text
        {"a\x01\x02\x1b\x0e" "b\r", "ab", "ab\r\n"},                  // other controls ignored
        {"a\tb\r", "a   b", "a   b\r\n"},
        {"abcd\t\r", "abcd    ", "abcd    \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        fake.console.output.clear();
        fake.console.type(c.typed);
        EXPECT_EQ(chat_line_input(), c.line);
        EXPECT_EQ(fake.console.output, c.echo);
    }
}

TEST_F(ChatLineTest, TabStopsStayInsideTheLine) {
    struct Case {
        // A tab is ignored when its stop would lie past the 79-character line: from 73 the stop is
        // 76, which adds 3, but from 76 it would be 80.
        std::size_t length;
        std::size_t added;
    } cases[] = {{76, 0}, {77, 0}, {78, 0}, {73, 3}, {74, 2}, {75, 1}, {72, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        fake.console.output.clear();
        fake.console.type(std::string(c.length, 'x') + "\t\r");
        EXPECT_EQ(chat_line_input(), std::string(c.length, 'x') + std::string(c.added, ' '));
    }
}

TEST_F(ChatLineTest, TheScreenWidthSetsTheLimit) {
    door_session.screen_width = 20;
    fake.console.type("abcdefgh ijklmnopqrs");
    EXPECT_EQ(chat_line_input(), "abcdefgh ijklmnopqr");  // 19 characters, space at 8: no wrap
    EXPECT_TRUE(fake.console.key_waiting());
}

TEST_F(ChatLineTest, F10EndsTheLineAfterItsWrap) {
    // Half is taken of the length reached, not of the full width: the line has 9 characters, and
    // its space at 5 lies beyond 4, so "wor" is carried.
    fake.console.type("hello wor");
    fake.console.press_extended(kScanF10);
    EXPECT_EQ(chat_line_input(), "hello");
    EXPECT_FALSE(door_session.in_chat);
    EXPECT_STREQ(carried_word, "wor");
    EXPECT_EQ(fake.console.output, "hello wor\b\b\b   \r\n");
}

TEST_F(ChatLineTest, ChatOffReturnsAtOnceWithTheCarriedWord) {
    copy_text(carried_word, "left", 80);
    door_session.in_chat = false;
    // The carried word is put into the line before the chat state is looked at, so it is not lost
    // when chat is already off.
    EXPECT_EQ(chat_line_input(), "left");
    EXPECT_EQ(fake.console.output, "left\r\n");
}

TEST_F(ChatLineTest, AnEndedSessionEndsTheLine) {
    fake.console.type("three tw");
    // The end of the session wraps the line just as F10 does: 8 characters with the space at 5,
    // beyond 4.
    std::string line = chat_line_input();  // idle: the session ends at 181 s
    EXPECT_TRUE(door_session.session_ended);
    EXPECT_EQ(line, "three");
    EXPECT_STREQ(carried_word, "tw");
}

}  // namespace
}  // namespace vane
