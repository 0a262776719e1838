/*
 * Checks how the fields of a 1024-byte user record are read from its raw bytes, and how the record
 * of the user in the session is loaded from USER.LST. The image tests build records in memory and
 * ask the getters for their values. The loading tests write a USER.LST, put a user number into
 * door_session and call read_caller_record, then look at the shared user_record, the session's
 * loaded flag and the console output. Since those globals outlive a test, the loading tests start
 * from a reset state, and the data directory and user number must be set before the call.
 */
#include "bbsdata/user_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bbsdata/bbsdata_state.h"
#include "door/door_session.h"
#include "door/door_state.h"
#include "door/output.h"
#include "door/text.h"
#include "tests/bbsdata/support/host_files.h"
#include "tests/support/fake_platform.h"
#include "tests/support/record_fields.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

// Fixture for the tests that go through read_caller_record; the pure image tests need no session
// or files and use plain TEST.
class UserRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_door_state();
        reset_bbsdata_state();
        // Set after the resets so that they cannot undo it. The path is relative and matches the
        // "data/USER.LST" that the tests write through dir.
        copy_text(door_session.data_directory, "data/", 80);
        // With ansi on, set_color writes escape sequences, which the colour tests compare; the
        // missing-list test turns it off again to get bare text.
        door_session.ansi = 1;
    }
    test::FakePlatform fake;
    test::TempDir dir;
};

// Record 2 of the USER.LST the real host wrote (WWIV 5 on Linux): the
// caller "ALICE ALPHA" after her second logon, as the runs of bytes that
// are not zero, in hexadecimal.
struct GoldenRun {
    std::size_t offset;
    // Two digits for each byte, so the length must be even: host_record halves it and would drop
    // an odd last digit.
    const char* hex;
};
// Short gaps of zeros, such as the terminator between two texts, stay inside a run; bytes outside
// the runs are zero.
const GoldenRun kHostRecord[] = {
    {0, "414c49434520414c5048410020202020202020202020202020202020202000416c69636520416e64"
        "6572736f6e002020202020004b4131414243003231322d3535352d30313031"},
    {85, "31204d61696e205374"},
    {116, "416c6c73746f6e"},
    {147, "4d4100555341003032313334"},
    {165, "414c4943455057000031322f32322f32360031322f32322f3236"},
    {253, "576f7721205468697320697320612047524541542042425321"},
    {334, "477565737320796f7520666f72676f7420746f20646566696e652074686973206f6e652e2e2e2e"},
    {415, "55736572203d204d6f6e6b6579202b204b6579626f617264"},
    {496, "46616c696365406578616d706c652e696e76616c6964"},
    {577, "0700ff501900001e1e00070b0e0d1f0a0c090503070f0f0f700f0f070707"},
    {628, "010207045500000f0400000a0a03030b0b030303030b030303030303030303030303030303030303"
          "03030377776976"},
    {694, "020001000100000002"},
    {719, "9602"},
    {728, "03"},
    {796, "ce772a6b0b81"},
    {870, "c042"},
    {878, "c042"},
    {890, "c842"},
    {918, "ffff7f000001"},
};

// Rebuilds the full record by writing each run at its offset over a fresh UserRecord, relying on
// that record starting out as zeros.
UserRecord host_record() {
    UserRecord u;
    for (const GoldenRun& run : kHostRecord) {
        std::size_t n = std::strlen(run.hex) / 2;
        // Takes the digits pair by pair: in the run at 496, i = 0 reads "46" and stores 0x46, 'F',
        // at byte 496.
        for (std::size_t i = 0; i < n; ++i)
            u.bytes[run.offset + i] =
                static_cast<std::uint8_t>(std::stoul(std::string(run.hex + 2 * i, 2), nullptr, 16));
    }
    return u;
}

