/*
 * Runs the past-30-days screen over small daily logs built byte by byte and compares the text it
 * prints. The day helper packs one record, records are joined into a file, and the fixture's show
 * writes that file, runs the screen and returns the output cut into lines. The cases cover column
 * layout, colours, the limit of thirty rows, skipped dates, short or missing logs and the entry
 * left in the sysop log. The last test calls the summary function directly, without drawing a
 * screen.
 */
#include "stats/past_30_days.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bbsdata/daily_log_record.h"
#include "tests/bbsdata/support/host_files.h"
#include "tests/stats/support/screen_fixture.h"
#include "tests/support/record_fields.h"

namespace vane {
namespace {

// Packs one log record: the date takes bytes 0 to 8, then six little-endian 16-bit numbers follow
// at offsets 9 to 19. The defaults 1, 2, 3 and 4 differ from each other, so two swapped columns
// would show up in a row.
std::string day(const char* date, std::uint16_t minutes, std::uint16_t calls, std::uint16_t posts = 1,
                std::uint16_t email = 2, std::uint16_t feedback = 3, std::uint16_t uploads = 4) {
    DailyLogRecord r;
    put_field_text(r.bytes, 0, 9, date);
    put_le16(r.bytes, 9, minutes);
    put_le16(r.bytes, 11, calls);
    put_le16(r.bytes, 13, posts);
    put_le16(r.bytes, 15, email);
    put_le16(r.bytes, 17, feedback);
    put_le16(r.bytes, 19, uploads);
    return test::as_bytes(r.bytes, DailyLogRecord::kSize);
}

// Makes a distinct date for each small n by using months of 28 days: n = 0 gives 01/01/26, n = 28
// gives 02/01/26 and n = 30 gives 02/03/26. Dates repeat only from n = 336, far above the 40 used
// here.
std::string date_of(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/26", 1 + (n / 28) % 12, 1 + n % 28);
    return buf;
}

// The fixed lines above the first row. Tests use its size as the index of the first data row, so a
// changed heading needs no other index to change.
const std::vector<std::string> kHeading = {
    "",
    " -[ Past 30 Days Activity for Night Owl BBS ]-",
    "",
    "  Date      Total  System Activity  Message/Mail Statistics  Files",
    "            Calls  (HH:MM) %Active   Posts   EMail   Fback   U/L'd",
    "  ~~~~      ~~~~~  ~~~~~~~ ~~~~~~~   ~~~~~   ~~~~~   ~~~~~   ~~~~~",
};

class PastDaysTest : public test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Set after the base SetUp, which resets the program state; the heading takes the board
        // name from this field.
        put_field_text(bbs_config.bytes, 772, 64, "Night Owl BBS");
    }
    // Replaces the log, runs the screen and takes its output. Since lines() drains the console, a
    // test can call this repeatedly and see only the latest screen.
    std::vector<std::string> show(const std::string& file) {
        dir.write("data/ZLOG.DAT", file);
        show_past_30_days();
        return lines();
    }
};

TEST_F(PastDaysTest, HeadingAndRowsInColumns) {
    std::vector<std::string> expected = kHeading;
    expected.push_back("12/22/26        5   6:00    25.00%       1       2       3       4");
    // 1439 of 1440 minutes is 99.93%, one minute short of a full day. Calls and posts of 65535
    // must print as unsigned numbers.
    expected.push_back("12/21/26    65535  23:59    99.93%   65535       0       0      17");
    // 1500 minutes is more than a day: the hours go on to 25:00 and the percentage passes 100
    // instead of being capped.
    expected.push_back("12/20/26        0  25:00   104.17%       0       0       0       0");
    // The empty piece that lines() returns after the last CR LF.
    expected.push_back("");
    EXPECT_EQ(show(day("12/22/26", 360, 5) + day("12/21/26", 1439, 65535, 65535, 0, 0, 17) +
                   day("12/20/26", 1500, 0, 0, 0, 0, 0)),
              expected);
    // The literal is split after each \x03 because a hex escape takes in every hex digit that
    // follows; "\x031" would be read as one escape.
    EXPECT_EQ(sysop_log_text(), "\r\n   \x03" "1VANE\x03" "2: \x03" "5viewed Past 30 Days Statistics");
}

TEST_F(PastDaysTest, ColoursOfTheScreen) {
    // Colour codes are expected only with ansi on. The raw output is searched here, as the escape
    // sequences are what is being tested.
    door_session.ansi = 1;
    dir.write("data/ZLOG.DAT", day("12/22/26", 360, 5));
    show_past_30_days();
    std::string out = fake.console.take_output();
    EXPECT_NE(out.find(" \x1b[0;1;37;44m-[ Past 30 Days Activity for Night Owl BBS ]-"), std::string::npos);
    EXPECT_NE(out.find("\x1b[0;1;37;44m  Date      Total"), std::string::npos);
    EXPECT_NE(out.find("\x1b[0;34;40m  ~~~~"), std::string::npos);
    EXPECT_NE(out.find("\x1b[0;1;36;40m12/22/26        5"), std::string::npos);
}

