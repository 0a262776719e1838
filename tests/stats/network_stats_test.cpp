/*
 * Checks the network statistics screen: first the rule for when a node may be called, minute by
 * minute, then the printed tables. The fixture resets the door and BBS globals and fixes the
 * clock; a test installs its networks and writes CALLOUT.NET, CONTACT.NET and DEAD.NET under their
 * directories before it shows the screen. The screen joins pending mail from CONTACT.NET with the
 * nodes of CALLOUT.NET and marks those callable now. Lists small enough to keep stay in
 * network_list between visits.
 */
#include "stats/network_stats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bbsdata/bbs_files.h"
#include "bbsdata/bbsdata_state.h"
#include "door/door_session.h"
#include "door/door_state.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"
#include "tests/support/record_fields.h"

namespace vane {
namespace {

int hm(int hour, int minute) { return hour * 60 + minute; }

// Start and end are hours. 255 in both stands for an entry without a window.
CalloutEntry callout(std::uint16_t flags, std::uint8_t start, std::uint8_t end) {
    CalloutEntry e;
    e.callout_node = 1;
    e.callout_flags = flags;
    e.window_start = start;
    e.window_end = end;
    return e;
}

// Every minute of the day is tested against the intervals (inclusive) in
// which the node may be called.
TEST(CallWindow, MinutesOfTheDay) {
    const int kSunday = 0, kMonday = 1, kTuesday = 2, kFriday = 5, kSaturday = 6;
    struct Case {
        const char* name;
        CalloutEntry entry;
        int weekday;
        // Intervals follow the window less a margin: it opens 12 minutes after the start hour and
        // closes after minute 30 of the hour before the end, so 22 to 7 allows 22:12 to 6:30. A
        // start later than the end runs over midnight and is written as two intervals. Hours 0 and
        // 24 mean the same. Equal hours, or an hour out of range such as 128 or 200, leave the
        // whole day open.
        std::vector<std::pair<int, int>> allowed;
    } cases[] = {
        {"no window", callout(0, 255, 255), kTuesday, {{hm(0, 0), hm(23, 59)}}},
        {"22 to 7", callout(0, 22, 7), kTuesday, {{hm(0, 0), hm(6, 30)}, {hm(22, 12), hm(23, 59)}}},
        {"23 to 1", callout(0, 23, 1), kSaturday, {{hm(0, 0), hm(0, 30)}, {hm(23, 12), hm(23, 59)}}},
        {"0 to 6", callout(0, 0, 6), kTuesday, {{hm(0, 12), hm(5, 30)}}},
        {"24 to 6", callout(0, 24, 6), kTuesday, {{hm(0, 12), hm(5, 30)}}},
        {"8 to 20", callout(0, 8, 20), kTuesday, {{hm(8, 12), hm(19, 30)}}},
        {"20 to 0", callout(0, 20, 0), kTuesday, {{hm(20, 12), hm(23, 30)}}},
        {"20 to 24", callout(0, 20, 24), kTuesday, {{hm(20, 12), hm(23, 30)}}},
        {"0 to 24", callout(0, 0, 24), kTuesday, {{hm(0, 12), hm(23, 30)}}},
        {"5 to 5 is no window", callout(0, 5, 5), kTuesday, {{hm(0, 0), hm(23, 59)}}},
        {"start 200 is no window", callout(0, 200, 5), kTuesday, {{hm(0, 0), hm(23, 59)}}},
        {"end 128 is no window", callout(0, 5, 128), kTuesday, {{hm(0, 0), hm(23, 59)}}},
        {"flag 8", callout(8, 255, 255), kSaturday, {}},
        {"flag 16 in a window", callout(16, 0, 6), kSaturday, {}},
        {"flag 2 weekday", callout(2, 255, 255), kMonday, {{hm(0, 0), hm(6, 59)}, {hm(23, 0), hm(23, 59)}}},
        {"flag 2 Sunday", callout(2, 255, 255), kSunday, {{hm(0, 0), hm(15, 59)}, {hm(23, 0), hm(23, 59)}}},
        {"flag 2 Saturday", callout(2, 255, 255), kSaturday, {{hm(0, 0), hm(23, 59)}}},
        {"flag 4 weekday", callout(4, 255, 255), kFriday, {{hm(0, 0), hm(6, 59)}, {hm(18, 0), hm(23, 59)}}},
        {"flag 4 Sunday", callout(4, 255, 255), kSunday, {{hm(0, 0), hm(23, 59)}}},
        {"flag 2 and 22 to 7, Tuesday", callout(2, 22, 7), kTuesday,
         {{hm(0, 0), hm(6, 30)}, {hm(23, 0), hm(23, 59)}}},
        {"flag 2 and 22 to 7, Saturday", callout(2, 22, 7), kSaturday,
         {{hm(0, 0), hm(6, 30)}, {hm(22, 12), hm(23, 59)}}},
    };
    // Flags narrow the day further. 8 and 16 bar the whole day; 2 and 4 bar daytime hours that
    // depend on the weekday. A flag and a window must both agree: on Tuesday flag 2 opens at
    // 23:00, so the window's 22:12 to 22:59 is lost.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int t = 0; t < 24 * 60; ++t) {
            bool expected = false;
            for (const auto& [from, to] : c.allowed) expected = expected || (t >= from && t <= to);
            ASSERT_EQ(callable_at(c.entry, c.weekday, t / 60, t % 60), expected) << t / 60 << ":" << t % 60;
        }
    }
}

class NetworkScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_door_state();
        reset_bbsdata_state();
        door_session.ansi = 0;
        std::snprintf(door_session.sysop_log_path, sizeof door_session.sysop_log_path, "%s", "SYSOP.LOG");
        // The board's name and the date go into the screen's heading, and 38 becomes the NET38
        // beside each node.
        put_field_text(bbs_config.bytes, 772, 64, "Test BBS");
        put_field_text(bbs_status.bytes, 0, 9, "06/08/24");
        put_le16(bbs_status.bytes, 102, 38);
        // A Saturday, so flags 2 and 4 do not stand in the way at noon.
        fake.clock.set_local(2024, 6, 8, 12, 0, 0);
        // CONTACT.NET holds 32-bit times, so tests count back from this value. It stays at the
        // fixture's start time even when a test moves the clock on.
        now = static_cast<std::int32_t>(fake.clock.now());
    }
    void TearDown() override { reset_bbsdata_state(); }

    struct Net {
        const char* name;
        const char* dir;
        std::uint16_t node;
    };
    void set_networks(const std::vector<Net>& nets) {
        // New entries have no lists loaded, so the next screen reads the files from disk.
        network_list.entries = std::make_unique<NetworkEntry[]>(nets.size());
        network_list.count = static_cast<std::int16_t>(nets.size());
        for (std::size_t i = 0; i < nets.size(); ++i) {
            NetworkEntry& e = network_list.entries[i];
            std::snprintf(e.network_name, sizeof e.network_name, "%s", nets[i].name);
            std::snprintf(e.network_dir, sizeof e.network_dir, "%s", nets[i].dir);
            e.network_node = nets[i].node;
        }
        select_network(0);
    }

    // One record of CONTACT.NET, so joining several strings makes a whole file. The times stand in
    // the order of the screen's columns, but pending, printed ahead of them, comes last here.
    static std::string contact(std::uint16_t node, std::int32_t connect, std::int32_t transfer, std::int32_t attempt,
                               std::int32_t pending) {
        ContactRecord r;
        put_le16(r.bytes, 0, node);
        put_le32(r.bytes, 10, static_cast<std::uint32_t>(connect));
        put_le32(r.bytes, 14, static_cast<std::uint32_t>(transfer));
        put_le32(r.bytes, 18, static_cast<std::uint32_t>(attempt));
        put_le32(r.bytes, 30, static_cast<std::uint32_t>(pending));
        return std::string(reinterpret_cast<const char*>(r.bytes), ContactRecord::kSize);
    }

    static std::string lines(const std::vector<std::string>& v) {
        std::string out;
        for (const std::string& line : v) out += line + "\r\n";
        return out;
    }

    test::FakePlatform fake;
    test::TempDir dir;
    std::int32_t now = 0;
};

// The pair with 2 has a network name column and is used when several networks are installed; the
// pair with 1 is for a single network.
const char* const kHeading2a = "  Network   Net     Bytes              Time       Since       Last       ";
const char* const kHeading2b = "    Name    Node   Pending      Connect          Transfer         Attempt";
const char* const kHeading1a = " Net     Bytes              Time       Since       Last       ";
const char* const kHeading1b = " Node   Pending      Connect          Transfer         Attempt";

