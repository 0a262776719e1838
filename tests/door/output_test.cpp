/*
 * Checks the writing side of the door: text, colours, screen clearing, input fields and centring.
 * Text goes to the console and is also recorded in door_session.current_line, which leaves out
 * most control bytes, starts again at CR and shrinks on backspace. Several tests therefore compare
 * both, and compare text put as a whole with the same text put character by character. An optional
 * switch leaves out colour sequences that repeat the one in force, which affects what is sent but
 * not the record. Nothing is written or recorded after the session has ended.
 */
#include "door/output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "door/door_session.h"
#include "door/door_state.h"
#include "tests/support/fake_platform.h"

namespace vane {
namespace {

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_door_state();
        // On by default here, since most cases are about sequences; tests of plain output turn it
        // off themselves.
        door_session.ansi = 1;
        door_session.screen_width = 80;
    }
    test::FakePlatform fake;
};

TEST_F(OutputTest, ColorCodeOfEveryAttributeTheSystemUses) {
    // The low three bits pick the text colour, 8 adds bright, bits 4 to 6 pick the background and
    // 128 adds blinking. The PC order swaps the bits for 1 and 4 in both colours: 79 is 64 + 15,
    // so its background 4 gives 44 in one order and 41 in the other. Attributes 0 and 128 give an
    // empty string.
    struct Case {
        std::uint8_t attr;
        const char* identity;
        const char* pc_order;
    } cases[] = {
        {2, "\x1b[0;32;40m", "\x1b[0;32;40m"},
        {4, "\x1b[0;34;40m", "\x1b[0;31;40m"},
        {6, "\x1b[0;36;40m", "\x1b[0;33;40m"},
        {7, "\x1b[0;37;40m", "\x1b[0;37;40m"},
        {9, "\x1b[0;1;31;40m", "\x1b[0;1;34;40m"},
        {10, "\x1b[0;1;32;40m", "\x1b[0;1;32;40m"},
        {11, "\x1b[0;1;33;40m", "\x1b[0;1;36;40m"},
        {12, "\x1b[0;1;34;40m", "\x1b[0;1;31;40m"},
        {13, "\x1b[0;1;35;40m", "\x1b[0;1;35;40m"},
        {14, "\x1b[0;1;36;40m", "\x1b[0;1;33;40m"},
        {15, "\x1b[0;1;37;40m", "\x1b[0;1;37;40m"},
        {79, "\x1b[0;1;37;44m", "\x1b[0;1;37;41m"},
        {129, "\x1b[0;5;31;40m", "\x1b[0;5;34;40m"},
        {137, "\x1b[0;1;5;31;40m", "\x1b[0;1;5;34;40m"},
        {0, "", ""},
        {128, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.attr));
        // The longest sequence, for 137, is 14 characters and a terminator.
        char buf[16];
        EXPECT_STREQ(color_code(c.attr, buf), c.identity);
        // Leaving out the last argument means the same as false.
        EXPECT_STREQ(color_code(c.attr, buf, false), c.identity);
        EXPECT_STREQ(color_code(c.attr, buf, true), c.pc_order);
        door_session.ansi = 0;
        EXPECT_STREQ(color_code(c.attr, buf), "");
        door_session.ansi = 1;
    }
}

TEST_F(OutputTest, PrintlnEndsWithWhiteCrSlotZeroLf) {
    door_println("%s", "");
    EXPECT_EQ(fake.console.take_output(), "\x1b[0;37;40m\r\x1b[0;37;40m\n");
    door_session.ansi = 0;
    door_println("Hi %d", 5);
    EXPECT_EQ(fake.console.take_output(), "Hi 5\r\n");
}

