#include "bulletins/bulletin_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif


#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bbsdata/byte_fields.h"
#include "bulletins/bulletins_state.h"
#include "door/door_session.h"
#include "door/door_state.h"
#include "tests/bulletins/support/bulletin_fixture.h"
#ifndef _WIN32
#include "tests/bulletins/support/file_limit.h"
#endif
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

using test::bulletin;

class BulletinFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_door_state();
        reset_bulletins_state();
        door_session.ansi = 1;
        door_session.screen_width = 80;
    }
    test::FakePlatform fake;
    test::TempDir dir;
};

TEST_F(BulletinFileTest, SlotImageHasEveryFieldAtItsOffset) {
    BulletinBytes b{};
    std::memcpy(&b[0], "Rules", 6);
    std::memcpy(&b[61], "C:\\BBS\\RULES.TXT", 17);
    std::memcpy(&b[142], "12/20/93", 9);
    b[151] = 1;
    put_le32(b.data(), 152, 0xA1B2C3D4u);
    b[156] = 10;
    b[157] = 200;
    put_le16(b.data(), 158, 0x8002);
    BulletinEntry e = decode_bulletin(b);
    EXPECT_STREQ(e.title, "Rules");
    EXPECT_STREQ(e.path, "C:\\BBS\\RULES.TXT");
    EXPECT_STREQ(e.date, "12/20/93");
    EXPECT_EQ(e.required, 1);
    EXPECT_EQ(e.stamp, 0xA1B2C3D4u);
    EXPECT_EQ(e.min_sl, 10);
    EXPECT_EQ(e.max_sl, 200);
    EXPECT_EQ(e.ar, 0x8002);
    EXPECT_EQ(encode_bulletin(e), b);
}

TEST_F(BulletinFileTest, BytesBehindATextsEndSurviveAndFullFieldsAreCut) {
    BulletinBytes b{};
    for (std::size_t i = 0; i < 160; ++i) b[i] = static_cast<std::uint8_t>('a' + i % 26);
    b[3] = 0;    // title "abc", then old bytes
    b[100] = 0;  // path with old bytes behind its end
    // The date field holds no NUL at all in its 9 bytes.
    BulletinEntry e = decode_bulletin(b);
    EXPECT_STREQ(e.title, "abc");
    EXPECT_EQ(std::strlen(e.date), 8u);
    BulletinBytes back = encode_bulletin(e);
    // Everything is carried over except the one byte that ends the date.
    for (std::size_t i = 0; i < 160; ++i) {
        SCOPED_TRACE(i);
        if (i == 150)
            EXPECT_EQ(back[i], 0);
        else
            EXPECT_EQ(back[i], b[i]);
    }
    // A full title field ends after 60 characters.
    EXPECT_EQ(std::strlen(decode_bulletin(BulletinBytes{}).title), 0u);
    BulletinBytes full{};
    std::memset(&full[0], 'T', 61);
    EXPECT_EQ(std::strlen(decode_bulletin(full).title), 60u);
}

TEST_F(BulletinFileTest, MissingFileIsCreatedEmptyAndReadByTheNextLoad) {
    EXPECT_EQ(load_bulletins(), 0);
    EXPECT_EQ(fake.console.take_output(),
              "Couldn't open VANEBULL.DAT\r\x1b[0;37;40m\nCreating file.\x1b[0;37;40m\r\x1b[0;37;40m\n");
    EXPECT_EQ(dir.read("VANEBULL.DAT"), std::string(6400, '\0'));
    EXPECT_FALSE(bulletins_loaded);
    EXPECT_EQ(load_bulletins(), 0);
    EXPECT_TRUE(bulletins_loaded);
    EXPECT_EQ(fake.console.output, "");
}

TEST_F(BulletinFileTest, LoadReadsAtMostFortyWholeRecords) {
    std::string file;
    for (int s = 0; s < 42; ++s) {
        BulletinEntry e = bulletin(("Bulletin " + std::to_string(s + 1)).c_str(), static_cast<std::uint32_t>(s));
        BulletinBytes b = encode_bulletin(e);
        file.append(b.begin(), b.end());
    }
    dir.write("VANEBULL.DAT", file);
    ASSERT_EQ(load_bulletins(), 0);
    EXPECT_STREQ(bulletin_table[39].title, "Bulletin 40");
    EXPECT_EQ(bulletin_table[39].stamp, 39u);

    // A file of two and a half records fills two slots; the others stay.
    reset_bulletins_state();
    bulletin_table[2] = bulletin("kept");
    dir.write("VANEBULL.DAT", file.substr(0, 400));
    ASSERT_EQ(load_bulletins(), 0);
    EXPECT_STREQ(bulletin_table[1].title, "Bulletin 2");
    EXPECT_STREQ(bulletin_table[2].title, "kept");
}