TEST_F(NetworkScreenTest, SeveralNetworks) {
    set_networks({{"WWIVnet", "NET1\\", 4242}, {"Idle", "NET2\\", 0}});
    // Node 1 twice: the last entry counts (callable; the first has flag 8).
    // Node 3 has flag 16; node 5 is missing from CALLOUT.NET; node 2 has no
    // mail; node 65534 is shown as the signed -2.
    dir.write("NET1/CALLOUT.NET", "@1 +\r\n@2\r\n@3 ~\r\n@1\r\n@65534 \"pw@5\"\r\n");
    // Node 5 has 99 bytes waiting, yet gets no row: the @5 in CALLOUT.NET stands inside node
    // 65534's quoted text and is no entry. For node 3 a connect time of 0 shows as NEVER, while a
    // transfer time equal to now and an attempt after it both show as corrupted. Pending is tested
    // against 0, not for being positive, so -5 is listed and node 2 is not.
    dir.write("NET1/CONTACT.NET", contact(1, now - 3600, now - 2 * 86400, now - 60, 1234) +
                                      contact(2, now - 10, now - 10, now - 10, 0) +
                                      contact(3, 0, now, now + 100, 10) + contact(5, now - 5, now - 5, now - 5, 99) +
                                      contact(0xFFFE, now - 1, now - 1, now - 1, -5));
    dir.write("NET1/DEAD.NET", std::string(2048, 'x'));
    // A network with node 0 is listed with its node but has no rows.
    dir.write("NET2/CALLOUT.NET", "@7\r\n");
    dir.write("NET2/CONTACT.NET", contact(7, now - 5, now - 5, now - 5, 500));
    dir.write("NET2/DEAD.NET", "dead");

    EXPECT_FALSE(show_network_statistics());
    EXPECT_EQ(fake.console.output,
              lines({"",
                     "  -[ Test BBS Network Statistics for 06/08/24 ]-",
                     "",
                     "WWIVnet Node        : @4242 (NET38)",
                     "Idle Node           : @0 (NET38)",
                     "",
                     "",
                     kHeading2a,
                     kHeading2b,
                     "* WWIVnet        1     1234   0 days  1:00:00  2 days  0:00:00  0 days  0:01:00",
                     "  WWIVnet        3       10        - NEVER -    Time corrupted   Time corrupted",
                     "* WWIVnet       -2       -5   0 days  0:00:01  0 days  0:00:01  0 days  0:00:01",
                     "  WWIVnet     DEAD     2048",
                     ""}));
    // The screen leaves the last network selected.
    EXPECT_EQ(current_network.index, 1);
    EXPECT_EQ(current_network.network_node, 0);
    // The log text carries its own colour codes. Literals are split after \x03 so the digit that
    // follows is not taken into the hex escape.
    EXPECT_EQ(dir.read("SYSOP.LOG"), "\r\n   \x03" "1VANE\x03" "2: \x03" "5viewed Network Statistics");
}

TEST_F(NetworkScreenTest, OneNetworkWithColours) {
    door_session.ansi = 1;
    set_networks({{"WWIVnet", "net/", 4242}});
    // The minus sets flag 2, which lets a Saturday through, so the window alone keeps node 1
    // unmarked.
    dir.write("net/callout.net", "@1 - (22)7\r\n@9\r\n");
    dir.write("net/contact.net", contact(1, now - 3600, 0, now - 60, 1234) + contact(9, now - 1, now - 1, now - 1, 7));
    dir.write("net/dead.net", std::string(512, 'x'));

    EXPECT_FALSE(show_network_table());
    // The default colour is sent before the CR and again before the LF of each heading and row;
    // the blank lines at both ends have it before the LF alone.
    const std::string end = "\x1b[0;37;40m\r\x1b[0;37;40m\n";
    const std::string cyan = "\x1b[0;36;40m";
    EXPECT_EQ(fake.console.output,
              "\r\x1b[0;37;40m\n" + cyan + kHeading1a + end + cyan + kHeading1b + end +
                  // 12:00 is outside the window 22 to 7: no mark.
                  "\x1b[0;1;34;40m \x1b[0;32;40m    1 \x1b[0;1;32;40m    1234  \x1b[0;1;33;40m 0 days  1:00:00 "
                  "\x1b[0;1;36;40m      - NEVER -  \x1b[0;1;35;40m 0 days  0:01:00" +
                  end +
                  "\x1b[0;1;34;40m*\x1b[0;32;40m    9 \x1b[0;1;32;40m       7  \x1b[0;1;33;40m 0 days  0:00:01 "
                  "\x1b[0;1;36;40m 0 days  0:00:01 \x1b[0;1;35;40m 0 days  0:00:01" +
                  end + "  \x1b[0;1;31;40mDEAD \x1b[0;1;32;40m     512" + end + "\r\x1b[0;37;40m\n");
}