TEST_F(PastDaysTest, ThirtyRowsAtMostInFileOrder) {
    std::string file;
    // Forty records, ten more than the screen may show. The count of calls also rises with n, but
    // only the dates are compared below.
    for (int n = 0; n < 40; ++n) file += day(date_of(n).c_str(), 60, static_cast<std::uint16_t>(n));
    std::vector<std::string> shown = show(file);
    // Heading, thirty rows and the empty piece after the last CR LF. ASSERT stops the test here,
    // before the loop could index past the end.
    ASSERT_EQ(shown.size(), kHeading.size() + 30 + 1);
    for (int n = 0; n < 30; ++n) EXPECT_EQ(shown[kHeading.size() + n].substr(0, 8), date_of(n)) << n;
}

// A date of fewer than two characters marks a record to skip: "" and "x" give no row, while "ab"
// does. A record cut off at the end of the file gives no row either.
TEST_F(PastDaysTest, EmptyDatesAreSkippedWithoutUsingARow) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> dates;
    } cases[] = {
        {"between days", day("01/01/26", 1, 1) + day("", 1, 1) + day("x", 1, 1) + day("01/02/26", 1, 1),
         {"01/01/26", "01/02/26"}},
        {"the first record", day("", 1, 1) + day("01/03/26", 1, 1), {"01/03/26"}},
        {"only empty dates", day("", 1, 1) + day("", 1, 1), {}},
        {"a partial last record", day("01/04/26", 1, 1) + day("01/05/26", 1, 1).substr(0, 20), {"01/04/26"}},
        {"two characters are enough", day("ab", 1, 1), {"ab"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<std::string> shown = show(k.file);
        ASSERT_EQ(shown.size(), kHeading.size() + k.dates.size() + 1);
        EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + kHeading.size()), kHeading);
        // Compares only as many characters as the expected date has, so the two-character "ab" can
        // be checked like a full date.
        for (std::size_t i = 0; i < k.dates.size(); ++i)
            EXPECT_EQ(shown[kHeading.size() + i].substr(0, k.dates[i].size()), k.dates[i]);
    }

    // More than 30 records read when empty dates lie among them.
    std::string file;
    // Seventy records with every second one empty. The thirtieth row is therefore the 59th record,
    // which shows that the limit counts rows printed and not records read.
    for (int n = 0; n < 35; ++n) file += day(date_of(n).c_str(), 60, 1) + day("", 0, 0);
    std::vector<std::string> shown = show(file);
    ASSERT_EQ(shown.size(), kHeading.size() + 30 + 1);
    EXPECT_EQ(shown[kHeading.size() + 29].substr(0, 8), date_of(29));
}

TEST_F(PastDaysTest, DatesWithoutNulStayInTheirRoom) {
    std::string record = day("", 60, 9);
    // Fills all nine bytes of the date, leaving no NUL before the minutes. Reading on would bring
    // the bytes of the next field into the row.
    record.replace(0, 9, "123456789");
    std::vector<std::string> shown = show(record);
    ASSERT_EQ(shown.size(), kHeading.size() + 2);
    // The ninth character is printed and moves the rest of the row one column right, so the calls
    // end at column 18 instead of 17.
    EXPECT_EQ(shown[kHeading.size()].substr(0, 18), "123456789        9");
}

TEST_F(PastDaysTest, EmptyOrShortFileShowsNothing) {
    // Twenty bytes are less than one record, so this file counts as having no records, just like
    // the empty one.
    for (std::string file : {std::string(), std::string(20, 'x')}) {
        SCOPED_TRACE(file.size());
        // A single empty piece means that nothing was printed, not even the heading.
        EXPECT_EQ(show(file), std::vector<std::string>{""});
    }
    EXPECT_NE(sysop_log_text().find("viewed Past 30 Days Statistics"), std::string::npos);
}

TEST_F(PastDaysTest, AMissingLogIsShownAndTheScreenReturns) {
    // No log has been written in this test, so the screen meets a missing file.
    show_past_30_days();
    EXPECT_EQ(lines(), (std::vector<std::string>{"data/ZLOG.DAT not found.", ""}));
    // The visit was logged first.
    EXPECT_NE(sysop_log_text().find("viewed Past 30 Days Statistics"), std::string::npos);
}

TEST_F(PastDaysTest, TheSummaryCountsWholeDaysAndShownOnes) {
    DailyLogSummary summary;
    // Without a log file the summary reports failure.
    EXPECT_FALSE(summarize_daily_log(summary));
    dir.write("data/ZLOG.DAT", day("12/22/26", 1, 1) + day("", 1, 1) + day("1", 1, 1) + day("12/20/26", 1, 1) +
                                   std::string(20, 'x'));
    ASSERT_TRUE(summarize_daily_log(summary));
    // Four whole records count, including those with the dates "" and "1"; the 20-byte tail does
    // not. Only the two full dates count as shown.
    EXPECT_EQ(summary.records, 4);
    EXPECT_EQ(summary.shown, 2);
}

}  // namespace
}  // namespace vane
