#include "bulletins/news_dates.h"

#include <gtest/gtest.h>

#include "bulletins/bulletins_state.h"
#include "door/door_state.h"
#include "tests/support/fake_platform.h"

namespace vane {
namespace {

TEST(CompareDates, YearThenMonthThenDayAsWritten) {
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
    reset_bulletins_state();
    test::FakePlatform fake;  // local time is UTC
    // 1993-12-20 13:45:58: date (13 << 9) | (12 << 5) | 20, time (13 << 11) | (45 << 5) | 29.
    std::uint16_t date = (13 << 9) | (12 << 5) | 20;
    std::uint16_t time = (13 << 11) | (45 << 5) | 29;
    EXPECT_EQ(dos_time_to_calendar(date, time), 756395158);
    EXPECT_EQ(dos_time_to_calendar((0 << 9) | (1 << 5) | 1, 0), 315532800);  // 1980-01-01
}

}  // namespace
}  // namespace vane
