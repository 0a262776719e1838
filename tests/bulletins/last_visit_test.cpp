#include "bulletins/last_visit.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include "bulletins/bulletins_state.h"
#include "door/door_session.h"
#include "door/door_state.h"
#ifndef _WIN32
#include "tests/bulletins/support/file_limit.h"
#endif
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

std::string image(std::uint16_t user, std::uint32_t time) {
    LastVisitBytes b = encode_last_visit({user, time});
    return std::string(b.begin(), b.end());
}

class LastVisitTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_door_state();
        reset_bulletins_state();
        fake.clock.set(800000000);
    }
    // One run's start-up report for caller `user`: load, time passes, save.
    void run_report(std::uint16_t user, std::uint32_t last_on_time, int seconds = 120) {
        reset_bulletins_state();
        load_last_visit_for(user, last_on_time);
        fake.clock.advance_ms(seconds * 1000LL);
        save_last_visit();
    }
    test::FakePlatform fake;
    test::TempDir dir;
};

TEST_F(LastVisitTest, FileImageIsUserNumberThenTimeLittleEndian) {
    EXPECT_EQ(image(0x1234, 0xA1B2C3D4u), std::string("\x34\x12\xD4\xC3\xB2\xA1", 6));
    LastVisitBytes b{0xFF, 0xFF, 0x01, 0x00, 0x00, 0x80};
    LastVisitRecord r = decode_last_visit(b);
    EXPECT_EQ(r.last_caller, 0xFFFF);
    EXPECT_EQ(r.last_visit, 0x80000001u);
}

TEST_F(LastVisitTest, FirstRunCreatesTheFileWithTheCallersLastLogon) {
    load_last_visit_for(7, 790000000);
    EXPECT_EQ(dir.read("VANELAST.DAT"), image(7, 790000000));
    EXPECT_EQ(last_visit_record.last_caller, 7);
    EXPECT_EQ(last_visit_record.last_visit, 790000000u);
    EXPECT_EQ(fake.console.output, "");
    // The end of the report is stored, whatever the file held.
    fake.clock.set(800000123);
    EXPECT_EQ(save_last_visit(), 1);
    EXPECT_EQ(dir.read("VANELAST.DAT"), image(7, 800000123));
    EXPECT_EQ(last_visit_record.last_visit, 800000123u);
}

TEST_F(LastVisitTest, WhoCalledBeforeDecidesTheTimeUsed) {
    // Same caller twice: the second run uses the first run's end.
    run_report(5, 700000000);
    std::uint32_t first_end = static_cast<std::uint32_t>(fake.clock.now());
    reset_bulletins_state();
    load_last_visit_for(5, 700000000);
    EXPECT_EQ(last_visit_record.last_visit, first_end);

    // A, B, A: A's second run uses A's own last logon.
    run_report(5, 700000000);
    run_report(9, 710000000);
    EXPECT_EQ(dir.read("VANELAST.DAT"), image(9, static_cast<std::uint32_t>(fake.clock.now())));
    reset_bulletins_state();
    load_last_visit_for(5, 720000000);
    EXPECT_EQ(last_visit_record.last_caller, 5);
    EXPECT_EQ(last_visit_record.last_visit, 720000000u);
    // Nothing is written by the load itself.
    EXPECT_EQ(dir.read("VANELAST.DAT").substr(0, 2), std::string("\x09\x00", 2));
}

TEST_F(LastVisitTest, ShortFileFillsOnlyWhatItHolds) {
    // Three bytes: the user number and the low byte of the time.
    dir.write("VANELAST.DAT", std::string("\x05\x00\x44", 3));
    last_visit_record = {0, 0x11223300u};
    load_last_visit_for(5, 1);
    EXPECT_EQ(last_visit_record.last_caller, 5);
    EXPECT_EQ(last_visit_record.last_visit, 0x11223344u);
    // Only the first six bytes of a longer file count.
    dir.write("VANELAST.DAT", image(5, 1234) + "trailing");
    reset_bulletins_state();
    load_last_visit_for(5, 1);
    EXPECT_EQ(last_visit_record.last_visit, 1234u);
}

TEST_F(LastVisitTest, LowerCaseFileOfTheHostsStyleIsFound) {
    dir.write("vanelast.dat", image(3, 4444));
    load_last_visit_for(3, 1);
    EXPECT_EQ(last_visit_record.last_visit, 4444u);
    fake.clock.set(5555);
    EXPECT_EQ(save_last_visit(), 1);
    EXPECT_EQ(dir.read("vanelast.dat"), image(3, 5555));
    // No second file beside the host's.
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

TEST_F(LastVisitTest, SaveNeverCreatesTheFile) {
    last_visit_record = {4, 1000};
    door_session.session_ended = true;  // the message does not go through the door output
    EXPECT_EQ(save_last_visit(), 0);
    EXPECT_EQ(fake.console.output, "Couldn't write to VANELAST.DAT!\r\n");
    EXPECT_FALSE(dir.exists("VANELAST.DAT"));
    EXPECT_EQ(last_visit_record.last_visit, 1000u);
}

#ifndef _WIN32
// A full disk by the file-size limit (setrlimit): POSIX only.
TEST_F(LastVisitTest, FullDiskDuringSaveKeepsTheOldFileWhole) {
    dir.write("VANELAST.DAT", image(4, 1000));
    last_visit_record = {4, 1000};
    fake.clock.set(2000);
    {
        test::FileSizeLimit full(3);
        EXPECT_EQ(save_last_visit(), 0);
    }
    EXPECT_EQ(fake.console.output, "Couldn't write to VANELAST.DAT!\r\n");
    EXPECT_EQ(dir.read("VANELAST.DAT"), image(4, 1000));
    EXPECT_EQ(last_visit_record.last_visit, 1000u);
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
}
#endif

#ifndef _WIN32
// A current directory that is removed: Windows keeps a directory in use.
TEST_F(LastVisitTest, UncreatableFileIsReportedAndTheRunGoesOn) {
    // The current directory is gone, so nothing can be created in it.
    std::filesystem::create_directory("gone");
    ASSERT_EQ(::chdir("gone"), 0);
    std::filesystem::remove(std::filesystem::path(dir.path()) / "gone");
    load_last_visit_for(8, 654321);
    EXPECT_EQ(fake.console.output, "Couldn't create VANELAST.DAT!\r\n");
    EXPECT_EQ(last_visit_record.last_caller, 8);
    EXPECT_EQ(last_visit_record.last_visit, 654321u);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
}
#endif

TEST_F(LastVisitTest, ReadingAloneCreatesNothing) {
    LastVisitRecord r{7, 99};
    EXPECT_FALSE(read_last_visit_file(r));
    EXPECT_FALSE(dir.exists(kLastVisitFile));
    EXPECT_EQ(r.last_caller, 7);
    EXPECT_EQ(r.last_visit, 99u);
    dir.write(kLastVisitFile, image(3, 12345));
    ASSERT_TRUE(read_last_visit_file(r));
    EXPECT_EQ(r.last_caller, 3);
    EXPECT_EQ(r.last_visit, 12345u);
    // The record is the caller's own, or it gives way to the caller's last logon.
    last_visit_record = r;
    settle_last_visit(3, 500);
    EXPECT_EQ(last_visit_record.last_visit, 12345u);
    settle_last_visit(4, 500);
    EXPECT_EQ(last_visit_record.last_caller, 4);
    EXPECT_EQ(last_visit_record.last_visit, 500u);
}

}  // namespace
}  // namespace vane
