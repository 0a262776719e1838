/*
 * Checks how a chain file, a plain list of one value per line, is turned into the fields of
 * door_session. Most tests start from full_chain, change some lines, join them with a chosen line
 * end and pass the bytes to the fixture's read, which writes a real file and parses it. The cases
 * cover line ends, the 1024-byte reading limit, field lengths, defaults for missing or unusable
 * values, and the building of the log path. Two tests go through start_session instead, and
 * parse_integer is tested by itself at the end. Since door_session is global, a test that reads
 * several files resets it between them.
 */
#include "door/chain_file.h"
#include "door/door_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "door/text.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

// Holds 32 values, where index i is line i + 1 of the file. The tests below replace entries by
// index: 16 and 17 are the directories, 19 the connect rate and 21 the board name.
std::vector<std::string> full_chain() {
    return {"12", "JOHN SMITH", "John Q. Smith", "KB1XYZ", "30", "M", "   1234.00", "12/20/93", "80", "24",
            "50", "0", "0", "1", "0", "   3600.50", "C:\\WWIV\\GFILES\\", "C:\\WWIV\\DATA\\", "SYSOP.LOG",
            "14400", "1", "The Board", "The Sysop", "36000", "120", "100", "5", "200", "7", "8N1", "38400",
            "4242"};
}

// Puts the line end after the last line too, which matters because an unterminated line is not
// counted. A count beyond the list is cut to its size.
std::string join(const std::vector<std::string>& lines, const std::string& end, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count && i < lines.size(); ++i) out += lines[i] + end;
    return out;
}

class ChainFileTest : public ::testing::Test {
protected:
    void SetUp() override { reset_door_state(); }
    // Opens the file by its bare name, so relative names have to resolve inside the temporary
    // directory.
    int read(const std::string& bytes) {
        dir.write("CHAIN.TXT", bytes);
        return read_chain_file("CHAIN.TXT");
    }
    test::TempDir dir;
    test::FakePlatform fake;
};

TEST_F(ChainFileTest, EveryLineOfTheTable) {
    ASSERT_EQ(read(join(full_chain(), "\r\n", 32)), 0);
    const DoorSession& s = door_session;
    EXPECT_EQ(s.user_number, 12);
    EXPECT_STREQ(s.handle, "JOHN SMITH");
    EXPECT_STREQ(s.real_name, "John Q. Smith");
    EXPECT_STREQ(s.callsign, "KB1XYZ");
    EXPECT_EQ(s.age, 30);
    EXPECT_EQ(s.gender, 'M');
    EXPECT_DOUBLE_EQ(s.gold, 1234.0);
    EXPECT_STREQ(s.last_on, "12/20/93");
    EXPECT_EQ(s.screen_width, 80);
    EXPECT_EQ(s.screen_lines, 24);
    EXPECT_EQ(s.security_level, 50);
    EXPECT_EQ(s.is_sysop, 0);
    EXPECT_EQ(s.ansi, 1);
    EXPECT_EQ(s.remote, 0);
    EXPECT_DOUBLE_EQ(s.seconds_left, 3600.5);
    EXPECT_STREQ(s.gfiles_directory, "C:\\WWIV\\GFILES\\");
    EXPECT_STREQ(s.data_directory, "C:\\WWIV\\DATA\\");
    EXPECT_STREQ(s.sysop_log_path, "C:\\WWIV\\GFILES\\SYSOP.LOG");
    EXPECT_STREQ(s.connect_rate, "14400");
    EXPECT_EQ(s.com_port, 1);
    EXPECT_STREQ(s.bbs_name, "The Board");
    EXPECT_STREQ(s.sysop_name, "The Sysop");
    EXPECT_EQ(s.logon_time, 36000);
    EXPECT_EQ(s.time_on, 120);
    EXPECT_EQ(s.uploaded_kb, 100);
    EXPECT_EQ(s.uploaded_files, 5);
    EXPECT_EQ(s.downloaded_kb, 200);
    EXPECT_EQ(s.downloaded_files, 7);
    EXPECT_STREQ(s.line_format, "8N1");
    EXPECT_EQ(s.com_speed, 38400);
    EXPECT_EQ(s.net_node, 4242);
}

TEST_F(ChainFileTest, MissingFileGivesMinusOne) { EXPECT_EQ(read_chain_file("NOPE.TXT"), -1); }

TEST_F(ChainFileTest, MissingOptionalLinesAndTheUnterminatedLastLine) {
    std::vector<std::string> lines = full_chain();
    // 23 lines: logon_time and time_on missing.
    ASSERT_EQ(read(join(lines, "\r\n", 23)), 0);
    EXPECT_STREQ(door_session.sysop_name, "The Sysop");
    EXPECT_EQ(door_session.logon_time, 0);
    EXPECT_EQ(door_session.time_on, 0);
    EXPECT_STREQ(door_session.line_format, "");
    // 22nd line without its CR LF is not a line.
    reset_door_state();
    ASSERT_EQ(read(join(lines, "\r\n", 21) + "The Board"), 0);
    EXPECT_STREQ(door_session.bbs_name, "");
}

