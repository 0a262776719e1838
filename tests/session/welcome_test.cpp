/*
 * Checks what a caller is told on arrival: the salutation by the clock, the line drawn from the
 * greeting file, and the caller's place today and to date. The fixture resets the program's
 * globals, then fills in the handle, the board's names and a fixed clock. Tests write VANEGRT.TXT
 * and set the call counters before the greeting runs, then compare the text caught by the fake
 * console. The draw depends on the clock, so draw_line must come before a greeting whose line
 * number matters.
 */
#include "session/welcome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bbsdata/bbs_files.h"
#include "door/door_session.h"
#include "session/options.h"
#include "session/program_state.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"
#include "tests/support/record_fields.h"

namespace vane {
namespace {

// The number in each name is the colour digit of its escape code, plus 8 for the bright ones: 14
// is 8 + 6, which gives 1;36.
const std::string kA2 = "\x1b[0;32;40m";
const std::string kA6 = "\x1b[0;36;40m";
const std::string kA7 = "\x1b[0;37;40m";
const std::string kA9 = "\x1b[0;1;31;40m";
const std::string kA10 = "\x1b[0;1;32;40m";
const std::string kA11 = "\x1b[0;1;33;40m";
const std::string kA14 = "\x1b[0;1;36;40m";
const std::string kA15 = "\x1b[0;1;37;40m";

class WelcomeTest : public ::testing::Test {
protected:
    // Colour is off by default, so tests that expect escape codes must set ansi to 1 themselves.
    // The two text fields lie side by side: 772 + 64 = 836.
    void SetUp() override {
        reset_program_state();
        door_session.ansi = 0;
        door_session.screen_width = 80;
        door_session.screen_lines = 24;
        std::strcpy(door_session.handle, "JOHN SMITH");
        put_field_text(bbs_config.bytes, 772, 64, "Weathervane Test Board");
        put_field_text(bbs_config.bytes, 836, 50, "The Sysop");
        fake.clock.set_local(1994, 3, 1, 10, 30, 0);
    }
    // Both counters are little-endian and hold the calls before this one. The greeting shows one
    // more: 4 and 41 come out as 5th and 42nd.
    void set_calls(std::uint16_t today, std::uint32_t to_date) {
        put_le16(bbs_status.bytes, 75, today);
        put_le32(bbs_status.bytes, 94, to_date);
    }
    // Sets the clock, within the same day, to a second whose draw gives
    // line number k of a file of `count` lines.
    void draw_line(std::int32_t count, std::int32_t k) {
        // The draw takes its seed from the low 16 bits of the clock. With those cleared, base +
        // seed carries exactly the seed that was tried.
        std::int64_t base = fake.clock.now() & ~std::int64_t{0xFFFF};
        for (std::int64_t seed = 0; seed < 0x10000; ++seed) {
            if (greeting_line_number(count, greeting_draw(static_cast<std::uint16_t>(seed))) == k) {
                fake.clock.set(base + seed);
                return;
            }
        }
        FAIL() << "no second draws line " << k << " of " << count;
    }
    // take_output empties the console too, so each call returns the text of its own greeting. The
    // check is an EXPECT because ASSERT needs a function returning void.
    std::string greeting_shown(const std::string& file) {
        dir.write("VANEGRT.TXT", file);
        EXPECT_EQ(random_greeting_line("VANEGRT.TXT"), 0);
        return fake.console.take_output();
    }

