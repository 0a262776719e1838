/*
 * Checks which sections of a news file show_system_news prints, in what order, and how the
 * caller's keys steer it, then the date helpers beneath it. A section starts at a line beginning
 * with '~' and a date. The file's time is weighed against the caller's last visit first, and the
 * section dates against the last logon date after that. The news() helper therefore sets both
 * sides, writes the file, stamps it, queues the answers and returns the output.
 */
#include "bulletins/system_news.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <string>
#include <vector>

#include "bbsdata/user_record.h"
#include "bulletins/bulletins_state.h"
#include "door/door_session.h"
#include "door/door_state.h"
#include "tests/bulletins/support/caller_fixture.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

// DOS time words count seconds in steps of two, so an even value comes through such a conversion
// unchanged.
constexpr std::int64_t kFileTime = 760000000;  // an even second

// SetUp only clears the global state. Each test that shows news sets up its own caller, directly
// or through news(), because the last visit differs from case to case.
class NewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_door_state();
        reset_bulletins_state();
        reset_user_record();
    }
    // Shows NEWS.TXT holding `content`, changed at kFileTime, to a caller
    // whose last visit was before (file_changed) or after that moment.
    // Each continue-or-quit prompt is answered by the next of `answers`.
    std::string news(const std::string& content, std::uint16_t show_all, bool file_changed,
                     const char* last_on_date = "12/20/93", const std::string& answers = "CCCCCC") {
        // A changed file is one second newer than the last visit. In the other case the two times
        // are equal, which must count as unchanged.
        test::set_up_bulletin_caller(10, 0, last_on_date,
                                     static_cast<std::uint32_t>(file_changed ? kFileTime - 1 : kFileTime));
        dir.write("NEWS.TXT", content);
        struct utimbuf times {kFileTime, kFileTime};
        // Set after the write, because writing gives the file the current time.
        utime("NEWS.TXT", &times);
        // One key a second, so that an answer meant for a later prompt is not waiting while a
        // section prints, where it could cut the section short.
        for (char c : answers) fake.console.type_at(1000, std::string(1, c));
        show_system_news(show_all, "NEWS.TXT");
        return fake.console.take_output();
    }
    test::FakePlatform fake;
    test::TempDir dir;
};

// The board name comes from the caller set-up.
constexpr const char* kHeading = "Test Board System News\r\n\r\n";
constexpr const char* kNothingNew = "No new system news since your last visit.\r\n\r\n";
constexpr const char* kPrompt = "[C]ontinue or [Q]uit: ";

// The dates lie one day before, on and after the usual last logon of 12/20/93, and the first line
// belongs to no section.
const std::string kThreeSections =
    "Before any section\r\n"
    "~12/19/93\r\nOlder news\r\n"
    "~12/20/93\r\nSame-day news\r\n"
    "~01/05/94\r\nNewer news\r\nsecond line\r\n";