// VANE.CFG line 13: a colour sequence the same as the one in force is left
// out; everything else goes out as it would without the switch.
TEST_F(OutputTest, RepeatedColoursLeftOutWhenAskedFor) {
    const std::string white = "\x1b[0;37;40m";
    const std::string cyan = "\x1b[0;36;40m";
    // A sequence is dropped when it is the same text as the last one that began with a reset.
    // Anything that may change the colour in some other way makes the colour unknown, so the next
    // sequence has to be sent even if it looks like a repeat: after cyan, ESC[1m and two more
    // cyans, the first of the two goes out and the second does not.
    struct Case {
        const char* name;
        std::vector<std::string> writes;  // one door_put each
        std::string sent;
    } cases[] = {
        {"a repeat in one piece", {white + "a" + white + "b"}, white + "ab"},
        {"a repeat in the next piece", {white + "a", white + "b" + cyan + cyan + "c"}, white + "ab" + cyan + "c"},
        {"other sequences leave the colour in force", {cyan + "\x1b[2J\x1b[H\x1b[5D" + cyan + "z"},
         cyan + "\x1b[2J\x1b[H\x1b[5D" + "z"},
        {"a sequence that does not start from a reset: colour not known", {cyan + "\x1b[1m" + cyan + cyan},
         cyan + "\x1b[1m" + cyan},
        {"ESC [ 0 m is a reset too", {"\x1b[0m\x1b[0mq"}, "\x1b[0mq"},
        {"ESC [ 01 ; ... m is not a reset", {"\x1b[01;36m\x1b[01;36m"}, "\x1b[01;36m\x1b[01;36m"},
        {"an escape without a whole sequence: not known", {cyan + "\x1b(B" + cyan, "\x1b[0;3", cyan}, cyan + "\x1b(B" + cyan + "\x1b[0;3" + cyan},
        {"a different colour is sent", {white + cyan + white}, white + cyan + white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool on : {false, true}) {
            // Every pass starts afresh, so a colour left by the pass before cannot make the first
            // sequence look like a repeat.
            reset_door_state();
            door_session.ansi = 1;
            leave_out_repeated_colours(on);
            std::string all;
            for (const std::string& w : c.writes) {
                door_put(w.c_str());
                all += w;
            }
            // With the switch off, the output must be the pieces joined together unchanged.
            EXPECT_EQ(fake.console.take_output(), on ? c.sent : all) << on;
        }
    }
    // A line end: attribute 7, CR, slot 0 (attribute 7 again), LF; the next
    // line starts in the same colour.
    for (bool on : {false, true}) {
        reset_door_state();
        door_session.ansi = 1;
        leave_out_repeated_colours(on);
        door_println("%sx", white.c_str());
        door_printf("%sy", white.c_str());
        EXPECT_EQ(fake.console.take_output(),
                  on ? white + "x\r\ny" : white + "x" + white + "\r" + white + "\n" + white + "y");
    }
    // A text's own escape, shown one character at a time, makes the colour
    // in force unknown.
    reset_door_state();
    door_session.ansi = 1;
    leave_out_repeated_colours(true);
    door_put(cyan.c_str());
    // door_put_char relies on its caller for the length of current_line, so it has to start from
    // the true length and is then updated by each call.
    std::size_t length = std::strlen(door_session.current_line);
    for (char ch : std::string("\x1b[1m")) door_put_char(ch, length);
    door_put(cyan.c_str());
    EXPECT_EQ(fake.console.take_output(), cyan + "\x1b[1m" + cyan);
    // Off again: every sequence is sent.
    leave_out_repeated_colours(false);
    door_put((cyan + cyan).c_str());
    EXPECT_EQ(fake.console.take_output(), cyan + cyan);
}

TEST_F(OutputTest, RepeatedColoursLeftOutKeepTheLineRecord) {
    const std::string white = "\x1b[0;37;40m";
    for (bool on : {false, true}) {
        reset_door_state();
        door_session.ansi = 1;
        leave_out_repeated_colours(on);
        door_put((white + "ab" + white + "c").c_str());
        // With the switch on the second white is not sent, yet the record still holds both, so the
        // record is the same in either mode.
        EXPECT_EQ(std::string(door_session.current_line), white + "ab" + white + "c") << on;
        fake.console.take_output();
    }
}

TEST_F(OutputTest, CurrentLineRecordsPrintableAndEscapeOnly) {
    struct Case {
        const char* text;
        const char* line;
    } cases[] = {
        {"abc", "abc"},
        {"abc\rxy", "\x1b[0;37;40mxy"},     // CR empties it; slot 0 follows
        {"ab\x1b[0;32;40m", "ab\x1b[0;32;40m"},
        {"ab\b", "a"},
        {"\x1b[0;32;40m\b", "\x1b[0;32;40"},  // backspace eats part of a sequence
        {"a\nb\x07", "ab"},                  // LF and bell written, not recorded
        {"\b", ""},                          // nothing to remove
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // door_put adds to the record, so it is emptied before each case.
        door_session.current_line[0] = '\0';
        door_put(c.text);
        EXPECT_STREQ(door_session.current_line, c.line);
    }
}

