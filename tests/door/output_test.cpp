#include "door/output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "door/door_session.h"
#include "door/door_state.h"
#include "tests/support/fake_platform.h"

namespace vane {
namespace {

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_door_state();
        door_session.ansi = 1;
        door_session.screen_width = 80;
    }
    test::FakePlatform fake;
};

TEST_F(OutputTest, ColorCodeOfEveryAttributeTheSystemUses) {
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
        char buf[16];
        user_colours_active = false;
        EXPECT_STREQ(color_code(c.attr, buf), c.identity);
        user_colours_active = true;
        EXPECT_STREQ(color_code(c.attr, buf), c.pc_order);
        user_colours_active = false;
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
        door_session.current_line[0] = '\0';
        door_put(c.text);
        EXPECT_STREQ(door_session.current_line, c.line);
    }
}

// door_put_char must leave the screen and current_line exactly as door_put
// of the same one-character text does, and keep its length right.
TEST_F(OutputTest, PutCharWritesWhatPutWrites) {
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
        EXPECT_EQ(length, std::strlen(door_session.current_line));
    }

    // A full line takes no more, and an ended session writes nothing.
    const std::string full(511, 'x');
    std::strcpy(door_session.current_line, full.c_str());
    std::size_t length = full.size();
    door_put_char('y', length);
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
    EXPECT_EQ(fake.console.take_output(), "\x1b[0;1;37;44m" + std::string(79, ' ') + "\x1b[79D");
    door_session.ansi = 0;
    clear_screen();
    EXPECT_EQ(fake.console.take_output(), "\x0c");
    draw_input_field(10);
    EXPECT_EQ(fake.console.take_output(), "");
}

TEST_F(OutputTest, InputFieldCutsTheLineRecord) {
    door_put("Bulletin title: ");
    draw_input_field(3);
    EXPECT_EQ(std::strlen(door_session.current_line), 3u);
}

TEST_F(OutputTest, ColourSlotsBuiltInAndFromTheCallersRecord) {
    set_color(4);
    EXPECT_EQ(fake.console.take_output(), "\x1b[0;1;37;44m");
    set_color(8);
    EXPECT_EQ(fake.console.take_output(), "");
    door_session.caller_record_loaded = true;
    caller_colors.status_flags = 2;
    caller_colors.color_table[4] = 0x1E;
    caller_colors.mono_table[4] = 0x70;
    set_color(4);
    EXPECT_EQ(fake.console.take_output(), "\x1b[0;1;33;44m");
    EXPECT_FALSE(user_colours_active);
    caller_colors.status_flags = 0;
    set_color(4);
    EXPECT_EQ(fake.console.take_output(), "\x1b[0;30;47m");
}

TEST_F(OutputTest, CenterText) {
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
    EXPECT_EQ(std::strlen(center_text(wide)), 80u);
}

}  // namespace
}  // namespace vane
