/*
 * Tests a caller's time allowance: how many seconds are left, how they read as text, when running
 * out ends the session, and what the prompt prints. Each test fills the global door_session, sets
 * the fake clock, calls the function under test and checks its result, the session fields it
 * changed or the console output it left. The fixture resets the shared session before each test,
 * and the tables whose cases can end a session reset it again for each case.
 */
#include "door/time_limit.h"

#include <gtest/gtest.h>

#include <string>

#include "door/door_session.h"
#include "door/door_state.h"
#include "tests/support/fake_platform.h"

namespace vane {
namespace {

// Seconds since midnight, the unit of logon_time: at(23, 59, 30) is 86370.
std::int32_t at(int h, int m, int s) { return h * 3600 + m * 60 + s; }

class TimeLimitTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_door_state();
        door_session.screen_width = 80;
    }
    void now(int h, int m, int s) { fake.clock.set_local(1994, 2, 1, h, m, s); }
    test::FakePlatform fake;
};

TEST_F(TimeLimitTest, TimeLeftAndTheMidnightCorrection) {
    // The time left is seconds_left + time_on - (now - logon_time), so the first case gives 600 +
    // 120 - 300 = 420. A clock more than 60 seconds behind the logon counts as a new day and takes
    // 86400 off logon_time: 86370 becomes -30, and at 00:00:40 70 seconds have passed.
    struct Case {
        const char* name;
        std::int32_t logon_time;
        std::int32_t time_on;
        double seconds_left;
        std::int32_t now;
        double left;
        std::int32_t logon_after;
    } cases[] = {
        {"ten minutes, two used, five on", at(10, 0, 0), 120, 600, at(10, 5, 0), 420, at(10, 0, 0)},
        {"across midnight", at(23, 59, 30), 0, 600, at(0, 0, 40), 530, -30},
        {"clock 30 s behind the logon", at(1, 0, 0), 0, 600, at(0, 59, 30), 630, at(1, 0, 0)},
        {"59 s behind: no new day", at(1, 0, 0), 0, 600, at(0, 59, 1), 659, at(1, 0, 0)},
        {"60 s behind: no new day yet", at(1, 0, 0), 0, 600, at(0, 59, 0), 660, at(1, 0, 0)},
        {"61 s behind: a new day", at(1, 0, 0), 0, 600, at(0, 58, 59), 600 - 86339, at(1, 0, 0) - 86400},
        {"missing logon lines", 0, 0, 600, at(0, 10, 0), 0, 0},
        {"fractions kept", at(10, 0, 0), 0, 119.9, at(10, 0, 0), 119.9, at(10, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        door_session.logon_time = c.logon_time;
        door_session.time_on = c.time_on;
        door_session.seconds_left = c.seconds_left;
        fake.clock.set_local(1994, 2, 2, c.now / 3600, c.now / 60 % 60, c.now % 60);
        // The call comes before the look at logon_time because time_left itself stores the
        // corrected logon.
        EXPECT_DOUBLE_EQ(time_left(), c.left);
        EXPECT_EQ(door_session.logon_time, c.logon_after);
    }
}

TEST_F(TimeLimitTest, TheDayChangesOnlyOnce) {
    door_session.logon_time = at(23, 59, 30);
    door_session.seconds_left = 3600;
    now(0, 0, 40);
    EXPECT_DOUBLE_EQ(time_left(), 3530);
    EXPECT_EQ(door_session.logon_time, -30);
    // 1800 is not behind the stored -30, so no second day is taken off and 1830 seconds have
    // passed.
    now(0, 30, 0);
    EXPECT_DOUBLE_EQ(time_left(), 3600 - 1830);
    EXPECT_EQ(door_session.logon_time, -30);
}

TEST_F(TimeLimitTest, TimeText) {
    // Fractions are dropped and negative times wrap into the day before, so -5 reads as 86395
    // seconds. Large times do not wrap: 360000 is 100 hours. 1e30 is held at 9e18 seconds, which
    // still fits a signed 64-bit integer.
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},       {3725, "01:02:05"},   {-5, "23:59:55"},   {360000, "100:00:00"},
        {59.9, "00:00:59"},    {86399, "23:59:59"},  {-0.5, "23:59:59"}, {7.0, "00:00:07"},
        {-86400, "00:00:00"},
        {1e30, "2500000000000000:00:00"},  // an absurd allowance stays printable
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_STREQ(time_text(c.seconds).text, c.text);
    }
    // Each text is the caller's own: a later call leaves an earlier one.
    ShortText first = time_text(1);
    ShortText second = time_text(2);
    EXPECT_STREQ(first.text, "00:00:01");
    EXPECT_STREQ(second.text, "00:00:02");
}