TEST_F(BulletinFileTest, SaveWritesTheWholeTable) {
    bulletin_table[0] = bulletin("First", 111, 1, 5, 6, 0x0004, "first.txt");
    bulletin_table[7] = bulletin("Eighth", 222);
    save_bulletins();
    EXPECT_EQ(fake.console.output, "\x1b[0;1;37;44mBulletin data saved.\x1b[0;37;40m\r\x1b[0;37;40m\n");
    std::string file = dir.read("VANEBULL.DAT");
    ASSERT_EQ(file.size(), 6400u);
    EXPECT_EQ(file, test::table_file_image());
    EXPECT_EQ(file.substr(7 * 160, 7), std::string("Eighth\0", 7));
}

#ifndef _WIN32
// A full disk by the file-size limit (setrlimit): POSIX only.
TEST_F(BulletinFileTest, FullDiskDuringSaveKeepsTheOldFileWhole) {
    bulletin_table[0] = bulletin("Old");
    save_bulletins();
    std::string old = dir.read("VANEBULL.DAT");
    fake.console.take_output();
    bulletin_table[0] = bulletin("New");
    {
        test::FileSizeLimit full(4096);
        save_bulletins();
    }
    EXPECT_EQ(fake.console.output, "Couldn't create VANEBULL.DAT\x1b[0;37;40m\r\x1b[0;37;40m\n");
    EXPECT_EQ(dir.read("VANEBULL.DAT"), old);
    // The change stays in memory for the rest of the run.
    EXPECT_STREQ(bulletin_table[0].title, "New");
}
#endif

#ifndef _WIN32
// A current directory that is removed: Windows keeps a directory in use.
TEST_F(BulletinFileTest, UncreatableFileGivesResultOne) {
    std::filesystem::create_directory("gone");
    ASSERT_EQ(::chdir("gone"), 0);
    std::filesystem::remove(std::filesystem::path(dir.path()) / "gone");
    EXPECT_EQ(load_bulletins(), 1);
    EXPECT_NE(fake.console.output.find("Couldn't create VANEBULL.DAT."), std::string::npos);
    EXPECT_FALSE(bulletins_loaded);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
}
#endif

TEST_F(BulletinFileTest, AccessByLevelRangeOrAr) {
    struct Case {
        std::uint8_t min_sl, max_sl;
        std::uint16_t ar;
        std::uint8_t level;
        std::uint16_t caller_ar;
        bool readable;
    } cases[] = {
        {0, 255, 0, 0, 0, true},             // the editor's defaults: everybody
        {0, 255, 0, 255, 0xFFFF, true},
        {10, 20, 0, 10, 0, true},            // both bounds inclusive
        {10, 20, 0, 20, 0, true},
        {10, 20, 0, 9, 0, false},
        {10, 20, 0, 21, 0, false},
        {255, 255, 0x0002, 255, 0, true},    // level 255 or AR B
        {255, 255, 0x0002, 100, 0x0002, true},
        {255, 255, 0x0002, 100, 0x0001, false},
        {255, 255, 0x0002, 100, 0, false},
        {10, 20, 0x0002, 15, 0, true},       // an AR never takes access away
        {30, 20, 0, 25, 0xFFFF, false},      // min above max, no AR: nobody
        {30, 20, 0, 30, 0, false},
        {0, 255, 0x8000, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.min_sl) << "-" << int(c.max_sl) << " ar " << c.ar << " level "
                                        << int(c.level) << " caller ar " << c.caller_ar);
        BulletinEntry e = bulletin("t", 0, 0, c.min_sl, c.max_sl, c.ar);
        EXPECT_EQ(bulletin_readable(e, c.level, c.caller_ar), c.readable);
    }
}

