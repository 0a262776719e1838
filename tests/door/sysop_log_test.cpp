/*
 * Checks how entries reach the sysop log: what bytes are appended, for whom, and to which file. An
 * entry is written with its line end in front, so the newest line stays open until another entry
 * or end_sysop_log_line closes it. Most tests log through sysop_log and compare the whole file,
 * while two use separate processes to check simultaneous appending and an early program end.
 */
#include "door/sysop_log.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "door/door_session.h"
#include "door/door_state.h"
#include "door/text.h"
#include "platform/process.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

// The literals are split because a hex escape takes in every hex digit after it: "\x031" would be
// one character, not 0x03 followed by '1'.
constexpr const char* kToday = "   \x03" "1VANE\x03" "2: \x03" "5viewed Today's Statistics";

class SysopLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_door_state();
        copy_text(door_session.sysop_log_path, "SYSOP.LOG", 80);
    }
    std::string log() const { return dir.exists("SYSOP.LOG") ? dir.read("SYSOP.LOG") : "<none>"; }
    test::TempDir dir;
    test::FakePlatform fake;
};

TEST_F(SysopLogTest, EachEntryStartsANewLine) {
    sysop_log(kToday);
    EXPECT_EQ(log(), std::string("\r\n") + kToday);
    // An empty entry adds just its leading line end, which closes the line before it.
    sysop_log("");
    EXPECT_EQ(log(), std::string("\r\n") + kToday + "\r\n");
    EXPECT_EQ(fake.console.output, "");
}

TEST_F(SysopLogTest, WhoIsLogged) {
    struct Case {
        // Only a sysop at the local side goes unlogged. The 255 case shows that any nonzero
        // is_sysop counts, not just 1.
        int is_sysop, remote;
        bool written;
    } cases[] = {{0, 0, true}, {0, 1, true}, {1, 1, true}, {1, 0, false}, {255, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.is_sysop << "/" << c.remote);
        ::unlink("SYSOP.LOG");
        door_session.is_sysop = static_cast<std::int16_t>(c.is_sysop);
        door_session.remote = static_cast<std::int16_t>(c.remote);
        sysop_log("!-! Timeout !-!");
        sysop_log("");
        EXPECT_EQ(log(), c.written ? "\r\n!-! Timeout !-!\r\n" : "<none>");
    }
}

TEST_F(SysopLogTest, AppendsToTheHostsLog) {
    // The last host line has no line end, so the entry's leading "\r\n" is what keeps the two
    // apart. The name differs in case from the path set in SetUp.
    dir.write("sysop.log", "host line one\r\nhost line two");
    sysop_log(kToday);
    // The host's file, found whatever the case of its name: no second file.
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(dir.read("sysop.log"), std::string("host line one\r\nhost line two\r\n") + kToday);
}

TEST_F(SysopLogTest, AnUnopenableLogLosesTheEntrySilently) {
    // The missing directory makes the open fail; it must be neither created nor reported to the
    // caller.
    copy_text(door_session.sysop_log_path, "NO_SUCH_DIR/SYSOP.LOG", 80);
    sysop_log(kToday);
    EXPECT_FALSE(dir.exists("NO_SUCH_DIR"));
    EXPECT_EQ(fake.console.output, "");
}

#ifndef _WIN32
// Processes of their own by fork: POSIX only; the append is one write on Windows too.
TEST_F(SysopLogTest, EntriesOfSeveralNodesNeverInterleave) {
    // Several nodes append to the same log at once; each entry is written
    // whole, so the log is a sequence of complete entries.
    constexpr int kNodes = 6;
    constexpr int kEntries = 300;
    std::string entry(200, 'x');
    pid_t children[kNodes];
    for (int n = 0; n < kNodes; ++n) {
        children[n] = ::fork();
        ASSERT_GE(children[n], 0);
        // The child has to leave inside this block, or it would go on forking and run the rest of
        // the test. _exit also skips destructors and exit handlers, leaving the fixture to the
        // parent.
        if (children[n] == 0) {
            std::string mine(entry.size(), static_cast<char>('a' + n));
            for (int i = 0; i < kEntries; ++i) sysop_log(mine.c_str());
            ::_exit(0);
        }
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string text = log();
    // 6 * 300 entries of 202 bytes make 363600. The exact size shows that no entry was lost, and
    // keeps the indexing below within the text.
    ASSERT_EQ(text.size(), static_cast<std::size_t>(kNodes * kEntries) * (entry.size() + 2));
    for (std::size_t at = 0; at < text.size(); at += entry.size() + 2) {
        ASSERT_EQ(text.substr(at, 2), "\r\n") << at;
        // Nodes may come in any order, so the entry's first letter decides what the other 199 must
        // be; a foreign letter means two entries were mixed.
        char c = text[at + 2];
        ASSERT_EQ(text.substr(at + 2, entry.size()), std::string(entry.size(), c)) << at;
    }
}
#endif

TEST_F(SysopLogTest, TheWayOutEndsAnOpenLineOnce) {
    // Entries written, then what the log holds after the way out.
    struct Case {
        // With no entries the ending must not create a file. After {kToday, ""} the line is
        // already closed, so no second line end may follow.
        std::vector<const char*> entries;
        std::string log;
    } cases[] = {
        {{}, "<none>"},
        {{kToday}, std::string("\r\n") + kToday + "\r\n"},
        {{kToday, ""}, std::string("\r\n") + kToday + "\r\n"},
        {{"!-! Timeout !-!", kToday}, std::string("\r\n!-! Timeout !-!\r\n") + kToday + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        ::unlink("SYSOP.LOG");
        // The log's own record of an open line is cleared along with the file, so each case starts
        // as if nothing had been logged.
        reset_sysop_log();
        for (const char* e : c.entries) sysop_log(e);
        end_sysop_log_line();
        // The second call finds the line closed and must add nothing.
        end_sysop_log_line();
        EXPECT_EQ(log(), c.log);
    }
}

#ifndef _WIN32
// On Windows the ending runs in a new process with a test directory of its
// own, out of this one's sight.
TEST_F(SysopLogTest, AnEarlyEndOfTheProgramEndsTheLine) {
    dir.write("SYSOP.LOG", "host line");
    // The statement runs in a child process, so the exit step is set there only. The parent sees
    // the result through the file, where the final "\r\n" can only come from that step.
    EXPECT_EXIT(
        {
            set_exit_step(end_sysop_log_line);
            sysop_log(kToday);
            end_program(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(log(), std::string("host line\r\n") + kToday + "\r\n");
}
#endif

}  // namespace
}  // namespace vane