// A whole text put at once leaves the screen and current_line as its
// characters put one by one do, wherever its control bytes, ESCs and bytes
// above 127 lie among the eight-byte pieces it is looked at in.
TEST_F(OutputTest, PutOfAWholeTextWritesWhatItsCharactersWrite) {
    // Zero is not in the list, because it would end the text early for door_put but not for the
    // loop over single characters.
    const char bytes[] = {'a', ' ', '~', '\x1b', '\x1f', '\x7f', '\x80', '\x9b', '\x9f', '\xa0', '\xff',
                          '\b', '\n', '\x07', '\x01', '\r', '['};
    // A fixed seed gives the same texts on every run, so the round number in a failure leads back
    // to its text.
    std::mt19937 rng(1227);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // From 0 to 40 characters, so texts run from none to five pieces of eight, many with a
        // part piece at the end.
        const std::size_t n = rng() % 41;
        for (std::size_t i = 0; i < n; ++i) {
            // Mostly printable, so that whole pieces of eight are plain.
            text += rng() % 4 != 0 ? static_cast<char>('a' + rng() % 26) : bytes[rng() % sizeof bytes];
        }
        SCOPED_TRACE(::testing::Message() << "round " << round);
        door_session.current_line[0] = '\0';
        door_put(text.c_str());
        const std::string whole_output = fake.console.take_output();
        const std::string whole_line = door_session.current_line;

        door_session.current_line[0] = '\0';
        std::size_t length = 0;
        for (char c : text) door_put_char(c, length);
        EXPECT_EQ(whole_output, fake.console.take_output());
        EXPECT_EQ(whole_line, door_session.current_line);
    }
}

// door_put_char must leave the screen and current_line exactly as door_put
// of the same one-character text does, and keep its length right.
TEST_F(OutputTest, PutCharWritesWhatPutWrites) {
    // door_put of one character at a time gives the expected result, and door_put_char then starts
    // again from the same record.
    struct Case {
        const char* before;  // current_line at the start
        const char* text;    // characters put one by one
    } cases[] = {
        {"", "abc"},
        {"ab", "\b\bx"},
        {"", "\b\bq"},           // nothing to remove, then a character
        {"x", "a\rb"},           // CR: slot 0 follows, the line starts again
        {"", "a\x1b[0;32;40mb"},
        {"", "a\nb\x07\x0c"},    // written, not recorded
        {"", "\xe9\xff"},        // bytes above 127 are recorded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::strcpy(door_session.current_line, c.before);
        for (const char* p = c.text; *p != '\0'; ++p) {
            const char one[2] = {*p, '\0'};
            door_put(one);
        }
        const std::string expected_output = fake.console.take_output();
        const std::string expected_line = door_session.current_line;

        std::strcpy(door_session.current_line, c.before);
        std::size_t length = std::strlen(door_session.current_line);
        for (const char* p = c.text; *p != '\0'; ++p) door_put_char(*p, length);
        EXPECT_EQ(fake.console.take_output(), expected_output);
        EXPECT_EQ(door_session.current_line, expected_line);
        // CR is the case to watch: the length does not go to 0 but to 10, that of the white
        // sequence put after it, and the b makes it 11.
        EXPECT_EQ(length, std::strlen(door_session.current_line));
    }

    // A full line takes no more, and an ended session writes nothing.
    const std::string full(511, 'x');
    std::strcpy(door_session.current_line, full.c_str());
    std::size_t length = full.size();
    door_put_char('y', length);
    // The character still reaches the screen; just the record refuses it, so the length stays at
    // 511.
    EXPECT_EQ(fake.console.take_output(), "y");
    EXPECT_EQ(door_session.current_line, full);
    EXPECT_EQ(length, 511u);
    end_session();
    door_put_char('z', length);
    EXPECT_EQ(fake.console.output, "");
    EXPECT_EQ(door_session.current_line, full);
}

