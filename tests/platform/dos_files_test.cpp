#include "platform/dos_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

TEST(DosFiles, NamesResolveWithoutRegardToCase) {
    test::TempDir dir;
    dir.write("config.dat", "c");
    dir.write("data/user.lst", "u");
    dir.write("Data2/ZLog.Dat", "z");
    EXPECT_EQ(dos_resolve("CONFIG.DAT"), "config.dat");
    EXPECT_EQ(dos_resolve("DATA\\USER.LST"), "data/user.lst");
    EXPECT_EQ(dos_resolve("DATA/USER.LST"), "data/user.lst");
    EXPECT_EQ(dos_resolve((dir.path() + "/DATA2/ZLOG.DAT").c_str()), dir.path() + "/Data2/ZLog.Dat");
    // A file to be created keeps its name; a matching directory is found.
    EXPECT_EQ(dos_resolve("VANELAST.DAT"), "VANELAST.DAT");
    EXPECT_EQ(dos_resolve("DATA/NEW.DAT"), "data/NEW.DAT");
    // Only the last name differs, or the file is not there.
    EXPECT_EQ(dos_resolve("data/USER.LST"), "data/user.lst");
    EXPECT_EQ(dos_resolve((dir.path() + "/Data2/zlog.dat").c_str()), dir.path() + "/Data2/ZLog.Dat");
    EXPECT_EQ(dos_resolve("data/GONE.DAT"), "data/GONE.DAT");
    EXPECT_EQ(dos_resolve("user.lst"), "user.lst");
    // A file opens by any case of its name.
    for (const char* name : {"data/USER.LST", "DATA\\User.Lst", "data/user.lst"}) {
        ReadFile f(name);
        char line[8];
        ASSERT_TRUE(f.read_line(line, 7)) << name;
        EXPECT_STREQ(line, "u") << name;
    }
    // An exact match wins over a case-insensitive one.
    dir.write("CONFIG.DAT", "C");
    EXPECT_EQ(dos_resolve("CONFIG.DAT"), "CONFIG.DAT");
    ReadFile exact("CONFIG.DAT");
    char line[8];
    ASSERT_TRUE(exact.read_line(line, 7));
    EXPECT_STREQ(line, "C");
}

// Sets both times of `dir` back as far as they go: its modification time
// an hour back, and its change time (which follows the real clock) old by
// the program's clock an hour ahead. Its names are then kept between
// looks.
void settle(const std::string& dir, test::FakePlatform& fake) {
    struct timespec times[2];
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &times[0]), 0);
    fake.clock.set(times[0].tv_sec + 3600);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}

// The names of a settled directory are kept between looks, and every
// change to it is seen: a name made or removed in it, the directory
// replaced by another of the same times at the same path.
TEST(DosFiles, NamesOfASettledDirectoryAreSeenAfterEachChange) {
    test::FakePlatform fake;
    test::TempDir dir;
    forget_directory_names();
    dir.write("net/dead.net", "d");
    settle("net", fake);
    EXPECT_EQ(dos_resolve("NET/DEAD.NET"), "net/dead.net");
    EXPECT_EQ(dos_resolve("NET/Dead.Net"), "net/dead.net");
    EXPECT_EQ(dos_resolve("net/CALLOUT.NET"), "net/CALLOUT.NET");  // not there (yet)
    dir.write("net/callout.net", "c");
    EXPECT_EQ(dos_resolve("net/CALLOUT.NET"), "net/callout.net");

    settle("net", fake);
    EXPECT_EQ(dos_resolve("net/DEAD.NET"), "net/dead.net");
    ASSERT_EQ(::unlink("net/dead.net"), 0);
    EXPECT_EQ(dos_resolve("net/DEAD.NET"), "net/DEAD.NET");
    ReadFile gone("net/DEAD.NET");
    EXPECT_FALSE(gone.is_open());

    // Another directory at the same path, given the same times.
    settle("net", fake);
    EXPECT_EQ(dos_resolve("net/CALLOUT.NET"), "net/callout.net");
    struct stat before {};
    ASSERT_EQ(::stat("net", &before), 0);
    ASSERT_EQ(::rename("net", "net.old"), 0);
    dir.write("net/Dead.Net", "D");
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, "net", times, 0), 0);
    EXPECT_EQ(dos_resolve("net/DEAD.NET"), "net/Dead.Net");
    EXPECT_EQ(dos_resolve("net/CALLOUT.NET"), "net/CALLOUT.NET");
    ReadFile there("NET/DEAD.NET");
    char line[8];
    ASSERT_TRUE(there.read_line(line, 7));
    EXPECT_STREQ(line, "D");
    forget_directory_names();
}