// The list the scan builds, as slot numbers (1-40) with their pending marks.
std::vector<std::pair<int, int>> listed() {
    std::vector<std::pair<int, int>> out;
    for (int p = 0; p < bulletin_list_length(); ++p)
        out.push_back({bulletin_view.list_slot[p] + 1, bulletin_view.required_pending[p]});
    return out;
}

TEST_F(BulletinFileTest, ScanListsReadableSlotsInOrderWithTheirMarks) {
    bulletin_table[0] = bulletin("old required", 1000, 1);
    bulletin_table[2] = bulletin("new required", 1001, 1);
    bulletin_table[3] = bulletin("too high", 5000, 1, 200, 255);
    bulletin_table[5] = bulletin("new plain", 9999, 0);
    bulletin_table[6] = bulletin("", 9999, 1);                    // unused despite its fields
    bulletin_table[8] = bulletin("no path", 1000, 7);            // used with an empty path; 7 counts as required
    bulletin_table[9] = bulletin("by AR", 2000, 1, 255, 255, 0x0004);
    BulletinCaller caller{50, 0x0004, "12/20/93", 1000};
    bulletin_view.seen[0] = 1;
    EXPECT_EQ(scan_bulletins_for(caller), 1);
    EXPECT_TRUE(any_new_bulletin);
    // Positions run over the readable slots only; equal stamps are not new.
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{1, 0}, {3, 1}, {6, 0}, {9, 0}, {10, 1}}));
    EXPECT_EQ(bulletin_view.list_slot[5], kEndOfList);
    for (int p = 0; p < 40; ++p) EXPECT_EQ(bulletin_view.seen[p], 0);

    // A caller who never logged on finds every readable bulletin new.
    EXPECT_EQ(scan_bulletins_for({50, 0x0004, "Never.", 0xFFFFFFFFu}), 1);
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{1, 1}, {3, 1}, {6, 0}, {9, 1}, {10, 1}}));

    // Stamps are compared unsigned: a stamp past 2038 is newer.
    reset_bulletins_state();
    bulletin_table[0] = bulletin("late", 0x90000000u, 1);
    EXPECT_EQ(scan_bulletins_for({50, 0, "12/20/93", 0x7FFFFFFFu}), 1);
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(scan_bulletins_for({50, 0, "12/20/93", 0x90000000u}), 1);
    EXPECT_FALSE(any_new_bulletin);
}

TEST_F(BulletinFileTest, ScanResultAndEndMark) {
    // Nothing used: result 0, empty list.
    EXPECT_EQ(scan_bulletins_for({10, 0, "", 0}), 0);
    EXPECT_EQ(bulletin_list_length(), 0);
    EXPECT_FALSE(any_new_bulletin);
    // Used but none readable: result 1, list empty.
    bulletin_table[4] = bulletin("sysops only", 5, 1, 255, 255);
    EXPECT_EQ(scan_bulletins_for({10, 0, "", 0}), 1);
    EXPECT_EQ(bulletin_view.list_slot[0], kEndOfList);
    EXPECT_FALSE(any_new_bulletin);
    // All 40 readable: 40 positions, no end mark anywhere.
    for (int s = 0; s < 40; ++s) bulletin_table[s] = bulletin("b", 1);
    EXPECT_EQ(scan_bulletins_for({10, 0, "", 0}), 1);
    EXPECT_EQ(bulletin_list_length(), 40);
    for (int p = 0; p < 40; ++p) EXPECT_EQ(bulletin_view.list_slot[p], p);
    EXPECT_TRUE(any_new_bulletin);
}

TEST_F(BulletinFileTest, ReadingAloneCreatesNothing) {
    EXPECT_FALSE(read_bulletin_file());
    EXPECT_FALSE(dir.exists("VANEBULL.DAT"));
    EXPECT_FALSE(bulletins_loaded);
    EXPECT_EQ(fake.console.output, "");
    BulletinBytes b = encode_bulletin(bulletin("Rules", 5));
    dir.write("VANEBULL.DAT", std::string(b.begin(), b.end()));
    EXPECT_TRUE(read_bulletin_file());
    EXPECT_TRUE(bulletins_loaded);
    EXPECT_STREQ(bulletin_table[0].title, "Rules");
}

}  // namespace
}  // namespace vane
