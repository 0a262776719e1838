#include "session/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/program_state.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

// A VANE.CFG of two title lines, the given switch lines and a news path.
std::string options_file(const std::vector<std::string>& switches, const std::string& news,
                         const char* end = "\r\n") {
    std::string text = std::string("VANE options") + end + "second line" + end;
    for (const std::string& s : switches) text += s + end;
    // An empty path adds no line at all, so the file then ends after its switches.
    if (!news.empty()) text += news + end;
    return text;
}

struct Switches {
    int greeting, bulletins, today, past30, top_ten, network, yours, user_one, sl255;
};

Switches switches_of(const ProgramOptions& o) {
    // Filled by position, so the order must match the fields of Switches.
    return {o.greeting_text, o.bulletins_enabled, o.menu_today, o.menu_past30, o.menu_top_ten,
            o.menu_network, o.menu_yours, o.include_user_one, o.include_sl255};
}

void expect_switches(const Switches& want) {
    // Compared one by one, so that a failure names the switch.
    Switches got = switches_of(program_options);
    EXPECT_EQ(got.greeting, want.greeting);
    EXPECT_EQ(got.bulletins, want.bulletins);
    EXPECT_EQ(got.today, want.today);
    EXPECT_EQ(got.past30, want.past30);
    EXPECT_EQ(got.top_ten, want.top_ten);
    EXPECT_EQ(got.network, want.network);
    EXPECT_EQ(got.yours, want.yours);
    EXPECT_EQ(got.user_one, want.user_one);
    EXPECT_EQ(got.sl255, want.sl255);
}