// The character after a CR is skipped as if it were the LF of a pair. With CR alone that character
// is the start of the next line, so "JOHN SMITH" loses its J, while the first line stays whole.
TEST_F(ChainFileTest, BareCrLosesTheFirstCharacterOfEveryFollowingLine) {
    ASSERT_EQ(read(join(full_chain(), "\r", 32)), 0);
    EXPECT_EQ(door_session.user_number, 12);
    EXPECT_STREQ(door_session.handle, "OHN SMITH");
    EXPECT_STREQ(door_session.real_name, "ohn Q. Smith");
}

TEST_F(ChainFileTest, LfEndedFileReadsLikeTheDosOne) {
    std::vector<std::string> lines = full_chain();
    std::string bytes;
    for (std::size_t i = 0; i < lines.size(); ++i) bytes += lines[i] + (i == 19 ? "\r\n" : "\n");
    ASSERT_EQ(read(bytes), 0);
    EXPECT_STREQ(door_session.handle, "JOHN SMITH");
    EXPECT_STREQ(door_session.connect_rate, "14400");
    EXPECT_EQ(door_session.com_port, 1);
    EXPECT_EQ(door_session.net_node, 4242);
}

TEST_F(ChainFileTest, OnlyTheFirst1024BytesAreRead) {
    std::vector<std::string> lines = full_chain();
    // The first 21 lines take 157 bytes and this one 852, which puts the end of the sysop name at
    // byte 1020. The next line, "36000", would end at 1027, so it is cut off and counts as
    // missing.
    lines[21] = std::string(850, 'B');  // bbs_name pushes later lines past byte 1024
    ASSERT_EQ(read(join(lines, "\r\n", 32)), 0);
    // The field keeps 80 of the 850 characters, and the rest of the line is passed over without
    // disturbing the one after it.
    EXPECT_EQ(std::string(door_session.bbs_name), std::string(80, 'B'));
    EXPECT_STREQ(door_session.sysop_name, "The Sysop");
    EXPECT_EQ(door_session.net_node, 0);  // beyond the limit: missing
    EXPECT_STREQ(door_session.line_format, "");
}

