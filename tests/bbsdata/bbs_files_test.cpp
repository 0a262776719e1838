/*
 * Checks how the host's binary files become the global bbs_config, bbs_status, network_list and
 * current_network. The tests build byte images, write them to a temporary directory, call
 * load_bbs_files and compare the globals and the console output; the first two skip the files and
 * check the accessors on images in memory. Because the results are global, the fixture resets them
 * before each test, and a test that loads repeatedly resets them itself where an earlier result
 * could hide a failure. The last test runs the load in a process of its own with little memory
 * left.
 */
#include "bbsdata/bbs_files.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <cstring>
#include <string>

#include "bbsdata/bbsdata_state.h"
#include "door/door_session.h"
#include "door/door_state.h"
#include "door/text.h"
#include "tests/bbsdata/support/host_files.h"
#include "tests/bbsdata/support/program_exit.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"
#include "tests/support/record_fields.h"

namespace vane {
namespace {

// Builds one record as NETWORKS.DAT holds it: the name in bytes 1 to 16, the directory in 17 to
// 85, the node in 86 and 87. Byte 0 and the 12 bytes from 88 on get values other than zero, so a
// field read from the wrong place shows up in the comparison.
std::string network_record(const char* name, const char* dir, std::uint16_t node) {
    std::uint8_t r[NetworkEntry::kSize] = {};
    r[0] = 0x5A;
    put_field_text(r, 1, 16, name);
    put_field_text(r, 17, 69, dir);
    put_le16(r, 86, node);
    std::memset(r + 88, 0x77, 12);
    return test::as_bytes(r, sizeof r);
}

// Gives each test fresh globals and a pair of images that describe a host with networks. A test
// changes config or status first and then calls write_files, which writes the images as they stand
// at that moment.
class BbsFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_door_state();
        reset_bbsdata_state();
        copy_text(door_session.data_directory, "data/", 80);
        put_field_text(config.bytes, 204, 81, "netdata/");
        // The host's own node number. It is what the default network must report when NETWORKS.DAT
        // yields no entry.
        put_le16(config.bytes, 954, 4321);
        // The network version. Any test that wants networks needs it to be other than 0, since
        // with 0 the list stays empty even if the file exists.
        put_le16(status.bytes, 102, 38);
    }
    void write_files() {
        dir.write("CONFIG.DAT", test::config_image(config));
        dir.write("data/STATUS.DAT", test::status_image(status));
    }
    BbsConfig config;
    BbsStatus status;
    test::FakePlatform fake;
    test::TempDir dir;
};