TEST_F(NewsTest, SectionsShownByDateFileTimeAndShowAll) {
    // With show_all at 0 the file must be newer than the last visit and the section must not be
    // older than the last logon, so 12/19/93 is hidden while 12/20/93 itself is shown. With
    // show_all at 1 neither test applies. Text before the first '~' line is hidden in both modes,
    // so a file without sections has nothing to show.
    struct Case {
        const char* name;
        std::string content;
        std::uint16_t show_all;
        bool file_changed;
        const char* last_on_date;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
        bool nothing_new;
    } cases[] = {
        {"file older than the last visit", kThreeSections, 0, false, "12/20/93", {},
         {"Older", "Same-day", "Newer", "Before"}, true},
        {"changed file", kThreeSections, 0, true, "12/20/93", {"Same-day news", "01/05/94", "Newer news", "second line"},
         {"Older", "Before", "~"}, false},
        {"all sections older", kThreeSections, 0, true, "02/01/94", {}, {"Older", "Same-day", "Newer"}, true},
        {"show all, file older", kThreeSections, 1, false, "12/20/93", {"Older news", "Same-day news", "Newer news"},
         {"Before"}, false},
        {"never logged on", kThreeSections, 0, true, "Never.", {"Older news", "Same-day news", "Newer news"},
         {"Before"}, false},
        {"no section at all", "Just text\r\nand more\r\n", 1, true, "12/20/93", {}, {"Just", "more"}, true},
        {"last line without a line end", "~01/05/94\r\nfirst\r\nthe very last", 0, true, "12/20/93",
         {"first", "the very last"}, {}, false},
        {"lines ended by LF alone", "~01/05/94\nunix style\n", 0, true, "12/20/93", {"unix style"}, {}, false},
        {"empty file", "", 1, true, "12/20/93", {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = news(c.content, c.show_all, c.file_changed, c.last_on_date);
        // The heading comes first even when there is nothing new to follow it.
        EXPECT_EQ(out.find(kHeading), 0u);
        for (const std::string& text : c.shown) EXPECT_NE(out.find(text), std::string::npos) << text;
        for (const std::string& text : c.hidden) EXPECT_EQ(out.find(text), std::string::npos) << text;
        // An exact comparison, so the notice is the only thing after the heading and no prompt is
        // asked.
        if (c.nothing_new)
            EXPECT_EQ(out, std::string(kHeading) + kNothingNew);
        else
            EXPECT_EQ(out.find("No new system news"), std::string::npos);
    }
}

TEST_F(NewsTest, DateLineComesFirstAndEachSectionEndsWithThePrompt) {
    std::string out = news("~01/05/94\r\nNewer news\r\n~01/06/94\r\n\x02" "Centred\r\n", 0, true);
    std::size_t date = out.find("01/05/94");
    std::size_t text = out.find("Newer news");
    std::size_t prompt = out.find(kPrompt);
    std::size_t second = out.find("01/06/94");
    ASSERT_NE(second, std::string::npos);
    // The date stands directly after the heading, which shows that the '~' is not printed.
    EXPECT_EQ(date, std::string(kHeading).size());
    EXPECT_LT(date, text);
    EXPECT_LT(text, prompt);
    EXPECT_LT(prompt, second);
    // The first prompt after the second date is also the last one of all, so the final section
    // gets exactly one.
    EXPECT_EQ(out.find(kPrompt, second), out.rfind(kPrompt));
    // A line beginning with Ctrl-B is centred: (80 - 7) / 2 spaces.
    EXPECT_NE(out.find(std::string(36, ' ') + "Centred"), std::string::npos);
    EXPECT_EQ(out.find('\x02'), std::string::npos);
}

TEST_F(NewsTest, QuitStopsTheNewsAndContinueGoesOn) {
    // Q at the first prompt ends the listing after the oldest section.
    std::string out = news(kThreeSections, 1, true, "12/20/93", "QC");
    EXPECT_NE(out.find("Older news"), std::string::npos);
    EXPECT_EQ(out.find("Same-day news"), std::string::npos);
    // One section was shown, so quitting early must not bring up the notice that there was nothing
    // new.
    EXPECT_EQ(out.find("No new system news"), std::string::npos);
    out = news(kThreeSections, 1, true, "12/20/93", "CCC");
    EXPECT_NE(out.find("Newer news"), std::string::npos);
}

TEST_F(NewsTest, AbortKeyCutsASectionAndContinueTakesTheNext) {
    std::string section;
    for (int i = 1; i <= 40; ++i) section += "Long section line " + std::to_string(i) + "\r\n";
    // Set up by hand because news() sends all its keys with a delay, and here one has to be
    // waiting when printing starts.
    test::set_up_bulletin_caller(10, 0, "12/20/93", kFileTime - 1);
    dir.write("NEWS.TXT", "~01/05/94\r\n" + section + "~01/06/94\r\nThe next section\r\n");
    struct utimbuf times {kFileTime, kFileTime};
    utime("NEWS.TXT", &times);
    // A space waits while the first lines are printed; C at the prompt.
    fake.console.type(" ");
    // Two answers: one for the prompt after the section that was cut, one for the prompt after the
    // next section.
    fake.console.type_at(1000, "CC");
    show_system_news(0, "NEWS.TXT");
    std::string out = fake.console.output;
    EXPECT_EQ(out.find("Long section line 40"), std::string::npos);
    EXPECT_NE(out.find("The next section"), std::string::npos);
    // The first prompt is also the last before the next section, so the cut section still ends
    // with exactly one prompt.
    EXPECT_EQ(out.find(kPrompt), out.rfind(kPrompt, out.find("The next section")));
}

TEST_F(NewsTest, NoFileOrNoNameIsSilent) {
    test::set_up_bulletin_caller(10, 0, "12/20/93", 0);
    // Even with show_all set, a missing file prints neither the heading nor the notice.
    show_system_news(1, "NOSUCH.TXT");
    show_system_news(1, "");
    EXPECT_EQ(fake.console.output, "");
}

TEST_F(NewsTest, EndedSessionStopsTheListing) {
    test::set_up_bulletin_caller(10, 0, "12/20/93", kFileTime - 1);
    // With show_all set, a live session would list all three sections; here not even the heading
    // appears.
    door_session.session_ended = true;
    dir.write("NEWS.TXT", kThreeSections);
    show_system_news(1, "NEWS.TXT");
    EXPECT_EQ(fake.console.output, "");
}

TEST(CompareDates, YearThenMonthThenDayAsWritten) {
    // Only the order is reported, as -1, 0 or 1. The year weighs most, so 01/05/94 is later than
    // 12/20/93 in spite of its lower month. A part that is absent counts as 0: "5" is month 5 with
    // no day or year, which is later than 04/00/00.
    struct Case {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"01/05/94", "12/20/93", 1},
        {"12/20/93", "01/05/94", -1},
        {"12/20/93", "12/20/93", 0},
        {"12/21/93", "12/20/93", 1},
        {"11/30/93", "12/01/93", -1},
        {"01/01/00", "12/31/99", -1},     // two-digit years as written
        {"12/20/93\n", "12/20/93", 0},    // a date line read with its line end
        {"Never.", "01/01/80", -1},       // "Never." reads as 0/0/0
        {"01/01/80", "Never.", 1},
        {"Never.", "00/00/00", 0},
        {"", "Never.", 0},                // too short: every part is 0
        {"5", "04/00/00", 1},
        {" 1/ 2/ 3", "01/02/03", 0},      // the standard conversion skips blanks
        {"12/20/300", "12/20/44", 0},     // parts are kept in a signed byte: 300 is 44
        {"12/20/200", "12/20/01", -1},    // 200 is -56
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(compare_dates(c.a, c.b), c.result);
    }
}

TEST(DosTime, WordsBecomeCalendarTime) {
    reset_door_state();
    test::FakePlatform fake;  // local time is UTC
    // 1993-12-20 13:45:58: date (13 << 9) | (12 << 5) | 20, time (13 << 11) | (45 << 5) | 29.
    std::uint16_t date = (13 << 9) | (12 << 5) | 20;
    // The low five bits hold the seconds halved, so 29 stands for 58. In the date word the year
    // counts from 1980, so 13 is 1993.
    std::uint16_t time = (13 << 11) | (45 << 5) | 29;
    EXPECT_EQ(dos_time_to_calendar(date, time), 756395158);
    EXPECT_EQ(dos_time_to_calendar((0 << 9) | (1 << 5) | 1, 0), 315532800);  // 1980-01-01
}

TEST_F(NewsTest, SectionDatesAsTheScreensFindThem) {
    // The '~' counts only as the first character of a line, so the one after a blank starts no
    // section. The last date has no line end and must still be found.
    dir.write("NEWS.TXT", "~12/01/93\r\nOne\r\n~11/02/93\r\nTwo\r\n ~not a section\r\n~10/03/93");
    std::vector<std::string> dates;
    ASSERT_TRUE(news_section_dates("NEWS.TXT", dates));
    EXPECT_EQ(dates, (std::vector<std::string>{"12/01/93", "11/02/93", "10/03/93"}));
    dir.write("PLAIN.TXT", "No date line here.\r\n");
    // `dates` still holds the three entries from the call before, so the call has to clear it. A
    // file without sections is a success with an empty list, unlike a file that cannot be opened,
    // which returns false.
    ASSERT_TRUE(news_section_dates("PLAIN.TXT", dates));
    EXPECT_TRUE(dates.empty());
    EXPECT_FALSE(news_section_dates("NOSUCH.TXT", dates));
    EXPECT_FALSE(news_section_dates("", dates));
}

}  // namespace
}  // namespace vane