// The leading number of a line is kept in one byte: 256 and -256 become 0, 257 becomes 1 and -1
// becomes 255. Blanks and a plus sign may come first and text after the digits is ignored, so
// "12abc" gives 12; a line without a number gives 0.
TEST(Options, SwitchesAreKeptModulo256) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        Switches want;
    } cases[] = {
        {"all on", {"1", "1", "1", "1", "1", "1", "1", "1", "1"}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"256 is off, -1 is on, text is off",
         {"256", "-1", "yes", "0", "257", "  +7", "12abc", "", "-256"},
         {0, 255, 0, 0, 1, 7, 12, 0, 0}},
        {"one switch at a time", {"0", "0", "0", "0", "0", "0", "0", "0", "3"}, {0, 0, 0, 0, 0, 0, 0, 0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_program_state();
        test::TempDir dir;
        dir.write("VANE.CFG", options_file(c.lines, "C:\\WWIV\\GFILES\\NEWS.TXT"));
        ASSERT_EQ(read_options("VANE.CFG"), 0);
        expect_switches(c.want);
        EXPECT_STREQ(program_options.news_file, "C:\\WWIV\\GFILES\\NEWS.TXT");
    }
}

TEST(Options, MissingFileLeavesEverythingOff) {
    reset_program_state();
    test::TempDir dir;
    // A missing file is reported as -1, while an empty one, tested below, reads as 0 with the same
    // options left off.
    EXPECT_EQ(read_options("VANE.CFG"), -1);
    expect_switches({0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_STREQ(program_options.news_file, "");
}

// Two limits decide most cases. A line counts only once its line end has been read, so a final
// NEWS.TXT without one leaves the path empty. Only the first 1,024 bytes are read: a title of
// 1,101 characters pushes its own line end past them, so not one switch is seen.
TEST(Options, ShortLongAndOddFiles) {
    // 103 characters, well over the 80 named in the case.
    const std::string long_path = "D:\\" + std::string(100, 'n');
    struct Case {
        const char* name;
        std::string bytes;
        Switches want;
        std::string news;
    } cases[] = {
        {"fewer than 12 lines: the missing switches stay off", options_file({"1", "1", "1"}, ""),
         {1, 1, 1, 0, 0, 0, 0, 0, 0}, ""},
        {"a news path longer than 80 characters is kept whole",
         options_file({"0", "0", "0", "0", "0", "0", "0", "0", "0"}, long_path), {0, 0, 0, 0, 0, 0, 0, 0, 0},
         long_path},
        {"a last line without CR LF is not a line",
         options_file({"1", "1", "1", "1", "1", "1", "1", "1", "1"}, "") + "NEWS.TXT", {1, 1, 1, 1, 1, 1, 1, 1, 1},
         ""},
        {"lines after line 12 are ignored",
         options_file({"1", "0", "0", "0", "0", "0", "0", "0", "0"}, "NEWS.TXT") + "5\r\n6\r\n",
         {1, 0, 0, 0, 0, 0, 0, 0, 0}, "NEWS.TXT"},
        {"bytes after the 1,024th are not read",
         "x" + std::string(1100, ' ') + "\r\n" + options_file({"1", "1", "1", "1", "1", "1", "1", "1", "1"}, "N"),
         {0, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
        {"a file saved with bare LF reads line for line",
         options_file({"1", "0", "1", "0", "1", "0", "1", "0", "1"}, "/srv/bbs/news.txt", "\n"),
         {1, 0, 1, 0, 1, 0, 1, 0, 1}, "/srv/bbs/news.txt"},
        {"an empty file", "", {0, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_program_state();
        test::TempDir dir;
        dir.write("VANE.CFG", c.bytes);
        ASSERT_EQ(read_options("VANE.CFG"), 0);
        expect_switches(c.want);
        EXPECT_EQ(std::string(program_options.news_file), c.news);
    }
}

// Unlike the switches, this number is compared as a whole: 257 stays 257 and does not count as 1.
// Blanks before the 1 and a note after it are accepted, but the line still needs its line end.
TEST(Options, Line13LeavesOutRepeatedColoursOnlyWhenItIs1) {
    const std::vector<std::string> nine(9, "1");
    struct Case {
        const char* name;
        std::string bytes;
        bool on;
    } cases[] = {
        {"1", options_file(nine, "NEWS.TXT") + "1\r\n", true},
        {"1 and a note", options_file(nine, "NEWS.TXT") + "1   fewer bytes\r\n", true},
        {"blanks before the 1", options_file(nine, "NEWS.TXT") + "  1\r\n", true},
        {"bare LF line ends", options_file(nine, "NEWS.TXT", "\n") + "1\n", true},
        {"0", options_file(nine, "NEWS.TXT") + "0\r\n", false},
        {"2", options_file(nine, "NEWS.TXT") + "2\r\n", false},
        {"257 (not taken modulo 256)", options_file(nine, "NEWS.TXT") + "257\r\n", false},
        {"text", options_file(nine, "NEWS.TXT") + "on\r\n", false},
        {"no line end", options_file(nine, "NEWS.TXT") + "1", false},
        {"no line 13", options_file(nine, "NEWS.TXT"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_program_state();
        test::TempDir dir;
        dir.write("VANE.CFG", c.bytes);
        ASSERT_EQ(read_options("VANE.CFG"), 0);
        EXPECT_EQ(program_options.leave_out_repeated_colours, c.on);
        // Line 13 changes nothing of lines 1 to 12.
        expect_switches({1, 1, 1, 1, 1, 1, 1, 1, 1});
        EXPECT_STREQ(program_options.news_file, "NEWS.TXT");
    }
}

TEST(Options, BareCrLinesLoseTheirFirstCharacter) {
    // Each CR is taken to be followed by its LF, as in the chain file.
    reset_program_state();
    test::TempDir dir;
    std::string text = "t\rt\r";
    // The byte after each CR is skipped as if it were the LF, so "11" is read as "1"; without the
    // skip the switch would be 11. In the same way the X of "XNEWS" is lost and the path becomes
    // NEWS.
    for (int i = 0; i < 9; ++i) text += "11\r";
    text += "XNEWS\r";
    dir.write("VANE.CFG", text);
    ASSERT_EQ(read_options("VANE.CFG"), 0);
    expect_switches({1, 1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_STREQ(program_options.news_file, "NEWS");
}

}  // namespace
}  // namespace vane