TEST(UserRecordImage, FieldsOfARecordTheRealHostWrote) {
    const UserRecord u = host_record();
    // As the host's own chain file for her session gives them.
    EXPECT_STREQ(u.handle().text, "ALICE ALPHA");
    EXPECT_STREQ(u.real_name().text, "Alice Anderson");
    EXPECT_STREQ(u.callsign().text, "KA1ABC");
    EXPECT_EQ(u.sex(), 'F');
    // Byte 584 is the eighth of the run at 577, 1e, which is 30.
    EXPECT_EQ(u.security_level(), 30);
    // The run at 890 gives only the upper half of the float at 888: bytes 00 00 c8 42 are
    // 0x42C80000 in little-endian order, 100.0.
    EXPECT_FLOAT_EQ(u.gold(), 100.0f);
    EXPECT_EQ(u.kb_uploaded(), 0u);
    EXPECT_EQ(u.uploads(), 0);
    EXPECT_EQ(u.kb_downloaded(), 0u);
    EXPECT_EQ(u.downloads(), 0);
    // As she gave them to the host's new-user questions.
    EXPECT_STREQ(u.street().text, "1 Main St");
    EXPECT_STREQ(u.city().text, "Allston");
    EXPECT_STREQ(u.state().text, "MA");
    EXPECT_STREQ(u.country().text, "USA");
    EXPECT_STREQ(u.zip_code().text, "02134");
    // Her first logon and the last one were the same day.
    EXPECT_STREQ(u.first_on_date().text, "12/22/26");
    EXPECT_STREQ(u.last_on_date().text, "12/22/26");
    // The count starts at 720, the second byte of the run at 719, so it reads 02 00.
    EXPECT_EQ(u.logons(), 2);
}