// Each row ties an accessor to the image, offset and width it must read. A new row needs a byte
// before and after its field inside the image, because the loop writes a marker on both sides.
TEST(BbsImages, NumbersAtTheirOffsets) {
    BbsConfig c;
    BbsStatus s;
    struct Case {
        const char* field;
        std::uint8_t* bytes;
        std::size_t offset;
        int width;
        // Takes both images, so that one pointer type serves the accessors of either; the lambdas
        // capture nothing and therefore convert to it.
        std::uint32_t (*get)(const BbsConfig&, const BbsStatus&);
    } cases[] = {
        {"wwivnet_node", c.bytes, 954, 2, [](const BbsConfig& c, const BbsStatus&) -> std::uint32_t { return c.wwivnet_node(); }},
        {"max_users", c.bytes, 976, 2, [](const BbsConfig& c, const BbsStatus&) -> std::uint32_t { return c.max_users(); }},
        {"chat_start", c.bytes, 982, 2, [](const BbsConfig& c, const BbsStatus&) -> std::uint32_t { return c.chat_start(); }},
        {"chat_end", c.bytes, 984, 2, [](const BbsConfig& c, const BbsStatus&) -> std::uint32_t { return c.chat_end(); }},
        {"event_time", c.bytes, 986, 2, [](const BbsConfig& c, const BbsStatus&) -> std::uint32_t { return c.event_time(); }},
        {"net_only_start", c.bytes, 4702, 2, [](const BbsConfig& c, const BbsStatus&) -> std::uint32_t { return c.net_only_start(); }},
        {"net_only_end", c.bytes, 4704, 2, [](const BbsConfig& c, const BbsStatus&) -> std::uint32_t { return c.net_only_end(); }},
        {"registration_number", c.bytes, 5370, 4, [](const BbsConfig& c, const BbsStatus&) -> std::uint32_t { return c.registration_number(); }},
        {"total_users", s.bytes, 71, 2, [](const BbsConfig&, const BbsStatus& s) -> std::uint32_t { return s.total_users(); }},
        {"calls_today", s.bytes, 75, 2, [](const BbsConfig&, const BbsStatus& s) -> std::uint32_t { return s.calls_today(); }},
        {"posts_today", s.bytes, 77, 2, [](const BbsConfig&, const BbsStatus& s) -> std::uint32_t { return s.posts_today(); }},
        {"email_today", s.bytes, 79, 2, [](const BbsConfig&, const BbsStatus& s) -> std::uint32_t { return s.email_today(); }},
        {"feedback_today", s.bytes, 81, 2, [](const BbsConfig&, const BbsStatus& s) -> std::uint32_t { return s.feedback_today(); }},
        {"uploads_today", s.bytes, 83, 2, [](const BbsConfig&, const BbsStatus& s) -> std::uint32_t { return s.uploads_today(); }},
        {"active_minutes_today", s.bytes, 85, 2, [](const BbsConfig&, const BbsStatus& s) -> std::uint32_t { return s.active_minutes_today(); }},
        {"calls_to_date", s.bytes, 94, 4, [](const BbsConfig&, const BbsStatus& s) -> std::uint32_t { return s.calls_to_date(); }},
        {"host_version", s.bytes, 100, 2, [](const BbsConfig&, const BbsStatus& s) -> std::uint32_t { return s.host_version(); }},
        {"net_version", s.bytes, 102, 2, [](const BbsConfig&, const BbsStatus& s) -> std::uint32_t { return s.net_version(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.field);
        // Assigning in place clears the bytes of the previous case and keeps the pointers in the
        // table valid, as they point into these two objects.
        c = {};
        s = {};
        // Distinct bytes on both sides catch a field read one byte off.
        k.bytes[k.offset - 1] = 0xEE;
        k.bytes[k.offset + k.width] = 0xDD;
        if (k.width == 2) {
            // The two bytes differ, which shows a swapped order, and the top bit is set: a signed
            // read would widen to 0xFFFFA1B2 and fail.
            put_le16(k.bytes, k.offset, 0xA1B2);
            EXPECT_EQ(k.get(c, s), 0xA1B2u);
        } else {
            put_le32(k.bytes, k.offset, 0xA1B2C3D4u);
            EXPECT_EQ(k.get(c, s), 0xA1B2C3D4u);
        }
    }
}

// With no NUL anywhere in the images, only the accessor's own limit can end a text. For data_dir
// that is 568 characters: counted from offset 204, where the fixture puts the directory, they end
// at 772, where the system name starts.
TEST(BbsImages, TextsStopAtTheirRoom) {
    BbsConfig c;
    BbsStatus s;
    std::memset(c.bytes, 'x', sizeof c.bytes);
    std::memset(s.bytes, 'y', sizeof s.bytes);
    EXPECT_EQ(std::string(c.data_dir().text), std::string(568, 'x'));
    EXPECT_EQ(std::string(c.system_name().text), std::string(64, 'x'));
    EXPECT_EQ(std::string(c.config_sysop_name().text), std::string(118, 'x'));
    EXPECT_EQ(std::string(s.status_date().text), std::string(9, 'y'));
    EXPECT_EQ(std::string(s.last_active_date().text), std::string(44, 'y'));
    EXPECT_EQ(std::string(s.gfiles_date().text), std::string(18, 'y'));

    // Now the other way to end: a text shorter than its room stops at its NUL, although letters
    // still fill the image further on.
    put_field_text(c.bytes, 772, 64, "Night Owl BBS");
    put_field_text(s.bytes, 0, 9, "12/22/26");
    EXPECT_STREQ(c.system_name().text, "Night Owl BBS");
    EXPECT_STREQ(s.status_date().text, "12/22/26");
}

// A short file is no error: the load goes on and prints nothing.
TEST_F(BbsFilesTest, ShortFilesReadAsZerosBeyondTheirEnd) {
    put_field_text(config.bytes, 772, 64, "Short Board");
    put_le32(config.bytes, 5370, 777);
    put_le16(status.bytes, 71, 12);
    put_le16(status.bytes, 100, 420);
    put_le16(status.bytes, 102, 0);
    // The cut at 1000 keeps the system name at 772 and loses the registration number at 5370, so
    // the 777 set above must read as 0. The cut at 80 likewise keeps total_users at 71 and loses
    // host_version at 100.
    dir.write("CONFIG.DAT", test::config_image(config).substr(0, 1000));
    dir.write("data/STATUS.DAT", test::status_image(status).substr(0, 80));
    EXPECT_FALSE(load_bbs_files());
    EXPECT_STREQ(bbs_config.system_name().text, "Short Board");
    EXPECT_EQ(bbs_config.registration_number(), 0u);
    EXPECT_EQ(bbs_status.total_users(), 12);
    EXPECT_EQ(bbs_status.host_version(), 0);
    EXPECT_EQ(network_list.count, 0);
    EXPECT_EQ(fake.console.output, "");
}

// The files are checked in order, CONFIG.DAT first. The first call finds neither and names only
// that one; once it exists, the second call gets as far as STATUS.DAT and names it with the data
// directory in front.
TEST_F(BbsFilesTest, MissingConfigOrStatusEndsTheProgram) {
    EXPECT_EQ(load_bbs_files().code, 0);
    EXPECT_EQ(fake.console.take_output(), "CONFIG.DAT not found!  Program Aborted!\r\n");
    dir.write("CONFIG.DAT", test::config_image(config));
    EXPECT_EQ(load_bbs_files().code, 0);
    EXPECT_EQ(fake.console.take_output(), "data/STATUS.DAT not found!  Program Aborted!\r\n");
    EXPECT_EQ(network_list.count, 0);
}

// The record on disk is complete, so only the network version of 0 can keep the list empty. An
// index of -1 marks that no network is selected.
TEST_F(BbsFilesTest, NoNetworksWhenTheHostRunsNone) {
    put_le16(status.bytes, 102, 0);
    write_files();
    dir.write("netdata/NETWORKS.DAT", network_record("TestNet", "testnet/", 7));
    EXPECT_FALSE(load_bbs_files());
    EXPECT_EQ(network_list.count, 0);
    EXPECT_EQ(current_network.network_node, 0);
    EXPECT_EQ(current_network.index, -1);
    EXPECT_STREQ(current_network.network_name, "");
}

TEST_F(BbsFilesTest, NetworkListFromTheFile) {
    // Two records of 100 bytes and a tail of 50: the incomplete third record is ignored. The
    // second has node 0, which does not make it invalid.
    std::string file = network_record("Fido Net", "fido/", 5) + network_record("TestNet", "testnet/", 0) +
                       std::string(50, 'z');
    write_files();
    dir.write("netdata/NETWORKS.DAT", file);
    EXPECT_FALSE(load_bbs_files());
    ASSERT_EQ(network_list.count, 2);
    // The name is cut at its first space.
    EXPECT_STREQ(network_list.entries[0].network_name, "Fido");
    EXPECT_STREQ(network_list.entries[0].network_dir, "fido/");
    EXPECT_EQ(network_list.entries[0].network_node, 5);
    EXPECT_STREQ(network_list.entries[1].network_name, "TestNet");
    EXPECT_FALSE(network_list.entries[1].callout_loaded);
    EXPECT_FALSE(network_list.entries[1].contact_loaded);
    // Loading also selects the first entry, without a call of select_network.
    EXPECT_EQ(current_network.index, 0);
    EXPECT_STREQ(current_network.network_name, "Fido");
    EXPECT_STREQ(current_network.network_dir, "fido/");
    EXPECT_EQ(current_network.network_node, 5);
}

// A record filled with letters has no NUL to end its texts, so each must stop at its field: 16
// characters for the name, 69 for the directory. The copies need room for one more byte each, the
// NUL.
TEST_F(BbsFilesTest, NamesAndDirectoriesWithoutNulStayInTheirRoom) {
    std::uint8_t r[NetworkEntry::kSize];
    std::memset(r, 'N', sizeof r);
    // Written after the fill, which would otherwise leave 0x4E4E as the node.
    put_le16(r, 86, 9);
    write_files();
    dir.write("netdata/NETWORKS.DAT", test::as_bytes(r, sizeof r));
    EXPECT_FALSE(load_bbs_files());
    ASSERT_EQ(network_list.count, 1);
    EXPECT_EQ(std::string(network_list.entries[0].network_name), std::string(16, 'N'));
    EXPECT_EQ(std::string(network_list.entries[0].network_dir), std::string(69, 'N'));
    EXPECT_EQ(network_list.entries[0].network_node, 9);
}

TEST_F(BbsFilesTest, DefaultNetworkWhenTheFileHoldsNoEntry) {
    // Three ways to hold no whole record: no file, an empty one and one of 5 bytes. The cast gives
    // all elements the type const char*; a bare nullptr would have a type of its own and the loop
    // would not compile.
    for (const char* content : {static_cast<const char*>(nullptr), "", "short"}) {
        SCOPED_TRACE(content == nullptr ? "absent" : content);
        // Without this reset, the default network of the round before could satisfy the checks.
        reset_bbsdata_state();
        write_files();
        // Removes what the previous round wrote. In the first round there is nothing to remove,
        // and the result is not looked at.
        std::remove("netdata/NETWORKS.DAT");
        if (content != nullptr) dir.write("netdata/NETWORKS.DAT", content);
        EXPECT_FALSE(load_bbs_files());
        ASSERT_EQ(network_list.count, 1);
        EXPECT_STREQ(network_list.entries[0].network_name, "WWIVnet");
        EXPECT_STREQ(network_list.entries[0].network_dir, "netdata/");
        EXPECT_EQ(network_list.entries[0].network_node, 4321);
        EXPECT_STREQ(current_network.network_name, "WWIVnet");
        EXPECT_EQ(current_network.network_node, 4321);
    }
}

TEST_F(BbsFilesTest, TheHostsLinuxLayout) {
    // Lower-case names and directories without their final separator.
    copy_text(door_session.data_directory, "data", 80);
    put_field_text(config.bytes, 204, 81, "data");
    dir.write("config.dat", test::config_image(config));
    dir.write("data/status.dat", test::status_image(status));
    dir.write("data/networks.dat", network_record("TestNet", "testnet", 1));
    EXPECT_FALSE(load_bbs_files());
    ASSERT_EQ(network_list.count, 1);
    EXPECT_STREQ(current_network.network_name, "TestNet");
    // The directory stays as the record has it, with no separator added, so code that builds a
    // path from it has to allow for that.
    EXPECT_STREQ(current_network.network_dir, "testnet");
}

TEST_F(BbsFilesTest, EveryEntryOfALongListIsUsed) {
    std::string file;
    // 300 entries are more than an 8-bit count or index could hold. Nodes are numbered from 1 and
    // indexes from 0, so index 299 must give node 300.
    for (int i = 0; i < 300; ++i)
        file += network_record(("Net" + std::to_string(i)).c_str(), ("dir" + std::to_string(i) + "/").c_str(),
                               static_cast<std::uint16_t>(i + 1));
    write_files();
    dir.write("netdata/NETWORKS.DAT", file);
    EXPECT_FALSE(load_bbs_files());
    ASSERT_EQ(network_list.count, 300);
    select_network(299);
    EXPECT_STREQ(current_network.network_name, "Net299");
    EXPECT_STREQ(current_network.network_dir, "dir299/");
    EXPECT_EQ(current_network.network_node, 300);
    EXPECT_EQ(current_network.index, 299);

    // Beyond the range of the signed 16-bit count the rest is left out.
    file.clear();
    // Here the node equals the index, so the check of the last entry proves that the first
    // kMaxNetworks records are kept and the 5 at the end are dropped.
    for (int i = 0; i < kMaxNetworks + 5; ++i) file += network_record("N", "n/", static_cast<std::uint16_t>(i));
    reset_bbsdata_state();
    dir.write("netdata/NETWORKS.DAT", file);
    EXPECT_FALSE(load_bbs_files());
    ASSERT_EQ(network_list.count, kMaxNetworks);
    EXPECT_EQ(network_list.entries[kMaxNetworks - 1].network_node, kMaxNetworks - 1);
}

TEST_F(BbsFilesTest, SelectingOutsideTheListChangesNothing) {
    write_files();
    dir.write("netdata/NETWORKS.DAT", network_record("A", "a/", 1) + network_record("B", "b/", 2));
    EXPECT_FALSE(load_bbs_files());
    // Selects the second entry first: an index that wrongly fell back to 0 would then be noticed.
    // The values tried are just below the list, just past its end (2 for two entries) and both
    // ends of the 16-bit range.
    select_network(1);
    for (std::int16_t index : {-1, 2, 32767, -32768}) {
        SCOPED_TRACE(index);
        select_network(index);
        EXPECT_EQ(current_network.index, 1);
        EXPECT_STREQ(current_network.network_name, "B");
        EXPECT_EQ(current_network.network_node, 2);
    }
    select_network(0);
    EXPECT_STREQ(current_network.network_name, "A");
}

#if defined(_WIN32)
// When defined, this macro holds the reason for skipping the memory test, and limit_address_space
// is left out. The __has_feature test below has an #if of its own because a compiler without that
// feature could not parse the call.
#define VANE_NO_ADDRESS_LIMIT "Windows has no limit of the address space to set"
#elif defined(__SANITIZE_ADDRESS__)
#define VANE_NO_ADDRESS_LIMIT "the address sanitizer reserves the address space"
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANE_NO_ADDRESS_LIMIT "the address sanitizer reserves the address space"
#endif
#endif

#ifndef VANE_NO_ADDRESS_LIMIT
// Keeps the process's address space near its present size, so that large
// allocations fail.
void limit_address_space(rlim_t extra) {
    // The first number in statm is the size of the process in pages. If it cannot be read, pages
    // stays 0 and the limit is just the extra amount.
    long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    rlimit limit{};
    // Counts 4096 bytes a page: 2000 pages and an extra 1048576 give 9240576. The hard limit drops
    // too, and an unprivileged process cannot raise it again, so this belongs only in a process
    // that is about to end.
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * 4096 + extra;
    setrlimit(RLIMIT_AS, &limit);
}
#endif

TEST_F(BbsFilesTest, ShortMemoryIsReported) {
#ifdef VANE_NO_ADDRESS_LIMIT
    GTEST_SKIP() << VANE_NO_ADDRESS_LIMIT;
#else
    // A fresh process, whose heap holds no freed block from earlier tests.
    std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style the child starts the test program anew and runs this test from its beginning,
    // so it also builds the file below for itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A list that does not fit: the message, then no network at all.
    std::string file;
    // The 10 records too many do not count towards the request: 32767 entries of 100 bytes are the
    // 3276700 bytes in the message.
    for (int i = 0; i < kMaxNetworks + 10; ++i) file += network_record("N", "n/", 1);
    write_files();
    dir.write("netdata/NETWORKS.DAT", file);
    // The limit is set inside the statement, so it binds only the child. The 1 MiB it leaves is
    // less than the list needs, and the allocation fails. Exit code 4 reports an empty list and no
    // current network, 5 anything else.
    EXPECT_PROGRAM_ENDS(fake,
                        {
                            limit_address_space(1 << 20);
                            (void)load_bbs_files();
                            std::exit(network_list.count == 0 && current_network.network_node == 0 ? 4 : 5);
                        },
                        4, "^Insufficient memory \\(3276700 bytes\\) for networks.dat.\r\n$");
    // The flag is global to the test program, so the earlier style is put back for the tests that
    // follow.
    GTEST_FLAG_SET(death_test_style, style);
#endif
}

}  // namespace
}  // namespace vane