// A directory's names are kept once its times are a step of its file
// system's clock old: 3 seconds on any file system, 20 ms on one of this
// machine's that stamps times to the nanosecond. Younger, they are read at
// each look; kept, a change to the directory is still seen.
TEST(DosFiles, NamesAreKeptOnceTheDirectoryIsAStepOld) {
    test::FakePlatform fake;
    test::TempDir dir;
    dir.write("net/dead.net", "d");
    struct stat st {};
    ASSERT_EQ(::stat("net", &st), 0);
    const std::int64_t newest = std::max(
        std::int64_t{st.st_mtim.tv_sec} * 1000 + st.st_mtim.tv_nsec / 1000000,
        std::int64_t{st.st_ctim.tv_sec} * 1000 + st.st_ctim.tv_nsec / 1000000);
    struct statfs fs {};
    ASSERT_EQ(::statfs("net", &fs), 0);
    const auto type = static_cast<unsigned long>(fs.f_type);
    const bool fine = type == 0xEF53 || type == 0x58465342 || type == 0x9123683E || type == 0x01021994 ||
                      type == 0xF2F52010;
    const struct {
        std::int64_t age_ms;
        bool kept;
    } cases[] = {{5, false}, {19, false}, {1000, fine}, {3001, true}, {3600 * 1000, true}};
    for (const auto& c : cases) {
        forget_directory_names();
        fake.clock.set(0);
        fake.clock.advance_ms(newest + c.age_ms);
        EXPECT_EQ(dos_resolve("net/DEAD.NET"), "net/dead.net") << c.age_ms;
        EXPECT_EQ(dos_resolve("net/CALLOUT.NET"), "net/CALLOUT.NET") << c.age_ms;
        EXPECT_EQ(directory_name_reads(), c.kept ? 1u : 2u) << c.age_ms;
    }
    // Kept names give way to the directory's next change.
    dir.write("net/Callout.Net", "c");
    EXPECT_EQ(dos_resolve("net/CALLOUT.NET"), "net/Callout.Net");

    // Times in whole seconds (as a file system that keeps no more gives)
    // take the step of any file system.
    struct timespec whole[2];
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &whole[0]), 0);
    whole[0].tv_nsec = 0;
    whole[1] = whole[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, "net", whole, 0), 0);
    ASSERT_EQ(::stat("net", &st), 0);
    forget_directory_names();
    fake.clock.set(0);
    fake.clock.advance_ms(std::int64_t{st.st_ctim.tv_sec} * 1000 + st.st_ctim.tv_nsec / 1000000 + 1000);
    EXPECT_EQ(dos_resolve("net/DEAD.NET"), "net/dead.net");
    EXPECT_EQ(dos_resolve("net/DEAD.NET"), "net/dead.net");
    EXPECT_EQ(directory_name_reads(), 2u);
    forget_directory_names();
}