TEST_F(ChainFileTest, FilesOutsideTheLimits) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<std::string> lines = full_chain();
    std::vector<std::string> long_fields = lines;
    long_fields[1] = std::string(100, 'H');
    long_fields[3] = "CALLSIGN-TOO-LONG";
    long_fields[6] = "gold";
    long_fields[15] = "none";
    long_fields[8] = "wide";
    std::vector<std::string> many = lines;
    // Gives 62 lines in 435 bytes, so it is the number of lines that is tested here and not the
    // 1024-byte limit.
    for (int i = 0; i < 30; ++i) many.push_back("extra");
    Case cases[] = {
        {"empty", ""},
        {"five lines", join(lines, "\r\n", 5)},
        {"long fields", join(long_fields, "\r\n", 32)},
        {"more than 49 lines", join(many, "\r\n", many.size())},
        {"binary", std::string("\0\r\n\xff\xfe\r\r\r\n\n", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_door_state();
        ASSERT_EQ(read(c.bytes), 0);
        EXPECT_LE(std::strlen(door_session.handle), 32u);
        EXPECT_LE(std::strlen(door_session.callsign), 8u);
        // These lower bounds must hold even for empty or binary input, where no usable size was
        // read.
        EXPECT_GE(door_session.screen_width, 2);
        EXPECT_GE(door_session.screen_lines, 1);
    }
    reset_door_state();
    ASSERT_EQ(read(join(long_fields, "\r\n", 32)), 0);
    EXPECT_EQ(std::string(door_session.handle), std::string(32, 'H'));
    EXPECT_STREQ(door_session.callsign, "CALLSIGN");
    EXPECT_DOUBLE_EQ(door_session.gold, 0);
    EXPECT_DOUBLE_EQ(door_session.seconds_left, 0);
    // The text "wide" gives no number, so the width falls back to 80, whereas gold and
    // seconds_left become 0.
    EXPECT_EQ(door_session.screen_width, 80);
    reset_door_state();
    ASSERT_EQ(read(join(lines, "\r\n", 5)), 0);
    EXPECT_EQ(door_session.user_number, 12);
    EXPECT_STREQ(door_session.handle, "JOHN SMITH");
    EXPECT_EQ(door_session.screen_lines, 24);
    EXPECT_STREQ(door_session.sysop_log_path, "");
}

// Directories as long as a chain file can hold are kept whole: a path cut
// short would name another file (the log as SYSOP.LO, say).
TEST_F(ChainFileTest, LongDirectoriesAreKeptWhole) {
    std::vector<std::string> lines = full_chain();
    const std::string deep = "/srv/" + std::string(300, 'g') + "/gfiles/";
    lines[16] = deep;
    lines[17] = "/srv/" + std::string(300, 'd') + "/data";
    // Makes sure the test stays within the reading limit; otherwise a lost line could be mistaken
    // for a shortened directory.
    ASSERT_LT(join(lines, "\r\n", 32).size(), 1024u);
    ASSERT_EQ(read(join(lines, "\r\n", 32)), 0);
    EXPECT_EQ(std::string(door_session.gfiles_directory), deep);
    EXPECT_EQ(std::string(door_session.data_directory), lines[17]);
    EXPECT_EQ(std::string(door_session.sysop_log_path), deep + "SYSOP.LOG");
    // The longest: a directory that takes the chain file's every byte read
    // but those of the lines after it, given a separator before the name.
    lines = full_chain();
    std::string head = join(lines, "\r\n", 16);
    std::string tail = "\r\nD\r\nSYSOP.LOG\r\n14400\r\n1\r\n";
    // The head is 104 bytes and the tail 26, so the directory is 894 characters with its leading
    // slash, and the file comes to exactly 1024. The log path then needs 904 characters, plus its
    // NUL.
    lines[16] = "/" + std::string(1024 - head.size() - tail.size() - 1, 'x');
    const std::string bytes = head + lines[16] + tail;
    ASSERT_EQ(bytes.size(), 1024u);
    ASSERT_EQ(read(bytes), 0);
    EXPECT_EQ(std::string(door_session.sysop_log_path), lines[16] + "/SYSOP.LOG");
}

TEST_F(ChainFileTest, TheRealHostsChainFiles) {
    // Written by the host on Linux: LF line ends, line 20 in CR LF,
    // directories without the final separator.
    std::string bytes =
        "2\nALICE ALPHA\nAlice Anderson\nKA1ABC\n41\nF\n    100.00\nNever.\n80\n25\n10\n0\n0\n1\n1\n"
        "     576.00\n/srv/bbs/wwiv/gfiles\n/srv/bbs/wwiv/data\ninst-002.log\n38400\r\n1\n"
        "Realhost Test BBS\nSysop Sam\n47457\n24\n0\n0\n0\n0\n8N1\n38400\n1\nN\nN\nN\n0\n0\n";
    // Five more lines follow the 32nd here, and they must not disturb the fields before them.
    ASSERT_EQ(read(bytes), 0);
    EXPECT_EQ(door_session.user_number, 2);
    EXPECT_DOUBLE_EQ(door_session.seconds_left, 576.0);
    EXPECT_EQ(door_session.remote, 1);
    EXPECT_STREQ(door_session.sysop_log_path, "/srv/bbs/wwiv/gfiles/inst-002.log");
    EXPECT_STREQ(door_session.connect_rate, "38400");
    EXPECT_STREQ(door_session.bbs_name, "Realhost Test BBS");
    EXPECT_EQ(door_session.logon_time, 47457);
    EXPECT_EQ(door_session.com_speed, 38400);
    EXPECT_EQ(door_session.net_node, 1);
}

TEST_F(ChainFileTest, StartSessionReportsAnUnreadableFile) {
    char prog[] = "vane";
    char arg[] = "MISSING.TXT";
    char* argv[] = {prog, arg, nullptr};
    EXPECT_EQ(start_session(2, argv), 1);
    EXPECT_EQ(fake.console.output, "Cant't open MISSING.TXT\r\n");
}

TEST_F(ChainFileTest, StartSessionClearsTheRunTimeState) {
    dir.write("CHAIN.TXT", join(full_chain(), "\r\n", 32));
    // Leftovers of an earlier run are planted first, so the checks below fail if start_session
    // only fills in what the file provides.
    door_session.in_chat = true;
    door_session.caller_record_loaded = true;
    std::strcpy(door_session.current_line, "old");
    char prog[] = "vane";
    char arg[] = "chain.txt";  // found without regard to case
    char* argv[] = {prog, arg, nullptr};
    ASSERT_EQ(start_session(2, argv), 0);
    EXPECT_FALSE(door_session.session_ended);
    EXPECT_FALSE(door_session.in_chat);
    EXPECT_FALSE(door_session.caller_record_loaded);
    EXPECT_STREQ(door_session.current_line, "");
}

TEST(ParseInteger, StandardDecimalConversion) {
    EXPECT_EQ(parse_integer("  -12abc"), -12);
    EXPECT_EQ(parse_integer("+7"), 7);
    EXPECT_EQ(parse_integer("abc"), 0);
    EXPECT_EQ(parse_integer(""), 0);
    // The result is wider than a byte and is not clamped, so a narrowing cast keeps the low eight
    // bits: 256 becomes 0 and -1 becomes 255.
    EXPECT_EQ(static_cast<std::uint8_t>(parse_integer("256")), 0);
    EXPECT_EQ(static_cast<std::uint8_t>(parse_integer("-1")), 255);
}

}  // namespace
}  // namespace vane