TEST_F(NetworkScreenTest, NothingPendingShowsNone) {
    struct Case {
        const char* name;
        std::vector<Net> nets;
        bool files;
        std::string heading;
    } cases[] = {
        {"two networks without mail", {{"WWIVnet", "NET1/", 1}, {"TestNet", "NET2/", 2}}, true,
         lines({"", kHeading2a, kHeading2b})},
        {"two networks without files", {{"WWIVnet", "NONE1/", 1}, {"TestNet", "NONE2/", 2}}, false,
         lines({"", kHeading2a, kHeading2b})},
        {"one network without mail", {{"WWIVnet", "NET1/", 1}}, true, lines({"", kHeading1a, kHeading1b})},
    };
    // NET2 has 300 bytes pending for node 4, but its CALLOUT.NET is empty, so no row comes of it.
    // The NONE directories are never written: missing files end in the same --NONE-- as empty
    // mail.
    dir.write("NET1/CALLOUT.NET", "@1\r\n@2\r\n");
    dir.write("NET1/CONTACT.NET", contact(1, now - 5, now - 5, now - 5, 0) + contact(2, 0, 0, 0, 0));
    dir.write("NET2/CALLOUT.NET", "");
    dir.write("NET2/CONTACT.NET", contact(4, now - 5, now - 5, now - 5, 300));  // not in CALLOUT.NET
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_bbsdata_state();
        fake.console.output.clear();
        set_networks(c.nets);
        EXPECT_FALSE(show_network_table());
        EXPECT_EQ(fake.console.output, c.heading + "--NONE--\r\n");
    }
}

// A single network with node 0 gets its line in the heading and nothing below it: no column heads,
// no --NONE-- and no DEAD row, though DEAD.NET exists.
TEST_F(NetworkScreenTest, OnlyNetworkWithNodeZero) {
    set_networks({{"WWIVnet", "NET1/", 0}});
    dir.write("NET1/DEAD.NET", "dead");
    EXPECT_FALSE(show_network_statistics());
    EXPECT_EQ(fake.console.output, lines({"", "  -[ Test BBS Network Statistics for 06/08/24 ]-", "",
                                          "WWIVnet Node        : @0 (NET38)", ""}));
}

TEST_F(NetworkScreenTest, ListsLoadOnceDeadMailIsLookedAtAnew) {
    set_networks({{"WWIVnet", "NET1/", 1}, {"TestNet", "NET2/", 2}});
    dir.write("NET1/CALLOUT.NET", "@1\r\n");
    dir.write("NET1/CONTACT.NET", contact(1, now - 60, now - 60, now - 60, 100));
    // NET2's CALLOUT.NET is missing on the first visit.
    dir.write("NET2/CONTACT.NET", contact(8, now - 60, now - 60, now - 60, 200));
    dir.write("NET1/DEAD.NET", "12345");
    EXPECT_FALSE(show_network_table());
    std::string first = fake.console.take_output();
    EXPECT_NE(first.find("* WWIVnet        1      100   0 days  0:01:00"), std::string::npos) << first;
    EXPECT_EQ(first.find("TestNet"), std::string::npos) << first;
    EXPECT_NE(first.find("  WWIVnet     DEAD        5\r\n"), std::string::npos) << first;

    // Changed files: the loaded lists stay, the missing one is tried again,
    // DEAD.NET is measured again, and the times are counted to the new now.
    dir.write("NET1/CALLOUT.NET", "@1 +\r\n");
    dir.write("NET1/CONTACT.NET", contact(1, now - 60, now - 60, now - 60, 999));
    dir.write("NET2/CALLOUT.NET", "@8\r\n");
    dir.write("NET1/DEAD.NET", "1234567");
    // An empty DEAD.NET still gives a row, with 0; a missing one gave none on the first visit.
    dir.write("NET2/DEAD.NET", "");
    // The stored times were 60 seconds old, so the rows must now read 0:02:00.
    fake.clock.advance_ms(60 * 1000);
    EXPECT_FALSE(show_network_table());
    std::string second = fake.console.take_output();
    EXPECT_NE(second.find("* WWIVnet        1      100   0 days  0:02:00"), std::string::npos) << second;
    EXPECT_NE(second.find("* TestNet        8      200   0 days  0:02:00"), std::string::npos) << second;
    EXPECT_NE(second.find("  WWIVnet     DEAD        7\r\n"), std::string::npos) << second;
    EXPECT_NE(second.find("  TestNet     DEAD        0\r\n"), std::string::npos) << second;
}

