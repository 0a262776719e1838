/*
 * Checks the functions that turn names, counts, clock times and spans of seconds into display
 * text. Exact strings are compared, so padding blanks and leading zeros are part of what is fixed
 * here. The time-since cases measure from the fake platform's clock, which has to be set before
 * the call; the others just pass their input.
 */
#include "door/formatting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "tests/support/fake_platform.h"

namespace vane {
namespace {

TEST(Formatting, ProperCase) {
    const char* cases[][2] = {
        {"jOHN  smith", "John  Smith"}, {"o'neil", "O'neil"}, {"JOHN SMITH", "John Smith"}, {"", ""}};
    for (auto& c : cases) {
        char buf[32];
        // The cases are string literals, so each is copied into a writable buffer before
        // proper_case gets it.
        std::strcpy(buf, c[0]);
        EXPECT_STREQ(proper_case(buf), c[1]);
    }
}

TEST(Formatting, GroupThousandsAndFormatCount) {
    EXPECT_EQ(group_thousands("100"), "100");
    EXPECT_EQ(group_thousands("1234"), "1,234");
    EXPECT_EQ(group_thousands("100000"), "100,000");
    EXPECT_EQ(group_thousands("1234567"), "1,234,567");
    // The longest count, "4,294,967,295", takes 13 characters and the terminator, so 16 bytes are
    // enough.
    char buf[16];
    EXPECT_STREQ(format_count(1000, buf), "1,000");
    EXPECT_STREQ(format_count(4294967295u, buf), "4,294,967,295");
    EXPECT_STREQ(format_count(0, buf), "0");
}

TEST(Formatting, ClockText) {
    // Minutes run from midnight: 785 is 13 * 60 + 5, hence 1:05 pm or 13:05. The hour is padded
    // with a blank to two places, and the 24-hour form ends in a blank.
    struct Case {
        std::uint16_t minutes;
        bool am_pm;
        const char* text;
    } cases[] = {
        {785, true, " 1:05 pm"}, {785, false, "13:05 "}, {0, true, "12:00 am"},
        {720, true, "12:00 pm"}, {59, false, " 0:59 "},  {1439, true, "11:59 pm"},
    };
    for (const Case& c : cases) {
        char buf[16];
        EXPECT_STREQ(clock_text(buf, c.minutes, c.am_pm), c.text) << c.minutes;
    }
}

TEST(Formatting, TimeSinceText) {
    test::FakePlatform fake;
    fake.clock.set(1000000);
    char buf[48];
    EXPECT_STREQ(time_since_text(buf, 0), " - NEVER - ");
    EXPECT_STREQ(time_since_text(buf, -5), " - NEVER - ");
    EXPECT_STREQ(time_since_text(buf, 1000000), "Time corrupted");
    EXPECT_STREQ(time_since_text(buf, 1000001), "Time corrupted");
    EXPECT_STREQ(time_since_text(buf, 1000000 - 59), "0 days  0:00:59");
    EXPECT_STREQ(time_since_text(buf, 1000000 - (2 * 86400 + 3 * 3600 + 4 * 60 + 5)), "2 days  3:04:05");
    EXPECT_STREQ(time_since_text(buf, 1000000 - (11 * 3600)), "0 days 11:00:00");
    EXPECT_STREQ(time_since_text(buf, 1000000 - (10 * 3600 + 10 * 60 + 10)), "0 days 10:10:10");
    EXPECT_STREQ(time_since_text(buf, 1000000 - (9 * 3600 + 59 * 60)), "0 days  9:59:00");
    fake.clock.set(std::int64_t{1} << 40);  // a clock far ahead: many days
    EXPECT_STREQ(time_since_text(buf, 1), "12725829 days  0:36:15");
    // The text is the one the C library makes of "%ld days %2ld:%02ld:%02ld"
    // with a 64-bit long, from 0 days up to the most a clock of milliseconds
    // in 63 bits holds.
    for (std::int64_t now : {std::int64_t{86400}, std::int64_t{86400} * 10 + 7, std::int64_t{1} << 52,
                             std::int64_t{0x7FFFFFFFFFFFFFFF} / 1000}) {
        fake.clock.set(now);
        for (std::int32_t stored : {1, 86399, 0x7FFFFFFF}) {
            // A stored time not before the clock gives "Time corrupted", checked above, so those
            // pairs are skipped. That happens for 0x7FFFFFFF with the two smallest clocks.
            if (now <= stored) continue;
            const long long e = now - stored;
            char expected[48];
            std::snprintf(expected, sizeof expected, "%lld days %2lld:%02lld:%02lld", e / 86400, e % 86400 / 3600,
                          e % 3600 / 60, e % 60);
            EXPECT_STREQ(time_since_text(buf, stored), expected) << now << " " << stored;
        }
    }
}

TEST(Formatting, DurationText) {
    EXPECT_STREQ(duration_text(0).text, " - NEVER - ");
    EXPECT_STREQ(duration_text(-1).text, " - NEVER - ");
    EXPECT_STREQ(duration_text(59).text, "00:00:59");
    EXPECT_STREQ(duration_text(86400).text, "1 days 00:00:00");
    // 3725 is 3600 + 2 * 60 + 5. Under one day the day count is left out, and hours have a leading
    // zero, unlike in time_since_text.
    EXPECT_STREQ(duration_text(3725).text, "01:02:05");
    EXPECT_STREQ(duration_text(2 * 86400 + 61).text, "2 days 00:01:01");
}

TEST(Formatting, NameWithNumber) {
    char name[32] = "JOHN SMITH";
    EXPECT_EQ(name_with_number(name, 12), "John Smith #12");
    // The caller's own buffer is changed to proper case as well.
    EXPECT_STREQ(name, "John Smith");
}

}  // namespace
}  // namespace vane
