/*
 * Tests the screen with the caller's own statistics, which prints the loaded user record as 21
 * rows of two columns. The fixture writes the fields straight into user_record at their byte
 * offsets, so no user list is needed. Several values are chosen to pass the limits of signed
 * 16-bit numbers, to need rounding or to count as never. The later tests overwrite single fields
 * and look at the rows they change.
 */
#include "stats/your_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bbsdata/user_record.h"
#include "tests/bbsdata/support/host_files.h"
#include "tests/stats/support/screen_fixture.h"
#include "tests/support/record_fields.h"

namespace vane {
namespace {

class YoursTest : public test::ScreenTest {
protected:
    // Fills the record with values that mostly differ from each other, so that a row reading a
    // neighbouring field would show a wrong number.
    void SetUp() override {
        ScreenTest::SetUp();
        std::uint8_t* r = user_record.bytes;
        put_field_text(r, 0, 31, "GREY FOX");
        put_field_text(r, 31, 21, "Gary Fox");
        put_field_text(r, 52, 7, "KB1XY");
        put_field_text(r, 59, 13, "555-111-2222");
        put_field_text(r, 72, 13, "555-333-4444");
        put_field_text(r, 85, 31, "10 Main Street");
        put_field_text(r, 116, 31, "Springfield");
        put_field_text(r, 147, 3, "FL");
        put_field_text(r, 150, 4, "USA");
        put_field_text(r, 154, 11, "32801");
        // The password begins at 165, right behind the 11 bytes of the postal code at 154. A
        // postal code read past its end would run into this text.
        put_field_text(r, 165, 9, "SECRET01");
        put_field_text(r, 174, 9, "12/21/26");
        put_field_text(r, 183, 9, "01/02/25");
        r[496] = 'M';
        r[575] = 33;
        r[584] = 255;
        r[585] = 200;
        r[627] = 2;
        r[628] = 3;
        r[629] = 4;
        // Month, day and year of birth in one byte each, shown with two digits as 07/04/05.
        r[630] = 7;
        r[631] = 4;
        r[632] = 5;
        // Shown as a signed 16-bit number: 40000 - 65536 = -25536. In the same way the 65000 below
        // becomes -536.
        put_le16(r, 694, 40000);
        put_le16(r, 696, 65000);
        put_le16(r, 698, 500);
        put_le16(r, 700, 1);
        put_le16(r, 702, 2);
        put_le16(r, 704, 3);
        put_le16(r, 714, 11);
        put_le16(r, 716, 12);
        put_le16(r, 720, 1000);
        // Total mail adds this to the two counts at 696 and 698 in 16 bits: 65000 + 500 + 37 =
        // 65537, which wraps to 1.
        put_le16(r, 722, 37);
        put_le16(r, 724, 14);
        put_le16(r, 726, 15);
        put_le16(r, 728, 16);
        put_le16(r, 730, 17);
        put_le16(r, 732, 18);
        // Above the signed 32-bit range, yet shown as 3000000000, so this count is unsigned,
        // unlike the posts.
        put_le32(r, 784, 3000000000u);
        put_le32(r, 788, 4096);
        put_le32(r, 792, 8192);
        put_le32(r, 808, 77);
        // The fraction is dropped: 3725 seconds are 1 hour, 2 minutes and 5 seconds, shown as
        // 01:02:05.
        put_le_float(r, 868, 3725.9f);
        // Rounded to the nearest whole number and not cut, so 12.6 is shown as 13. The 99.4 at
        // offset 888 is rounded too and gives 99.
        put_le_float(r, 872, 12.6f);
        put_le_float(r, 876, 0.0f);
        put_le_float(r, 888, 99.4f);
    }
};

TEST_F(YoursTest, TwoColumnsOf21Rows) {
    show_your_statistics();
    // Without ansi the screen starts with a form feed. The left column is 40 wide, 16 for the
    // label and 24 for the value, so the right column begins at index 40.
    std::vector<std::string> expected = {
        "\x0c" "Your Handle   : GREY FOX                Posts           : -25536",
        "Real Name     : Gary Fox                Network Posts   : 14",
        "Callsign      : KB1XY                   EMail Sent      : -536",
        "Voice Phone   : 555-111-2222            Feedback Sent   : 500",
        "Data Phone    : 555-333-4444            Network EMail   : 37",
        "Street Address: 10 Main Street          Total Mail      : 1",
        "City, State   : Springfield, FL         Deleted Posts   : 15",
        "Country/Zip+4 : USA 32801               Messages read   : 3000000000",
        "Gender        : Male                    Files Uploaded  : 11",
        "Birthday      : 07/04/05                Kilobytes U/Led : 4096",
        "Age           : 33                      Files Downloaded: 12",
        "SecLev        : 255                     Kilobytes D/Led : 8192",
        "D/L SecLev    : 200                     Filepoints      : 77",
        "Illegal Tries : 2                       Last Online     : 12/21/26",
        "Mail Waiting  : 3                       First Online    : 01/02/25",
        "Times on Today: 4                       Total Logons    : 1000",
        "Spent on Today: 01:02:05                Chains Run      : 16",
        "Extratime     : 13                      GFiles read     : 17",
        "Feedback Today: 1                       Time in Bank    : 18",
        "Posts Today   : 2                       Time Online     :  - NEVER - ",
        "Email Today   : 3                       Gold            : 99",
        "",
    };
    EXPECT_EQ(lines(), expected);
    // No sysop-log entry for this screen.
    EXPECT_EQ(sysop_log_text(), "");
}

TEST_F(YoursTest, LongTextsAreCutToTheirColumn) {
    // Thirty letters for a column of 24: the value stops at X and the next label follows with no
    // space between.
    put_field_text(user_record.bytes, 0, 31, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd");
    // City and state are joined before they are cut, so a long city takes the whole column and the
    // state disappears.
    put_field_text(user_record.bytes, 116, 31, "A Very Long City Name Indeed!!");
    // Fills all four bytes with no NUL; only the first three are shown, and the postal code after
    // them starts in its usual place.
    std::memcpy(user_record.bytes + 150, "USAX", 4);
    // A postal code without its NUL: the password after it never shows.
    std::memcpy(user_record.bytes + 154, "12345678901", 11);
    show_your_statistics();
    std::vector<std::string> shown = lines();
    EXPECT_EQ(shown[0], "\x0c" "Your Handle   : ABCDEFGHIJKLMNOPQRSTUVWXPosts           : -25536");
    EXPECT_EQ(shown[6], "City, State   : A Very Long City Name InDeleted Posts   : 15");
    EXPECT_EQ(shown[7], "Country/Zip+4 : USA 12345678901         Messages read   : 3000000000");
    for (const std::string& line : shown) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}

TEST_F(YoursTest, GenderAndNeverDates) {
    struct Case {
        // Only 'M' and 0 are shown as male. Any other byte is shown as female, even a small 'm',
        // so the comparison depends on case.
        std::uint8_t sex;
        const char* shown;
    } cases[] = {{'M', "Male"}, {0, "Male"}, {'F', "Female"}, {'m', "Female"}, {'?', "Female"}};
    // The date of the last call is printed as stored text, so a word in its place comes through
    // unchanged.
    put_field_text(user_record.bytes, 174, 9, "Never.");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.shown);
        user_record.bytes[496] = k.sex;
        show_your_statistics();
        std::vector<std::string> shown = lines();
        // The first 40 characters are the whole left column; the value is padded to 24, so a
        // shorter word must not move the right column.
        EXPECT_EQ(shown[8].substr(0, 40), std::string("Gender        : ") + k.shown +
                                              std::string(24 - std::strlen(k.shown), ' '));
        EXPECT_EQ(shown[13].substr(40), "Last Online     : Never.");
    }
}

TEST_F(YoursTest, DurationsOfWholeSeconds) {
    struct Case {
        // Seconds are made whole before the test for never, so 0.9 counts as zero. Negative values
        // and NaN also give never. 1e20 is held at 2147483647 seconds, which is 24855 days and
        // 11647 seconds, or 03:14:07. Days appear only from 86400 seconds on.
        float seconds;
        const char* shown;
    } cases[] = {
        {3725.9f, "01:02:05"},
        {0.0f, " - NEVER - "},
        {0.9f, " - NEVER - "},
        {-5.0f, " - NEVER - "},
        {86400.0f, "1 days 00:00:00"},
        {std::numeric_limits<float>::quiet_NaN(), " - NEVER - "},
        {1e20f, "24855 days 03:14:07"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.shown);
        put_le_float(user_record.bytes, 876, k.seconds);
        show_your_statistics();
        std::vector<std::string> shown = lines();
        // Row 19 is the time online, the field at offset 876 that was just written.
        EXPECT_EQ(shown[19].substr(40), std::string("Time Online     : ") + k.shown);
    }
    // Values below the range stop at the smallest 32-bit number. Converting such a float directly
    // would be undefined in C++.
    EXPECT_EQ(whole_seconds(-1e20f), INT32_MIN);
    // The fraction is cut toward zero; rounding down would give -8.
    EXPECT_EQ(whole_seconds(-7.9f), -7);
}

TEST_F(YoursTest, ColoursOfEveryItem) {
    door_session.ansi = 1;
    show_your_statistics();
    std::string out = fake.console.take_output();
    // With ansi on, the sequences that clear the screen and move the cursor home, seven characters
    // together, take the place of the form feed.
    EXPECT_EQ(out.substr(0, 7), "\x1b[2J\x1b[H");
    // Label, colon and value each get their own colour. The spaces that fill the column belong to
    // the value and come before the next colour code.
    EXPECT_NE(out.find("\x1b[0;36;40mYour Handle   \x1b[0;1;37;40m:\x1b[0;1;36;40m GREY FOX                "
                       "\x1b[0;36;40mPosts           \x1b[0;1;37;40m:\x1b[0;1;36;40m -25536"),
              std::string::npos);
}

}  // namespace
}  // namespace vane