TEST_F(OutputTest, CurrentLineKeepsItsFirst511Characters) {
    std::string long_text(600, 'x');
    // The 89 characters past the limit are dropped from the end of the record.
    door_put(long_text.c_str());
    EXPECT_EQ(std::strlen(door_session.current_line), 511u);
}

TEST_F(OutputTest, NothingIsWrittenOnceTheSessionHasEnded) {
    end_session();
    door_println("gone");
    clear_screen();
    draw_input_field(10);
    set_color(1);
    EXPECT_EQ(fake.console.output, "");
    EXPECT_STREQ(door_session.current_line, "");
}

TEST_F(OutputTest, ClearScreenAndInputField) {
    clear_screen();
    EXPECT_EQ(fake.console.take_output(), "\x1b[2J\x1b[H");
    draw_input_field(80);
    // A field of 80 on an 80-column screen gets 79 blanks, and the cursor then goes back 79 to
    // where typing starts.
    EXPECT_EQ(fake.console.take_output(), "\x1b[0;1;37;44m" + std::string(79, ' ') + "\x1b[79D");
    door_session.ansi = 0;
    clear_screen();
    // Without ANSI a form feed clears the screen, and an input field draws nothing.
    EXPECT_EQ(fake.console.take_output(), "\x0c");
    draw_input_field(10);
    EXPECT_EQ(fake.console.take_output(), "");
}

TEST_F(OutputTest, InputFieldCutsTheLineRecord) {
    door_put("Bulletin title: ");
    draw_input_field(3);
    // The 16 characters of the prompt are cut to the field's width of 3; the record does not keep
    // the whole prompt.
    EXPECT_EQ(std::strlen(door_session.current_line), 3u);
}

TEST_F(OutputTest, ColourSlotsBuiltInAndFromTheCallersRecord) {
    // Without a caller's record the slot has a built-in colour, the same sequence that draws the
    // input field, and slot 8 gives nothing.
    set_color(4);
    EXPECT_EQ(fake.console.take_output(), "\x1b[0;1;37;44m");
    set_color(8);
    EXPECT_EQ(fake.console.take_output(), "");
    door_session.caller_record_loaded = true;
    // A flag value of 2 picks the colour table and 0 the mono table. Attributes from the caller's
    // record are read in PC order: 0x1E is background 1 and bright 6, which become 44 and 33.
    caller_colors.status_flags = 2;
    caller_colors.color_table[4] = 0x1E;
    caller_colors.mono_table[4] = 0x70;
    set_color(4);
    EXPECT_EQ(fake.console.take_output(), "\x1b[0;1;33;44m");
    caller_colors.status_flags = 0;
    set_color(4);
    EXPECT_EQ(fake.console.take_output(), "\x1b[0;30;47m");
}

TEST_F(OutputTest, CenterText) {
    // The padding is half of what the visible text leaves free: 20 characters on 80 columns give
    // 30. Escape sequences do not count, nor does 0x03 with the character after it, so both "abcd"
    // cases have 4 visible characters and a padding of 38. A leading 0x02 is not counted and not
    // returned.
    struct Case {
        const char* text;
        int width;
        int pad;
    } cases[] = {
        {"12345678901234567890", 80, 30},
        {"\x02Hi", 80, 39},
        {"", 132, 41},
        {"\x03" "1\x03" "2abcd", 80, 38},
        {"\x1b[0;1;33;40mabcd", 80, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        door_session.screen_width = static_cast<std::int16_t>(c.width);
        char buf[256];
        std::strcpy(buf, c.text);
        std::string expected = std::string(static_cast<std::size_t>(c.pad), ' ') +
                               (c.text[0] == 2 ? c.text + 1 : c.text);
        EXPECT_EQ(std::string(center_text(buf)), expected);
    }
    door_session.screen_width = 80;
    char wide[128];
    std::memset(wide, 'w', 80);
    wide[80] = '\0';
    // Text as wide as the screen gets no padding and is not cut.
    EXPECT_EQ(std::strlen(center_text(wide)), 80u);
}

}  // namespace
}  // namespace vane