// A name that kept names show is not there as written is found through
// them with one look at the directory, without a try of the name as
// written; a name kept as written is tried as written; every change to the
// directory is still seen.
TEST(DosFiles, KeptNamesSpareTheTryOfANameNotThereAsWritten) {
    test::FakePlatform fake;
    test::TempDir dir;
    forget_directory_names();
    dir.write("net/dead.net", "lower");
    dir.write("net/CALLOUT.NET", "c");
    dir.write("other/x", "x");
    settle("net", fake);
    char line[8];
    {
        ReadFile first("net/DEAD.NET");  // tried as written, then its names read
        ASSERT_TRUE(first.is_open());
    }
    EXPECT_EQ(names_tried_as_written(), 1u);
    const struct {
        const char* name;
        long length;         // regular_file_length
        std::size_t tries;   // names tried as written after it
    } looks[] = {
        {"net/DEAD.NET", 5, 1},     // another case, from the kept names
        {"net/CONTACT.NET", -1, 1}, // in no case
        {"net/Dead.Net", 5, 1},
        {"net/CALLOUT.NET", 1, 2},  // kept as written: tried so
        {"other/X", 1, 3},          // another directory
    };
    for (const auto& look : looks) {
        EXPECT_EQ(regular_file_length(look.name), look.length) << look.name;
        EXPECT_EQ(names_tried_as_written(), look.tries) << look.name;
    }
    EXPECT_EQ(directory_name_reads(), 2u);  // net, then other

    // Each change is seen: a file made as written beside the other case, a
    // name made, a file removed.
    settle("net", fake);
    EXPECT_EQ(regular_file_length("net/CONTACT.NET"), -1);
    dir.write("net/CONTACT.NET", "made");
    EXPECT_EQ(regular_file_length("net/CONTACT.NET"), 4);
    settle("net", fake);
    EXPECT_EQ(regular_file_length("net/DEAD.NET"), 5);
    dir.write("net/DEAD.NET", "UPPER!");
    ReadFile upper("net/DEAD.NET");
    ASSERT_TRUE(upper.read_line(line, 7));
    EXPECT_STREQ(line, "UPPER!");
    settle("net", fake);
    EXPECT_EQ(regular_file_length("net/Callout.net"), 1);
    ASSERT_EQ(::unlink("net/CALLOUT.NET"), 0);
    EXPECT_EQ(regular_file_length("net/Callout.net"), -1);
    forget_directory_names();
}

// The names of a few directories are kept at once, so that going from one
// to another and back reads none again; a fifth takes the place of the
// one looked through longest ago.
TEST(DosFiles, NamesOfAFewDirectoriesAreKeptAtOnce) {
    test::FakePlatform fake;
    test::TempDir dir;
    forget_directory_names();
    const char* dirs[] = {"net1", "net2", "net3", "data", "gfiles"};
    for (const char* d : dirs) {
        dir.write(std::string(d) + "/dead.net", "d");
        settle(d, fake);
    }
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(regular_file_length((std::string(dirs[i]) + "/DEAD.NET").c_str()), 1) << dirs[i];
    EXPECT_EQ(directory_name_reads(), 4u);
    EXPECT_EQ(names_tried_as_written(), 4u);  // the first look in each
    // net1 was looked through longest ago: gfiles takes its place.
    EXPECT_EQ(regular_file_length("gfiles/DEAD.NET"), 1);
    EXPECT_EQ(regular_file_length("net2/DEAD.NET"), 1);
    EXPECT_EQ(directory_name_reads(), 5u);
    EXPECT_EQ(regular_file_length("net1/DEAD.NET"), 1);
    EXPECT_EQ(directory_name_reads(), 6u);
    // A change to one of them is seen while the others stay kept.
    dir.write("net2/DEAD.NET", "upper");
    EXPECT_EQ(regular_file_length("net2/DEAD.NET"), 5);
    EXPECT_EQ(regular_file_length("net1/Dead.Net"), 1);
    EXPECT_EQ(directory_name_reads(), 6u);
    forget_directory_names();
}