// Pins each number's offset, width and byte order with a made-up value, one fresh record per field
// so that no field can borrow another's bytes.
TEST(UserRecordImage, NumbersAtTheirOffsets) {
    struct Case {
        const char* field;
        std::size_t offset;
        int width;  // 1, 2 or 4 bytes
        std::uint32_t (*get)(const UserRecord&);
    } cases[] = {
        {"sex", 496, 1, [](const UserRecord& u) -> std::uint32_t { return u.sex(); }},
        {"age", 575, 1, [](const UserRecord& u) -> std::uint32_t { return u.age(); }},
        {"inactive_flags", 576, 1, [](const UserRecord& u) -> std::uint32_t { return u.inactive_flags(); }},
        {"security_level", 584, 1, [](const UserRecord& u) -> std::uint32_t { return u.security_level(); }},
        {"download_sl", 585, 1, [](const UserRecord& u) -> std::uint32_t { return u.download_sl(); }},
        {"illegal_tries", 627, 1, [](const UserRecord& u) -> std::uint32_t { return u.illegal_tries(); }},
        {"mail_waiting", 628, 1, [](const UserRecord& u) -> std::uint32_t { return u.mail_waiting(); }},
        {"times_on_today", 629, 1, [](const UserRecord& u) -> std::uint32_t { return u.times_on_today(); }},
        {"posts", 694, 2, [](const UserRecord& u) -> std::uint32_t { return u.posts(); }},
        {"email_sent", 696, 2, [](const UserRecord& u) -> std::uint32_t { return u.email_sent(); }},
        {"feedback_sent", 698, 2, [](const UserRecord& u) -> std::uint32_t { return u.feedback_sent(); }},
        {"feedback_today", 700, 2, [](const UserRecord& u) -> std::uint32_t { return u.feedback_today(); }},
        {"posts_today", 702, 2, [](const UserRecord& u) -> std::uint32_t { return u.posts_today(); }},
        {"email_today", 704, 2, [](const UserRecord& u) -> std::uint32_t { return u.email_today(); }},
        {"ar_flags", 706, 2, [](const UserRecord& u) -> std::uint32_t { return u.ar_flags(); }},
        {"uploads", 714, 2, [](const UserRecord& u) -> std::uint32_t { return u.uploads(); }},
        {"downloads", 716, 2, [](const UserRecord& u) -> std::uint32_t { return u.downloads(); }},
        {"logons", 720, 2, [](const UserRecord& u) -> std::uint32_t { return u.logons(); }},
        {"net_email_sent", 722, 2, [](const UserRecord& u) -> std::uint32_t { return u.net_email_sent(); }},
        {"net_posts", 724, 2, [](const UserRecord& u) -> std::uint32_t { return u.net_posts(); }},
        {"deleted_posts", 726, 2, [](const UserRecord& u) -> std::uint32_t { return u.deleted_posts(); }},
        {"chains_run", 728, 2, [](const UserRecord& u) -> std::uint32_t { return u.chains_run(); }},
        {"gfiles_read", 730, 2, [](const UserRecord& u) -> std::uint32_t { return u.gfiles_read(); }},
        {"time_in_bank", 732, 2, [](const UserRecord& u) -> std::uint32_t { return u.time_in_bank(); }},
        {"messages_read", 784, 4, [](const UserRecord& u) -> std::uint32_t { return u.messages_read(); }},
        {"kb_uploaded", 788, 4, [](const UserRecord& u) -> std::uint32_t { return u.kb_uploaded(); }},
        {"kb_downloaded", 792, 4, [](const UserRecord& u) -> std::uint32_t { return u.kb_downloaded(); }},
        {"last_on_time", 796, 4, [](const UserRecord& u) -> std::uint32_t { return u.last_on_time(); }},
        {"status_flags", 800, 2, [](const UserRecord& u) -> std::uint32_t { return u.status_flags(); }},
        {"file_points", 808, 4, [](const UserRecord& u) -> std::uint32_t { return u.file_points(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.field);
        UserRecord u;
        // Different marks on both sides expose a getter that is off by a byte or too wide: for
        // posts at 694, reading one byte early gives 0xB2EE and one byte late 0xDDA1, not 0xA1B2.
        u.bytes[k.offset - 1] = 0xEE;
        u.bytes[k.offset + k.width] = 0xDD;
        // The top bit is set at every width, so a value sign-extended on its way to 32 bits would
        // not match either.
        std::uint32_t expected = k.width == 1 ? 0xA1u : k.width == 2 ? 0xA1B2u : 0xA1B2C3D4u;
        // Lowest byte first: 0xA1B2 is stored as B2, then A1.
        for (int i = 0; i < k.width; ++i) u.bytes[k.offset + i] = static_cast<std::uint8_t>(expected >> (8 * i));
        EXPECT_EQ(k.get(u), expected);
    }

    UserRecord u;
    // These values are exact in binary floating point, so plain equality is enough.
    put_le_float(u.bytes, 868, 125.5f);
    put_le_float(u.bytes, 872, 30.0f);
    put_le_float(u.bytes, 876, 5430.25f);
    put_le_float(u.bytes, 888, -2.5f);
    EXPECT_EQ(u.time_on_today(), 125.5f);
    EXPECT_EQ(u.extra_time(), 30.0f);
    EXPECT_EQ(u.time_online(), 5430.25f);
    EXPECT_EQ(u.gold(), -2.5f);
    // The colour table's ten entries fill 587 to 596 and the mono table follows at 597, so index 9
    // of the first and index 0 of the second check the border between them.
    u.bytes[587] = 0x1E;
    u.bytes[596] = 0x4F;
    u.bytes[597] = 0x70;
    u.bytes[630] = 7;
    u.bytes[632] = 66;
    EXPECT_EQ(u.color_table()[0], 0x1E);
    EXPECT_EQ(u.color_table()[9], 0x4F);
    EXPECT_EQ(u.mono_table()[0], 0x70);
    EXPECT_EQ(u.birth_date()[0], 7);
    EXPECT_EQ(u.birth_date()[2], 66);
}

TEST(UserRecordImage, TextsWithoutNulStopAtTheirRoom) {
    UserRecord u;
    // Leaves no NUL anywhere, so only a field's own room can end its text.
    std::memset(u.bytes, 'a', sizeof u.bytes);
    // The host keeps the password right after the 11-byte postal code.
    std::memcpy(u.bytes + 154, "12345678901", 11);
    // Nine bytes with the terminator fill 165 to 173; the last logon date at 174 keeps its run of
    // 'a'.
    std::memcpy(u.bytes + 165, "SECRET01", 9);
    struct Case {
        const char* field;
        std::string text;
        std::size_t room;
    } cases[] = {
        {"handle", u.handle().text, 31},
        {"real_name", u.real_name().text, 21},
        {"callsign", u.callsign().text, 7},
        {"voice_phone", u.voice_phone().text, 13},
        {"data_phone", u.data_phone().text, 13},
        {"street", u.street().text, 31},
        {"city", u.city().text, 31},
        {"state", u.state().text, 3},
        {"country", u.country().text, 4},
        {"first_on_date", u.first_on_date().text, 9},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.field);
        EXPECT_EQ(k.text, std::string(k.room, 'a'));
    }
    // Eleven characters fill the room completely; reading on would show the bytes from 165.
    EXPECT_STREQ(u.zip_code().text, "12345678901");
    EXPECT_EQ(std::string(u.last_on_date().text), std::string(9, 'a'));

    // A text shorter than its room ends at its NUL, even with 'a' bytes left elsewhere in the
    // record; the date field is returned as text, whether or not it holds a date.
    put_field_text(u.bytes, 0, 31, "GREY FOX");
    put_field_text(u.bytes, 174, 9, "Never.");
    EXPECT_STREQ(u.handle().text, "GREY FOX");
    EXPECT_STREQ(u.last_on_date().text, "Never.");
}

// User 1 is the second record, at byte 1024. The neighbours on both sides have other handles, so a
// wrong index shows up in the comparison.
TEST_F(UserRecordTest, LoadsTheCallersRecordAndColours) {
    UserRecord one = test::user("FIRST");
    one.bytes[587 + 4] = 0x1E;  // yellow on blue, PC order
    // Bit 2 of the status flags selects the colour table.
    put_le16(one.bytes, 800, 2);
    UserRecord zero = test::user("RECORD ZERO");
    std::string file = test::as_bytes(zero.bytes, 1024) + test::as_bytes(one.bytes, 1024) +
                       test::as_bytes(test::user("SECOND").bytes, 1024);
    dir.write("data/USER.LST", file);
    door_session.user_number = 1;
    EXPECT_FALSE(read_caller_record());
    EXPECT_TRUE(door_session.caller_record_loaded);
    EXPECT_EQ(std::memcmp(user_record.bytes, one.bytes, 1024), 0);
    EXPECT_STREQ(user_record.handle().text, "FIRST");
    // Drops whatever loading has written, so that the next check sees the output of set_color
    // alone.
    fake.console.take_output();
    set_color(4);
    // 0x1E splits into background 1 and foreground 14, which is 8 for bright plus 6 for yellow. PC
    // and ANSI number the colours differently: yellow becomes 33 and blue 44.
    EXPECT_EQ(fake.console.take_output(), "\x1b[0;1;33;44m");
}

TEST_F(UserRecordTest, WithoutTheColourBitTheMonoTableIsUsed) {
    UserRecord one = test::user("MONO");
    one.bytes[587 + 1] = 0x1E;
    one.bytes[597 + 1] = 0x0C;  // bright red, PC order
    // Every bit but 2 is set, so no other flag can turn the colour table on. Entry 1 differs
    // between the tables, which shows the one in use.
    put_le16(one.bytes, 800, 0xFFFD);
    dir.write("data/USER.LST", test::user_list({one}));
    door_session.user_number = 1;
    EXPECT_FALSE(read_caller_record());
    fake.console.take_output();
    set_color(1);
    EXPECT_EQ(fake.console.take_output(), "\x1b[0;1;31;40m");
}

// The file holds records 0 and 1, so user 2 would start exactly at its end, byte 2048. Nothing is
// read, yet the call succeeds and marks the record as loaded.
TEST_F(UserRecordTest, RecordsBeyondTheEndLeaveTheRecordAsItWas) {
    dir.write("data/USER.LST", test::user_list({test::user("ONLY")}));
    struct Case {
        std::int16_t number;
        const char* handle;
    } cases[] = {
        {2, ""},
        {500, ""},
        // Taken as unsigned 16-bit: 65,535, far beyond the end.
        {-1, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.number);
        // Resets for each case, so the loaded flag and the zero bytes checked below do not come
        // from the case before.
        reset_door_state();
        reset_bbsdata_state();
        copy_text(door_session.data_directory, "data/", 80);
        door_session.user_number = k.number;
        EXPECT_FALSE(read_caller_record());
        EXPECT_TRUE(door_session.caller_record_loaded);
        EXPECT_STREQ(user_record.handle().text, k.handle);
        for (std::uint8_t b : user_record.bytes) ASSERT_EQ(b, 0);
    }
}

TEST_F(UserRecordTest, ARecordCutShortKeepsWhatFollowsAsBefore) {
    UserRecord one = test::user("CUT SHORT");
    put_le16(one.bytes, 694, 12);
    // Keeps record 0 and the first 700 bytes of record 1; posts, at 694 and 695, still lies before
    // the cut.
    dir.write("data/USER.LST", test::user_list({one}).substr(0, 1024 + 700));
    // A filler other than zero tells bytes left alone from bytes cleared: 700 is the first one the
    // file does not supply.
    std::memset(user_record.bytes, 0x55, sizeof user_record.bytes);
    door_session.user_number = 1;
    EXPECT_FALSE(read_caller_record());
    EXPECT_STREQ(user_record.handle().text, "CUT SHORT");
    EXPECT_EQ(user_record.posts(), 12);
    EXPECT_EQ(user_record.bytes[700], 0x55);
    EXPECT_EQ(user_record.bytes[1023], 0x55);
}

TEST_F(UserRecordTest, MissingUserListEndsTheProgram) {
    door_session.user_number = 1;
    door_session.ansi = 0;
    // The end of the program comes back as a result carrying exit code 0, so the test goes on and
    // can check the message and the flag.
    EXPECT_EQ(read_caller_record().code, 0);
    EXPECT_EQ(fake.console.output, "data/USER.LST not found.\r\n");
    EXPECT_FALSE(door_session.caller_record_loaded);
}

}  // namespace
}  // namespace vane