// A CONTACT.NET too large to keep is read again on every visit and lists
// the same rows a kept one does.
TEST_F(NetworkScreenTest, ALargeContactFileListsItsRows) {
    set_networks({{"WWIVnet", "NET1/", 4242}});
    std::string callout;
    std::string contacts;
    // Ten records over the limit force the streamed path. Odd nodes are callable and even ones
    // carry the + that bars them, hence a star on 3 and 16391 but not on 8000.
    for (std::size_t i = 1; i <= kMaxKeptContacts + 10; ++i) {
        callout += "@" + std::to_string(i) + (i % 2 ? "\r\n" : " +\r\n");
        // Pending mail sits near the start, in the middle and past the kept limit; 16391 is 16384
        // + 7, so a read cut off at the limit would lose the last row.
        const bool pending = i == 3 || i == 8000 || i == kMaxKeptContacts + 7;
        contacts += contact(static_cast<std::uint16_t>(i), now - 60, now - 60, now - 60, pending ? 100 : 0);
    }
    dir.write("NET1/CALLOUT.NET", callout);
    dir.write("NET1/CONTACT.NET", contacts);
    const std::string rows = lines({"", kHeading1a, kHeading1b,
                                    "*    3      100   0 days  0:01:00  0 days  0:01:00  0 days  0:01:00",
                                    "  8000      100   0 days  0:01:00  0 days  0:01:00  0 days  0:01:00",
                                    "*16391      100   0 days  0:01:00  0 days  0:01:00  0 days  0:01:00", ""});
    EXPECT_FALSE(show_network_table());
    EXPECT_EQ(fake.console.take_output(), rows);
    EXPECT_TRUE(network_list.entries[0].contact_streamed);
    EXPECT_FALSE(show_network_table());
    EXPECT_EQ(fake.console.take_output(), rows);
}

TEST_F(NetworkScreenTest, CallableNowFollowsTheClock) {
    set_networks({{"WWIVnet", "NET1/", 1}});
    dir.write("NET1/CALLOUT.NET", "@1234 (22)7\r\n@1235 - (22)7\r\n");
    NodeSet both;
    both.add(1234);
    both.add(1235);
    EXPECT_FALSE(load_callout_list(both));
    // ASSERT, since callable_now takes a position in this list: 0 is node 1234 and 1 is node 1235,
    // which has flag 2.
    ASSERT_EQ(network_list.entries[0].callout.size(), 2u);
    struct Case {
        int day;  // of June 2024: the 4th is a Tuesday
        int hour;
        int minute;
        bool plain;
        bool flag2;
    } cases[] = {
        {4, 22, 15, true, false}, {4, 23, 5, true, true},  {4, 22, 5, false, false},
        {4, 6, 45, false, false}, {4, 6, 30, true, true},  {8, 22, 15, true, true},
    };
    // The list is loaded once and just the clock moves. At 22:15 on Tuesday the plain entry is
    // past 22:12 while flag 2 waits until 23:00; on Saturday the 8th that flag does not hold it
    // back. The 30 seconds show that minute 6:30 counts beyond its first second.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.day << " " << c.hour << ":" << c.minute);
        fake.clock.set_local(2024, 6, c.day, c.hour, c.minute, 30);
        EXPECT_EQ(callable_now(0), c.plain);
        EXPECT_EQ(callable_now(1), c.flag2);
    }
    // A position past the end of the list is answered with false.
    EXPECT_FALSE(callable_now(2));
}

}  // namespace
}  // namespace vane