// A directory of many entries is read in several pieces: a name is found
// in any of them, and one that is not there is looked for in all.
TEST(DosFiles, NamesResolveInALargeDirectory) {
    test::TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 600; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "big/entry-with-a-long-name-%04d.dat", i);
        dir.write(name, "x");
        names.push_back(name);
    }
    for (int i : {0, 299, 599}) {
        std::string upper = names[static_cast<std::size_t>(i)];
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(dos_resolve(upper.c_str()), names[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_EQ(dos_resolve("big/ENTRY-WITH-A-LONG-NAME-0600.DAT"), "big/ENTRY-WITH-A-LONG-NAME-0600.DAT");
    EXPECT_EQ(file_size("BIG/Entry-With-A-Long-Name-0599.dat"), 1);
}

TEST(DosFiles, JoinPutsExactlyOneSeparator) {
    EXPECT_EQ(dos_join("data", "STATUS.DAT"), "data/STATUS.DAT");
    EXPECT_EQ(dos_join("data/", "STATUS.DAT"), "data/STATUS.DAT");
    EXPECT_EQ(dos_join("C:\\WWIV\\DATA\\", "STATUS.DAT"), "C:\\WWIV\\DATA\\STATUS.DAT");
    EXPECT_EQ(dos_join("", "STATUS.DAT"), "STATUS.DAT");
}

TEST(DosFiles, TextLinesArriveAsDosTextModeGivesThem) {
    test::TempDir dir;
    std::string long_line(300, 'a');
    dir.write("t.txt", "one\r\ntwo\nthree\rfour\r\n" + long_line + "\r\nlast");
    ReadFile f("T.TXT");
    ASSERT_TRUE(f.is_open());
    char buf[255];
    std::vector<std::string> got;
    while (f.read_line(buf, 254)) got.emplace_back(buf);
    std::vector<std::string> expected = {
        "one\n", "two\n", "three\rfour\n", std::string(254, 'a'), std::string(46, 'a') + "\n", "last"};
    EXPECT_EQ(got, expected);
}

TEST(DosFiles, PrefixReadFillsWhatTheFileHolds) {
    test::TempDir dir;
    dir.write("status.dat", "abc");
    char buf[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(read_file_prefix("STATUS.DAT", buf, 5), 3);
    EXPECT_EQ(std::string(buf, 6), "abcxxx");
    EXPECT_EQ(read_file_prefix("STATUS.DAT", buf, 2), 2);
    EXPECT_EQ(read_file_prefix("MISSING.DAT", buf, 5), -1);
    EXPECT_EQ(std::string(buf, 6), "abcxxx");
}

TEST(DosFiles, RecordsArriveWholeAndSeekMovesToAnOffset) {
    test::TempDir dir;
    dir.write("user.lst", "aaaabbbbcc");
    ReadFile f("USER.LST");
    ASSERT_TRUE(f.is_open());
    EXPECT_EQ(f.length(), 10);
    char block[12] = {};
    EXPECT_EQ(f.read_records(block, 4, 3), 2u);  // the two bytes of a third are no record
    EXPECT_EQ(std::string(block, 8), "aaaabbbb");
    ASSERT_TRUE(f.seek(4));
    EXPECT_EQ(f.read(block, 12), 6u);
    EXPECT_EQ(std::string(block, 6), "bbbbcc");
    ReadFile missing("NONE.DAT");
    EXPECT_FALSE(missing.is_open());
    EXPECT_EQ(missing.length(), -1);
    EXPECT_EQ(missing.read(block, 4), 0u);
}

// Reads of records, lines and seeks mixed in any order give the bytes of
// the file in order, whichever way each read is served.
TEST(DosFiles, RecordReadsLinesAndSeeksMixed) {
    test::TempDir dir;
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\r\n";
    dir.write("mixed.txt", text);
    ReadFile f("MIXED.TXT");
    ASSERT_TRUE(f.is_open());
    std::vector<char> block(70000);
    ASSERT_EQ(f.read_records(block.data(), 9, 1000), 1000u);
    EXPECT_EQ(std::string(block.data(), 9000), text.substr(0, 9000));
    ASSERT_EQ(f.read(block.data(), 5), 5u);
    EXPECT_EQ(std::string(block.data(), 5), text.substr(9000, 5));
    char line[80];
    ASSERT_TRUE(f.read_line(line, 79));
    const std::size_t end = text.find("\r\n", 9005);
    EXPECT_EQ(std::string(line), text.substr(9005, end - 9005) + "\n");
    ASSERT_EQ(f.read(block.data(), 7), 7u);  // after a line: from the stream's buffer
    EXPECT_EQ(std::string(block.data(), 7), text.substr(end + 2, 7));
    ASSERT_TRUE(f.seek(100));
    EXPECT_EQ(f.read(block.data(), block.size()), text.size() - 100);
    EXPECT_EQ(std::string(block.data(), text.size() - 100), text.substr(100));
    EXPECT_EQ(f.read(block.data(), 1), 0u);
}

// The lines read_line gives, as DOS text mode cuts them: CR LF becomes
// LF, a CR alone stays, at most `limit` characters a piece.
std::vector<std::string> dos_lines(const std::string& text, std::size_t limit) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') c = text[++i];
        line += c;
        if (c == '\n' || line.size() == limit) {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Lines are cut from blocks of the file: a line end, a lone CR or a long
// line across the end of a block reads as anywhere else.
TEST(DosFiles, LinesAcrossBlockEnds) {
    const std::size_t block = 16384;
    struct Case {
        const char* name;
        std::size_t at;  // where the piece starts
        std::string piece;
    } cases[] = {
        {"CR LF split", block - 1, "\r\nnext line\r\n"},
        {"lone CR at the end of a block", block - 1, "\rX\r\n"},
        {"CR CR LF", block - 2, "\r\r\nafter\r\n"},
        {"bare LF", block - 1, "\n\n"},
        {"a long line", block - 100, std::string(600, 'w') + "\r\n"},
        {"CR at the very end of the file", block - 1, "\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::string text;
        while (text.size() < c.at) text += "line " + std::to_string(text.size()) + "\r\n";
        text.resize(c.at, 'p');
        text += c.piece;
        text += "last";
        if (std::string(c.name) == "CR at the very end of the file") text = text.substr(0, c.at) + "\r";
        dir.write("lines.txt", text);
        for (int limit : {254, 80}) {
            ReadFile f("LINES.TXT");
            ASSERT_TRUE(f.is_open());
            std::vector<std::string> got;
            std::vector<char> buf(static_cast<std::size_t>(limit) + 1);
            while (f.read_line(buf.data(), limit)) got.emplace_back(buf.data());
            EXPECT_EQ(got, dos_lines(text, static_cast<std::size_t>(limit))) << limit;
        }
    }
}

TEST(DosFiles, SizeAndWritabilityOfNamedFiles) {
    test::TempDir dir;
    dir.write("dead.net", "12345");
    EXPECT_EQ(file_size("DEAD.NET"), 5);
    EXPECT_EQ(file_size("GONE.NET"), -1);
    EXPECT_EQ(regular_file_length("DEAD.NET"), 5);
    EXPECT_EQ(regular_file_length("GONE.NET"), -1);
    EXPECT_TRUE(file_is_writable("DEAD.NET"));
    EXPECT_FALSE(file_is_writable("GONE.NET"));
    EXPECT_FALSE(dir.exists("GONE.NET"));  // asking creates nothing
    ::chmod("dead.net", 0444);
    if (::geteuid() != 0) {
        EXPECT_FALSE(file_is_writable("DEAD.NET"));
    }
}

TEST(DosFiles, AppendAddsEachEntryWholeAtTheEnd) {
    test::TempDir dir;
    dir.write("sysop.log", "old");
    ASSERT_TRUE(append_to_file("SYSOP.LOG", "\r\none", 5));
    ASSERT_TRUE(append_to_file("SYSOP.LOG", "\r\ntwo", 5));
    EXPECT_EQ(dir.read("sysop.log"), "old\r\none\r\ntwo");
    ASSERT_TRUE(append_to_file("NEW.LOG", "x", 1));  // created when missing
    EXPECT_EQ(dir.read("NEW.LOG"), "x");
    EXPECT_FALSE(append_to_file("NODIR/X.LOG", "x", 1));
}

// The file appended to is kept open for the next append to the same name,
// and only while the name still leads to it: a log renamed or removed
// between two entries, or one of another case outdone by a file of the
// very name, takes no more of them.
TEST(DosFiles, AppendsFollowTheNameToItsFile) {
    test::TempDir dir;
    forget_kept_append();
    ASSERT_TRUE(append_to_file("SYSOP.LOG", "a", 1));
    ASSERT_TRUE(append_to_file("SYSOP.LOG", "b", 1));
    ASSERT_EQ(::rename("SYSOP.LOG", "SYSOP.OLD"), 0);
    ASSERT_TRUE(append_to_file("SYSOP.LOG", "c", 1));
    EXPECT_EQ(dir.read("SYSOP.OLD"), "ab");
    EXPECT_EQ(dir.read("SYSOP.LOG"), "c");
    ASSERT_EQ(::unlink("SYSOP.LOG"), 0);
    ASSERT_TRUE(append_to_file("SYSOP.LOG", "d", 1));
    EXPECT_EQ(dir.read("SYSOP.LOG"), "d");
    // Another file put in its place under the same name.
    dir.write("SYSOP.NEW", "new ");
    ASSERT_EQ(::rename("SYSOP.NEW", "SYSOP.LOG"), 0);
    ASSERT_TRUE(append_to_file("SYSOP.LOG", "e", 1));
    EXPECT_EQ(dir.read("SYSOP.LOG"), "new e");

    dir.write("gfiles/sysop.log", "host ");
    ASSERT_TRUE(append_to_file("GFILES/SYSOP.LOG", "f", 1));
    ASSERT_TRUE(append_to_file("GFILES/SYSOP.LOG", "g", 1));
    EXPECT_EQ(dir.read("gfiles/sysop.log"), "host fg");
    dir.write("GFILES/SYSOP.LOG", "");
    ASSERT_TRUE(append_to_file("GFILES/SYSOP.LOG", "h", 1));
    EXPECT_EQ(dir.read("GFILES/SYSOP.LOG"), "h");
    EXPECT_EQ(dir.read("gfiles/sysop.log"), "host fg");
    // Another name lets the kept file go; the first name finds its own again.
    ASSERT_TRUE(append_to_file("OTHER.LOG", "i", 1));
    ASSERT_TRUE(append_to_file("GFILES/SYSOP.LOG", "j", 1));
    EXPECT_EQ(dir.read("GFILES/SYSOP.LOG"), "hj");
    EXPECT_EQ(dir.read("OTHER.LOG"), "i");
    forget_kept_append();
}

TEST(DosFiles, OnlyRegularFilesOpen) {
    test::TempDir dir;
    dir.write("plain.dat", "x");
    ASSERT_EQ(::mkdir("folder.dat", 0755), 0);
    ASSERT_EQ(::mkfifo("pipe.dat", 0644), 0);  // no writer: a blocking open would wait for ever
    ASSERT_EQ(::symlink("/dev/zero", "zero.dat"), 0);
    ASSERT_EQ(::symlink("plain.dat", "link.dat"), 0);
    struct Case {
        const char* name;
        bool opens;
    };
    for (const Case& c : {Case{"PLAIN.DAT", true}, Case{"FOLDER.DAT", false}, Case{"PIPE.DAT", false},
                          Case{"ZERO.DAT", false}, Case{"LINK.DAT", true}, Case{"ABSENT.DAT", false}}) {
        ReadFile f(c.name);
        EXPECT_EQ(f.is_open(), c.opens) << c.name;
        EXPECT_EQ(file_size(c.name), c.opens ? 1 : -1) << c.name;
        EXPECT_EQ(regular_file_length(c.name), c.opens ? 1 : -1) << c.name;
        char byte = 0;
        EXPECT_EQ(read_file_prefix(c.name, &byte, 1), c.opens ? 1 : -1) << c.name;
        EXPECT_EQ(file_is_writable(c.name), c.opens) << c.name;
    }
    // Appending leaves what is not a regular file alone, without waiting.
    EXPECT_FALSE(append_to_file("PIPE.DAT", "entry", 5));
    EXPECT_FALSE(append_to_file("FOLDER.DAT", "entry", 5));
}

// A file shorter than a block is read in a block of its own length: its
// lines arrive as a longer file's would, and a read after a line takes the
// bytes the block still holds first.
TEST(DosFiles, ShortFilesReadAsLongOnes) {
    test::TempDir dir;
    for (const char* text : {"", "x", "\r", "\n", "\r\n", "ab\r", "a\r\nb", "\r\r\n", "one\r\ntwo\r\n"}) {
        SCOPED_TRACE(::testing::Message() << '"' << text << '"');
        dir.write("short.txt", text);
        for (int limit : {254, 2}) {
            ReadFile f("SHORT.TXT");
            ASSERT_TRUE(f.is_open());
            std::vector<std::string> got;
            char buf[255];
            while (f.read_line(buf, limit)) got.emplace_back(buf);
            EXPECT_EQ(got, dos_lines(text, static_cast<std::size_t>(limit))) << limit;
        }
    }
    dir.write("mixed.txt", "ab\r\ncd");
    ReadFile f("MIXED.TXT");
    char line[8];
    ASSERT_TRUE(f.read_line(line, 7));
    EXPECT_STREQ(line, "ab\n");
    char rest[8] = {};
    EXPECT_EQ(f.read(rest, sizeof rest), 2u);
    EXPECT_STREQ(rest, "cd");
}

TEST(DosFiles, ReadsEndAtTheLengthTheFileHadWhenOpened) {
    test::TempDir dir;
    dir.write("grow.txt", "first\r\n");
    ReadFile f("GROW.TXT");
    ASSERT_TRUE(f.is_open());
    // Another program appends while the file is being read.
    int fd = ::open("grow.txt", O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "second\r\n", 8), 8);
    ::close(fd);
    EXPECT_EQ(f.length(), 7);
    char buf[64];
    std::vector<std::string> got;
    while (f.read_line(buf, 63)) got.emplace_back(buf);
    EXPECT_EQ(got, std::vector<std::string>{"first\n"});
    // A seek stays inside the same bound.
    ASSERT_TRUE(f.seek(2));
    EXPECT_EQ(f.read(buf, sizeof buf), 5u);
    ASSERT_TRUE(f.seek(0));
    EXPECT_EQ(f.read(buf, sizeof buf), 7u);
}

TEST(DosFiles, FileTimeInTwoSecondSteps) {
    test::TempDir dir;
    test::FakePlatform fake;
    dir.write("news.txt", "x");
    // 1994-01-05 13:45:31 UTC; the fake clock's local time is UTC.
    struct timespec times[2] = {{757777531, 0}, {757777531, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "news.txt", times, 0), 0);
    ReadFile f("NEWS.TXT");
    ASSERT_TRUE(f.is_open());
    std::uint16_t date = 0, time = 0;
    ASSERT_TRUE(f.modification_time(&date, &time));
    EXPECT_EQ(date, ((1994 - 1980) << 9) | (1 << 5) | 5);
    EXPECT_EQ(time, (13 << 11) | (45 << 5) | 15);
}

TEST(DosFiles, AtomicWriteReplacesWholeAndKeepsTheMode) {
    test::TempDir dir;
    dir.write("vanebull.dat", "old");
    ::chmod("vanebull.dat", 0640);
    ASSERT_TRUE(write_file_atomically("VANEBULL.DAT", "new bytes", 9));
    EXPECT_EQ(dir.read("vanebull.dat"), "new bytes");
    EXPECT_FALSE(dir.exists("VANEBULL.DAT") && dos_resolve("VANEBULL.DAT") == "VANEBULL.DAT");
    struct stat st;
    ASSERT_EQ(::stat("vanebull.dat", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_FALSE(write_file_atomically("NODIR/X.DAT", "x", 1));
}

TEST(DosFiles, AtomicWriteRemovesWhatKilledWritersLeft) {
    test::TempDir dir;
    // A writer that is gone, and one that is still saving.
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    pid_t alive = ::fork();
    if (alive == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(alive, 0);
    std::string dead_tmp = "VANELAST.DAT.tmp." + std::to_string(gone);
    std::string live_tmp = "VANELAST.DAT.tmp." + std::to_string(alive);
    dir.write(dead_tmp, "half");
    dir.write(live_tmp, "busy");
    dir.write("VANEBULL.DAT.tmp." + std::to_string(gone), "other file's");
    EXPECT_TRUE(write_file_atomically("VANELAST.DAT", "123456", 6));
    EXPECT_EQ(dir.read("VANELAST.DAT"), "123456");
    EXPECT_FALSE(dir.exists(dead_tmp));
    EXPECT_TRUE(dir.exists(live_tmp));
    EXPECT_TRUE(dir.exists("VANEBULL.DAT.tmp." + std::to_string(gone)));
    ::kill(alive, SIGKILL);
    ::waitpid(alive, nullptr, 0);
}

TEST(DosFiles, WhatAnAppendCouldWriteIsToldWithoutWriting) {
    test::TempDir dir;
    dir.write("gfiles/sysop.log", "host line");
    ::mkdir("folder", 0755);
    EXPECT_TRUE(file_is_appendable("GFILES/SYSOP.LOG"));
    EXPECT_TRUE(file_is_appendable("GFILES/NEW.LOG"));  // a new file in a directory that exists
    EXPECT_TRUE(file_is_appendable("NEW.LOG"));
    EXPECT_FALSE(file_is_appendable("NOSUCHDIR/SYSOP.LOG"));
    EXPECT_FALSE(file_is_appendable("folder"));  // not a regular file
    EXPECT_EQ(dir.read("gfiles/sysop.log"), "host line");
    EXPECT_FALSE(dir.exists("gfiles/NEW.LOG"));
    EXPECT_FALSE(dir.exists("NEW.LOG"));
    char* real = ::realpath(dir.path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(current_directory(), real);
    std::free(real);
}

}  // namespace
}  // namespace vane