TEST_F(TimeLimitTest, CheckTimeLimit) {
    // With the clock at the logon time, the time left is seconds_left itself. Only a value below
    // zero ends the session; exactly 0 does not.
    struct Case {
        double seconds_left;
        bool in_chat;
        bool ended;
        const char* output;
    } cases[] = {
        {0, false, false, ""},
        {-0.5, false, true, "\r\nTime Expired.\r\n"},
        {-1000, true, false, ""},  // never during chat
        {10, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds_left);
        // Without this, a session ended by one case would still be ended in the next.
        reset_door_state();
        now(10, 0, 0);
        door_session.logon_time = at(10, 0, 0);
        door_session.seconds_left = c.seconds_left;
        door_session.in_chat = c.in_chat;
        fake.console.output.clear();
        check_time_limit();
        EXPECT_EQ(door_session.session_ended, c.ended);
        EXPECT_EQ(fake.console.output, c.output);
    }
}

TEST_F(TimeLimitTest, TimePromptShowsTheTagAndTheWarning) {
    // The warning starts strictly below 120 seconds: 120.0 prints the tag alone, while 119.9 adds
    // the warning and shows 00:01:59.
    struct Case {
        double seconds_left;
        const char* output;
        bool ended;
    } cases[] = {
        {3725, "[01:02:05] ", false},
        {120.0, "[00:02:00] ", false},
        {119.9, "Time is running short...\r\n[00:01:59] ", false},
        {0, "Time is running short...\r\n[00:00:00] ", false},
        {-1, "\r\nTime Expired.\r\n", true},  // the warning and the tag are dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds_left);
        reset_door_state();
        now(10, 0, 0);
        door_session.logon_time = at(10, 0, 0);
        door_session.seconds_left = c.seconds_left;
        fake.console.output.clear();
        time_prompt();
        EXPECT_EQ(fake.console.output, c.output);
        EXPECT_EQ(door_session.session_ended, c.ended);
    }
}

TEST_F(TimeLimitTest, TimePromptInColour) {
    now(10, 0, 0);
    door_session.logon_time = at(10, 0, 0);
    // 61 is below the 120 second mark, so the warning's colours are covered as well as the tag's.
    door_session.seconds_left = 61;
    door_session.ansi = 1;
    time_prompt();
    EXPECT_EQ(fake.console.output,
              "\x1b[0;1;5;31;40mTime is running short...\x1b[0;37;40m\r\x1b[0;37;40m\n"
              "\x1b[0;1;33;40m[\x1b[0;1;32;40m00:01:01\x1b[0;1;33;40m] ");
}

TEST_F(TimeLimitTest, TimePromptEndsASessionInChatWhoseTimeIsOut) {
    // In chat the check does nothing, but the prompt's own test still ends
    // the session after the tag.
    now(10, 0, 0);
    door_session.logon_time = at(10, 0, 0);
    door_session.seconds_left = -1;
    door_session.in_chat = true;
    time_prompt();
    // The tag shows -1 wrapped to 23:59:59, as time_text does for any negative time.
    EXPECT_EQ(fake.console.output, "Time is running short...\r\n[23:59:59] ");
    EXPECT_TRUE(door_session.session_ended);
}

TEST_F(TimeLimitTest, TimePromptOnAnEndedSessionIsSilent) {
    now(10, 0, 0);
    door_session.logon_time = at(10, 0, 0);
    // 30 seconds would bring both the warning and the tag, so the silence can only come from the
    // ended session.
    door_session.seconds_left = 30;
    end_session();
    time_prompt();
    EXPECT_EQ(fake.console.output, "");
}

}  // namespace
}  // namespace vane
