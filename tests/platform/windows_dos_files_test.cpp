/*
 * Runs the DOS-style file functions against real files on Windows: name lookup, path joining,
 * binary reading, DOS time stamps, appending and atomic replacement. Tests that touch files make a
 * TempDir and then pass bare names, so they rely on that directory being the current one. The
 * replacement tests need a second party: a thread that holds the file open, or suspended processes
 * whose ids appear in temporary file names.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_files.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

TEST(WindowsDosFiles, NamesAreTheSystemsOwn) {
    test::TempDir dir;
    dir.write("config.dat", "c");
    EXPECT_EQ(dos_resolve("DATA\\USER.LST"), "DATA\\USER.LST");
    char c = 0;
    EXPECT_EQ(read_file_prefix("CONFIG.DAT", &c, 1), 1);
    EXPECT_EQ(c, 'c');
    EXPECT_TRUE(file_is_writable("Config.Dat"));
    EXPECT_FALSE(file_is_writable("MISSING.DAT"));
}

TEST(WindowsDosFiles, JoinPutsExactlyOneSeparatorOfTheDirectorysKind) {
    EXPECT_EQ(dos_join("C:\\WWIV\\DATA", "STATUS.DAT"), "C:\\WWIV\\DATA\\STATUS.DAT");
    EXPECT_EQ(dos_join("C:\\WWIV\\DATA\\", "STATUS.DAT"), "C:\\WWIV\\DATA\\STATUS.DAT");
    // With no separator in the directory to copy, a backslash is used; C:/wwiv/data below keeps
    // its slash.
    EXPECT_EQ(dos_join("data", "STATUS.DAT"), "data\\STATUS.DAT");
    EXPECT_EQ(dos_join("data/", "STATUS.DAT"), "data/STATUS.DAT");
    EXPECT_EQ(dos_join("C:/wwiv/data", "STATUS.DAT"), "C:/wwiv/data/STATUS.DAT");
    // A bare drive gets no separator, since C:STATUS.DAT is in the drive's current directory and a
    // backslash would move it to the root.
    EXPECT_EQ(dos_join("C:", "STATUS.DAT"), "C:STATUS.DAT");
    EXPECT_EQ(dos_join("", "STATUS.DAT"), "STATUS.DAT");
}

// Text mode is read_line's: files open binary, CR LF arrives whole.
TEST(WindowsDosFiles, FilesOpenInBinary) {
    test::TempDir dir;
    dir.write("news.txt", "a\r\nb\x1a\r\n");
    char buf[16] = {};
    // The seven bytes are a, CR, LF, b, 0x1A, CR and LF; text mode would drop the CRs and stop at
    // 0x1A.
    EXPECT_EQ(read_file_prefix("NEWS.TXT", buf, sizeof buf), 7);
    EXPECT_EQ(file_size("NEWS.TXT"), 7);
    EXPECT_EQ(regular_file_length("NEWS.TXT"), 7);
    EXPECT_EQ(regular_file_length("ABSENT.TXT"), -1);
    EXPECT_EQ(std::string(buf), "a\r\nb\x1a\r\n");
    ReadFile f("news.txt");
    char line[16];
    ASSERT_TRUE(f.read_line(line, 15));
    EXPECT_EQ(std::string(line), "a\n");
}

TEST(WindowsDosFiles, FileTimeInTwoSecondSteps) {
    test::TempDir dir;
    test::FakePlatform fake;
    dir.write("news.txt", "x");
    // 1994-01-05 13:45:31 UTC; the fake clock's local time is UTC.
    HANDLE h = ::CreateFileA("news.txt", FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // FILETIME counts steps of 100 ns from 1601, so the Unix seconds are multiplied by 10,000,000
    // and moved by the distance between the two epochs.
    long long steps = 757777531LL * 10000000 + 116444736000000000LL;
    FILETIME ft{static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
    ASSERT_TRUE(::SetFileTime(h, nullptr, nullptr, &ft));
    ::CloseHandle(h);
    ReadFile f("NEWS.TXT");
    ASSERT_TRUE(f.is_open());
    std::uint16_t date = 0, time = 0;
    ASSERT_TRUE(f.modification_time(&date, &time));
    EXPECT_EQ(date, ((1994 - 1980) << 9) | (1 << 5) | 5);
    // Seconds are stored halved, so 31 becomes 15 and would read back as 30.
    EXPECT_EQ(time, (13 << 11) | (45 << 5) | 15);
}

TEST(WindowsDosFiles, AppendAddsToTheEnd) {
    test::TempDir dir;
    ASSERT_TRUE(append_to_file("LOG.LOG", "\r\none", 5));
    ASSERT_TRUE(append_to_file("log.log", "\r\ntwo", 5));
    EXPECT_EQ(dir.read("LOG.LOG"), "\r\none\r\ntwo");
}

// Another node may be reading the file at the moment it is replaced: the
// replace waits for the reader (here one that closes it after 100 ms).
TEST(WindowsDosFiles, AtomicWriteReplacesAFileThatIsOpenOnceItIsClosed) {
    test::TempDir dir;
    dir.write("vanebull.dat", "old contents");
    // Held by pointer so that the thread can close the file by destroying the reader.
    auto reader = std::make_unique<ReadFile>("VANEBULL.DAT");
    ASSERT_TRUE(reader->is_open());
    std::thread closer([&reader] {
        ::Sleep(100);
        reader.reset();
    });
    bool written = write_file_atomically("VANEBULL.DAT", "new", 3);
    // Joined before the result is asserted: a failed ASSERT returns at once, and destroying a
    // thread that is still joinable ends the whole program.
    closer.join();
    ASSERT_TRUE(written);
    EXPECT_EQ(dir.read("vanebull.dat"), "new");
    ASSERT_TRUE(write_file_atomically("NEWFILE.DAT", "made", 4));
    EXPECT_EQ(dir.read("NEWFILE.DAT"), "made");
    EXPECT_FALSE(write_file_atomically("NO-SUCH-DIR\\X.DAT", "x", 1));
    EXPECT_FALSE(dir.exists("NO-SUCH-DIR"));
}

// A process of this test program, held before it runs.
struct HeldProcess {
    PROCESS_INFORMATION info{};
    HeldProcess() {
        char self[MAX_PATH];
        ::GetModuleFileNameA(nullptr, self, MAX_PATH);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        std::string line = std::string("\"") + self + "\" --gtest_list_tests";
        std::vector<char> command(line.begin(), line.end());
        command.push_back('\0');
        // Suspended, the process never gets to run and exit by itself, so its id stays that of a
        // living process until end(). A failed start leaves the id 0, which the test asserts
        // against.
        if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                              &si, &info))
            info = {};
    }
    // Termination is asynchronous, so the wait makes sure the process has ended before the caller
    // goes on. The open handle keeps its id from being reused.
    void end() {
        ::TerminateProcess(info.hProcess, 0);
        ::WaitForSingleObject(info.hProcess, INFINITE);
    }
    ~HeldProcess() {
        end();
        ::CloseHandle(info.hThread);
        ::CloseHandle(info.hProcess);
    }
};

TEST(WindowsDosFiles, AtomicWriteRemovesWhatKilledWritersLeft) {
    test::TempDir dir;
    HeldProcess gone;
    HeldProcess alive;
    ASSERT_NE(gone.info.dwProcessId, 0u);
    ASSERT_NE(alive.info.dwProcessId, 0u);
    gone.end();  // still known by its handle, but ended
    std::string dead_tmp = "VANELAST.DAT.tmp." + std::to_string(gone.info.dwProcessId);
    std::string live_tmp = "VANELAST.DAT.tmp." + std::to_string(alive.info.dwProcessId);
    dir.write(dead_tmp, "half");
    dir.write(live_tmp, "saving now");
    // The same ended process, but another target file: a write of VANELAST.DAT must leave it
    // alone.
    dir.write("VANEBULL.DAT.tmp." + std::to_string(gone.info.dwProcessId), "other file's");
    ASSERT_TRUE(write_file_atomically("VANELAST.DAT", "new", 3));
    EXPECT_FALSE(dir.exists(dead_tmp));
    EXPECT_TRUE(dir.exists(live_tmp));
    EXPECT_TRUE(dir.exists("VANEBULL.DAT.tmp." + std::to_string(gone.info.dwProcessId)));
    EXPECT_EQ(dir.read("VANELAST.DAT"), "new");
}

}  // namespace
}  // namespace vane