    test::FakePlatform fake;
    test::TempDir dir;
};

// The last digit picks the suffix, for 111 as for 21, which both take st; 11, 12 and 13 take th
// instead.
TEST_F(WelcomeTest, OrdinalSuffixes) {
    struct Case {
        std::uint32_t n;
        const char* suffix;
    } cases[] = {{1, "st"},   {2, "nd"},   {3, "rd"},   {4, "th"},   {11, "th"}, {12, "th"},
                 {13, "th"},  {21, "st"},  {22, "nd"},  {23, "rd"},  {50, "th"}, {111, "st"},
                 {112, "nd"}, {113, "rd"}, {1000, "th"}, {0, "th"}, {4294967295u, "th"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_STREQ(ordinal_suffix(c.n), c.suffix);
    }
}

TEST_F(WelcomeTest, SalutationByTheClock) {
    struct Case {
        int hour, minute;
        const char* line;
    } cases[] = {
        {11, 59, "Good morning, John Smith, it's 11:59 am."},
        {12, 0, "Good afternoon, John Smith, it's 12:00 pm."},
        {16, 59, "Good afternoon, John Smith, it's  4:59 pm."},
        {17, 0, "Good evening, John Smith, it's  5:00 pm."},
        {0, 5, "Good morning, John Smith, it's 12:05 am."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The greeting rewrites the handle in place, as the check below shows, so the capitals are
        // put back for each round.
        std::strcpy(door_session.handle, "JOHN SMITH");
        fake.clock.set_local(1994, 3, 1, c.hour, c.minute, 30);
        time_of_day_greeting();
        EXPECT_EQ(fake.console.take_output(), std::string("\r\n") + c.line + "\r\n");
        EXPECT_STREQ(door_session.handle, "John Smith");
    }
    door_session.ansi = 1;
    fake.clock.set_local(1994, 3, 1, 9, 0, 0);
    time_of_day_greeting();
    EXPECT_NE(fake.console.take_output().find(kA10 + "Good morning, John Smith, it's  9:00 am." + kA7),
              std::string::npos);
}

TEST_F(WelcomeTest, TheDrawPicksALineBetweenOneAndTheCount) {
    // The portable C generator: seed 1 gives 16838 first.
    EXPECT_EQ(greeting_draw(1), 16838);
    for (std::int32_t count : {1, 3, 7, 999}) {
        SCOPED_TRACE(count);
        std::int32_t lowest = count + 1, highest = 0;
        for (std::int64_t seed = 0; seed < 0x10000; ++seed) {
            int r = greeting_draw(static_cast<std::uint16_t>(seed));
            ASSERT_GE(r, 0);
            ASSERT_LE(r, 32767);
            std::int32_t k = greeting_line_number(count, r);
            lowest = std::min(lowest, k);
            highest = std::max(highest, k);
        }
        EXPECT_EQ(lowest, 1);
        EXPECT_EQ(highest, count);
    }
    // With a count of 0 the answer is still 1, and the highest draw, 32767, stays at the last line
    // rather than one past it.
    EXPECT_EQ(greeting_line_number(0, 32767), 1);
    EXPECT_EQ(greeting_line_number(3, 32767), 3);
    EXPECT_EQ(greeting_line_number(1000, 32767), 1000);
}

TEST_F(WelcomeTest, GreetingFileCases) {
    struct Case {
        const char* name;
        std::string file;
        // Must match the count the program reads from the file, since draw_line picks its second
        // by it: "many" reads as 0, so 0 stands here.
        std::int32_t count;  // for the draw
        std::int32_t k;
        // A greeting line ends in LF CR, unlike the CR LF of the other lines. In the colour code
        // row the literal is split after \x03, because a hex escape would take the following 1 as
        // another digit.
        std::string shown;
    } cases[] = {
        {"the drawn line", "3\r\none\r\ntwo\r\nthree\r\n", 3, 2, "two\n\r"},
        {"count 3, two lines, k 3: the second line", "3\r\none\r\ntwo\r\n", 3, 3, "two\n\r"},
        {"count 0: the first line", "0\r\nfirst\r\nsecond\r\n", 0, 1, "first\n\r"},
        {"only the count line: the count itself", "3\r\n", 3, 2, "3\n\r"},
        {"a count without digits counts 0", "many\r\nfirst\r\n", 0, 1, "\n\r"},
        {"four digits: the rest of the first line is line 1", "1000\r\nfirst\r\nsecond\r\n", 1000, 1, "\n\r"},
        {"four digits, a later line: the file's last line", "1000\r\nfirst\r\nsecond\r\n", 1000, 500,
         "second\n\r"},
        {"a Ctrl-B line is centred", "1\r\n\x02Hi\r\n", 1, 1, std::string(38, ' ') + "Hi\n\r"},
        {"colour codes are dropped without ANSI", "1\r\n\x03" "1Hello\r\n", 1, 1, "Hello\n\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        draw_line(c.count, c.k);
        EXPECT_EQ(greeting_shown(c.file), c.shown);
    }
}

TEST_F(WelcomeTest, NoGreetingLineToShow) {
    EXPECT_EQ(random_greeting_line("VANEGRT.TXT"), 1);  // missing
    dir.write("VANEGRT.TXT", "");
    EXPECT_EQ(random_greeting_line("VANEGRT.TXT"), 1);  // not even a count
    dir.write("VANEGRT.TXT", "1\r\nhello\r\n");
    // The file is now a good one, so the ended session alone accounts for the result of 1.
    end_session();
    EXPECT_EQ(random_greeting_line("VANEGRT.TXT"), 1);
    EXPECT_EQ(fake.console.output, "");
}

TEST_F(WelcomeTest, CallerPlaces) {
    door_session.ansi = 1;
    struct Case {
        std::uint16_t today;
        std::uint32_t to_date;
        std::string today_line;
        // Later rows leave this empty; find matches an empty string anywhere, so the visitor line
        // goes unchecked there.
        std::string visitor_line;
    } cases[] = {
        {0, 0, kA6 + "You are the " + kA9 + "1st" + kA6 + " to dare enter today!" + kA7,
         kA10 + "You are the " + kA15 + "1st" + kA10 + " person to visit to date." + kA7},
        {1, 110, kA11 + "You are the " + kA14 + "2nd" + kA11 + " caller today." + kA7,
         kA10 + "You are the " + kA15 + "111st" + kA10 + " person to visit to date." + kA7},
        {10, 999, kA11 + "You are the " + kA14 + "11th" + kA11 + " caller today." + kA7,
         kA10 + "You are the " + kA15 + "1,000th" + kA10 + " person to visit to date." + kA7},
        {11, 1234566, "You are the " + kA14 + "12th", "1,234,567th"},
        {12, 0, kA14 + "13th", ""},
        {20, 0, kA14 + "21st", ""},
        {49, 0, kA14 + "50th" + kA11 + " caller today.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today);
        set_calls(c.today, c.to_date);
        greet_caller();
        std::string out = fake.console.take_output();
        EXPECT_NE(out.find(c.today_line), std::string::npos) << out;
        EXPECT_NE(out.find(c.visitor_line), std::string::npos) << out;
        EXPECT_EQ(out.find("overcome"), std::string::npos);
    }
}

TEST_F(WelcomeTest, TheWholeGreeting) {
    program_options.greeting_text = 1;
    set_calls(4, 41);
    dir.write("VANEGRT.TXT", "1\r\nWelcome, traveller.\r\n");
    greet_caller();
    EXPECT_EQ(fake.console.take_output(),
              "\r\n"
              "Welcome, traveller.\n\r"
              "\r\n"
              "\r\nGood morning, John Smith, it's 10:30 am.\r\n"
              "You are the 5th caller today.\r\n"
              "You are the 42nd person to visit to date.\r\n"
              "\r\n");
}

TEST_F(WelcomeTest, GreetingLineSwitchAndItsStandIn) {
    struct Case {
        const char* name;
        std::uint8_t greeting_text;
        const char* file;  // nullptr: no file
        bool unseen_force;
        bool drawn_line;
    } cases[] = {
        {"switch off", 0, "1\r\nDrawn line\r\n", false, false},
        {"switch on", 1, "1\r\nDrawn line\r\n", false, true},
        {"switch on, no file", 1, nullptr, true, false},
        {"switch on, empty file", 1, "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A directory of its own for each round keeps the file of an earlier case from standing in
        // for the missing one.
        test::TempDir here;
        if (c.file != nullptr) here.write("VANEGRT.TXT", c.file);
        program_options.greeting_text = c.greeting_text;
        set_calls(3, 100);
        greet_caller();
        std::string out = fake.console.take_output();
        EXPECT_EQ(out.find("An unseen force opens the portal with a creek as you approach...") != std::string::npos,
                  c.unseen_force);
        EXPECT_EQ(out.find("Drawn line") != std::string::npos, c.drawn_line);
    }
}

// The counter holds earlier calls, so 50 makes this caller the 51st and brings in the other text;
// 49, tested above, still gives the 50th caller line. The greeting file is there and switched on
// to show that its line is left out.
TEST_F(WelcomeTest, MoreThanFiftyCallers) {
    program_options.greeting_text = 1;
    dir.write("VANEGRT.TXT", "1\r\nDrawn line\r\n");
    for (std::uint16_t today : {50, 51, 400}) {
        SCOPED_TRACE(today);
        set_calls(today, 5000);
        greet_caller();
        std::string out = fake.console.take_output();
        EXPECT_NE(out.find("Welcome to Weathervane Test Board!\r\n"
                           "The Sysop is overcome... More than 50 adventurers have visited here today!\r\n"
                           "You are the 5,001st person to visit to date.\r\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("caller today"), std::string::npos);
        EXPECT_EQ(out.find("Drawn line"), std::string::npos);
        EXPECT_EQ(out.find("unseen"), std::string::npos);
    }
}

// An empty file is still a success, with has_count_line false; a missing one returns false. A
// first line without digits is a count line worth 0.
TEST_F(WelcomeTest, GreetingFileCountsAsTheDrawReadsThem) {
    struct Case {
        std::string content;
        bool has_count_line;
        std::int32_t count, lines;
    } cases[] = {
        {"3\r\nOne\r\nTwo\r\n", true, 3, 2},
        {"", false, 0, 0},
        // Four digits: the count line's end is read as the first line.
        {"1000\r\nA\r\n", true, 1000, 2},
        {"x\r\n", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        dir.write("VANEGRT.TXT", c.content);
        GreetingFileCounts counts;
        ASSERT_TRUE(greeting_file_counts("VANEGRT.TXT", counts));
        EXPECT_EQ(counts.has_count_line, c.has_count_line);
        EXPECT_EQ(counts.count, c.count);
        EXPECT_EQ(counts.lines, c.lines);
    }
    GreetingFileCounts counts;
    EXPECT_FALSE(greeting_file_counts("NOSUCH.TXT", counts));
}

}  // namespace
}  // namespace vane
