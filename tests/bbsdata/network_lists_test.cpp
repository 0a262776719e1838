#include "bbsdata/network_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bbsdata/bbs_files.h"
#include "bbsdata/bbsdata_state.h"
#include "door/door_state.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

std::vector<CalloutEntry> parse(const std::string& text) {
    // An exact-size heap copy, so the sanitizer build sees any read past the end.
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[text.size() + 1]);
    std::memcpy(copy.get(), text.data(), text.size());
    std::size_t count = parse_callout_text(copy.get(), text.size(), nullptr, 0);
    std::vector<CalloutEntry> entries(count);
    EXPECT_EQ(parse_callout_text(copy.get(), text.size(), entries.data(), entries.size()), count);
    return entries;
}

struct Expected {
    std::uint16_t node;
    std::uint16_t flags;
    std::uint8_t start;
    std::uint8_t end;
};

TEST(CalloutText, TokensAndNumbers) {
    const std::string quote19 = "\"abcdefghijklmnopqrs";  // a quote and 19 more characters, none a quote
    struct Case {
        std::string text;
        std::vector<Expected> entries;
    } cases[] = {
        {"@1234 - (22)7", {{1234, 2, 22, 7}}},
        {"@5", {{5, 0, 255, 255}}},
        {"@9 -=+~", {{9, 30, 255, 255}}},
        {"@9 --++", {{9, 10, 255, 255}}},
        // Tokens before the first '@' belong to no entry.
        {"- = + ~ (3)4 ! \r\n@6", {{6, 0, 255, 255}}},
        // Unused settings and their digits change nothing.
        {"@3 &12 ;4 ^5 !6 %7 /8", {{3, 0, 255, 255}}},
        // The host's own form: passwords in quotes, one node a line.
        {"@2     /60                 \"NETPW2\"\n@3                         \"NETPW3\"\n",
         {{2, 0, 255, 255}, {3, 0, 255, 255}}},
        // An '@' inside a quoted text starts no entry; tokens after it count.
        {"@1 & \"pass@55word\" -", {{1, 2, 255, 255}}},
        {"\"@55\" @7", {{7, 0, 255, 255}}},
        // No closing quote within 19 characters: the scan moves on by 20.
        {"@1 " + quote19.substr(0, 19) + "@2", {{1, 0, 255, 255}}},
        {"@1 " + quote19 + "@2 +", {{1, 0, 255, 255}, {2, 8, 255, 255}}},
        {"@1 " + quote19.substr(0, 19) + "\"@2", {{1, 0, 255, 255}, {2, 0, 255, 255}}},
        // A quote left open at the end of the file.
        {"@1 + \"ab@3", {{1, 8, 255, 255}}},
        // Numbers: leading blanks, no digits, the low 16 or 8 bits, a sign
        // (whose '-' is also the flag token), digits up to the last byte.
        {"@ 12 ( 6) 9", {{12, 0, 6, 9}}},
        {"@x (y)", {{0, 0, 0, 0}}},
        {"@70000 (300)513", {{4464, 0, 44, 1}}},
        {"@-5", {{65531, 2, 255, 255}}},
        {"@99999999999999999999999", {{65535, 0, 255, 255}}},
        {"@4 (23", {{4, 0, 23, 255}}},
        // A later '(' or ')' wins; each '@' starts afresh.
        {"@1 (1)2 (3)4 - @2 (5", {{1, 2, 3, 4}, {2, 0, 5, 255}}},
        {"", {}},
        {"no entries here (1)2 -", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<CalloutEntry> got = parse(c.text);
        ASSERT_EQ(got.size(), c.entries.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].callout_node, c.entries[i].node);
            EXPECT_EQ(got[i].callout_flags, c.entries[i].flags);
            EXPECT_EQ(got[i].window_start, c.entries[i].start);
            EXPECT_EQ(got[i].window_end, c.entries[i].end);
        }
    }
}

TEST(CalloutText, CountsAllButFillsOnlyTheRoomGiven) {
    const std::string text = "@1 - @2 + @3 ~";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    CalloutEntry one[2];
    one[1].callout_node = 4321;  // must stay untouched
    EXPECT_EQ(parse_callout_text(bytes, text.size(), one, 1), 3u);
    EXPECT_EQ(one[0].callout_node, 1);
    EXPECT_EQ(one[0].callout_flags, 2);
    EXPECT_EQ(one[1].callout_node, 4321);
    EXPECT_EQ(parse_callout_text(bytes, text.size(), nullptr, 0), 3u);
}

// Random bytes, weighted towards the tokens, quotes and digits, in buffers of
// exactly their length: the sanitizer build catches any read past the end.
TEST(CalloutText, RandomBytesNeverReadPastTheEnd) {
    std::mt19937 rng(20240601);
    const char alphabet[] = "@%/\\\"&-=+~!();^0123456789 \r\n-x";
    for (int round = 0; round < 3000; ++round) {
        std::size_t length = rng() % 300;
        std::vector<std::uint8_t> bytes(length);
        for (std::uint8_t& b : bytes) {
            b = (rng() % 4 == 0) ? static_cast<std::uint8_t>(rng()) : alphabet[rng() % (sizeof alphabet - 1)];
        }
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[length]);
        if (length != 0) std::memcpy(exact.get(), bytes.data(), length);

        std::size_t ats = 0;
        bool quotes = false;
        for (std::uint8_t b : bytes) {
            ats += b == '@';
            quotes = quotes || b == '"';
        }
        std::size_t count = parse_callout_text(exact.get(), length, nullptr, 0);
        ASSERT_LE(count, ats);
        if (!quotes) {
            ASSERT_EQ(count, ats);
        }
        std::vector<CalloutEntry> entries(count);
        ASSERT_EQ(parse_callout_text(exact.get(), length, entries.data(), count), count);
        for (const CalloutEntry& e : entries) ASSERT_EQ(e.callout_flags & ~30u, 0u);
    }
}

// Scanning for some nodes keeps exactly the entries of those nodes that a
// scan of every entry finds, in file order, and counts the same entries,
// by every pass this processor runs: random texts (in buffers of exactly
// their length), short ones and ones of many 64-byte blocks, quotes among
// the entries, bytes that share their low bits with digits, numbers of one
// to eight digits and above 65,535, and wanted sets from none to all, near
// misses and more nodes than the buckets can tell apart.
TEST(CalloutText, ScanningForSomeNodesKeepsWhatTheWholeScanFinds) {
    std::mt19937 rng(20261224);
    const char* pieces[] = {"@",  "@",   "@",   "\"",      " ",        "-",     "(",     ")",      "+",      "~",
                            "=",  "&",   "\r\n", "0",       "7",        "12",    "345",   "65535",  "70000",  "00012",
                            " -", "x",   "@ 4", "@+3",     "@-2",      "1234567", "99999999", "@\t5", "4)9",   "p",
                            "q",  "\xB7", "\xF4", "@4096 ", "@40960 ", "@69632", "@123456", "@65536", "@131073", "@9"};
    std::vector<CalloutPass> passes;
    for (CalloutPass pass : {CalloutPass::kBytes, CalloutPass::kSse2, CalloutPass::kAvx2, CalloutPass::kAvx512})
        if (callout_pass_runs(pass)) passes.push_back(pass);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const std::size_t count = round % 4 == 0 ? 100 + rng() % 400 : rng() % 60;
        for (std::size_t i = 0; i < count; ++i) text += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[text.size() + 1]);
        std::memcpy(exact.get(), text.data(), text.size());
        std::vector<CalloutEntry> all;
        CalloutScan whole;
        scan_callout(exact.get(), text.size(), true, whole, nullptr, all);
        ASSERT_EQ(whole.count, all.size()) << text;

        for (int kind = 0; kind < 5; ++kind) {
            NodeSet wanted;
            for (const CalloutEntry& e : all) {
                if (kind == 2 || (kind == 1 && rng() % 2 == 0)) wanted.add(e.callout_node);
                if (kind == 3) wanted.add(static_cast<std::uint16_t>(e.callout_node + 1));
            }
            if (kind == 4)
                for (int i = 0; i < 40; ++i) wanted.add(static_cast<std::uint16_t>(rng()));
            std::vector<CalloutEntry> expected;
            for (const CalloutEntry& e : all)
                if (wanted.has(e.callout_node)) expected.push_back(e);
            for (CalloutPass pass : passes) {
                std::vector<CalloutEntry> kept;
                CalloutScan scan;
                scan.pass = pass;
                scan_callout(exact.get(), text.size(), true, scan, &wanted, kept);
                SCOPED_TRACE(::testing::Message() << "text \"" << text << "\" kind " << kind << " pass "
                                                  << static_cast<int>(pass));
                ASSERT_EQ(scan.count, whole.count);
                ASSERT_EQ(kept.size(), expected.size());
                for (std::size_t i = 0; i < kept.size(); ++i) {
                    EXPECT_EQ(kept[i].callout_node, expected[i].callout_node) << i;
                    EXPECT_EQ(kept[i].callout_flags, expected[i].callout_flags) << i;
                    EXPECT_EQ(kept[i].window_start, expected[i].window_start) << i;
                    EXPECT_EQ(kept[i].window_end, expected[i].window_end) << i;
                }
            }
        }
    }
}

// The fastest pass is one that runs, and a scan takes it unless told
// otherwise; every processor runs the byte pass.
TEST(CalloutText, AScanTakesTheFastestPassThatRuns) {
    EXPECT_TRUE(callout_pass_runs(CalloutPass::kBytes));
    EXPECT_TRUE(callout_pass_runs(fastest_callout_pass()));
    EXPECT_EQ(CalloutScan{}.pass, fastest_callout_pass());
    for (CalloutPass faster : {CalloutPass::kAvx512, CalloutPass::kAvx2, CalloutPass::kSse2}) {
        if (faster == fastest_callout_pass()) break;
        EXPECT_FALSE(callout_pass_runs(faster)) << static_cast<int>(faster);
    }
}

// A filter is built only for a text that holds a block the filtered passes
// take: a shorter one is read a byte at a time, and keeps the same entries.
TEST(CalloutText, AShortTextIsReadWithoutAFilter) {
    NodeSet wanted;
    wanted.add(12);
    for (CalloutPass pass : {CalloutPass::kSse2, CalloutPass::kAvx2, CalloutPass::kAvx512}) {
        if (!callout_pass_runs(pass)) continue;
        for (std::size_t entries : {1, 5, 7, 8, 40}) {
            std::string text;
            for (std::size_t i = 0; i < entries; ++i) {
                text += '@';
                text += std::to_string(10 + i);
                text += " (1)2\r\n";
            }
            std::vector<CalloutEntry> kept;
            CalloutScan scan;
            scan.pass = pass;
            scan_callout(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), true, scan, &wanted, kept);
            SCOPED_TRACE(::testing::Message() << "pass " << static_cast<int>(pass) << ", " << text.size()
                                              << " bytes");
            EXPECT_EQ(scan.filter_built, text.size() >= 73);
            EXPECT_EQ(scan.count, entries);
            ASSERT_EQ(kept.size(), entries > 2 ? 1u : 0u);
            if (!kept.empty()) {
                EXPECT_EQ(kept[0].callout_node, 12);
                EXPECT_EQ(kept[0].window_end, 2);
            }
        }
    }
}

class NetworkListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_door_state();
        reset_bbsdata_state();
        network_list.entries = std::make_unique<NetworkEntry[]>(1);
        network_list.count = 1;
        NetworkEntry& e = network_list.entries[0];
        std::snprintf(e.network_name, sizeof e.network_name, "%s", "TestNet");
        std::snprintf(e.network_dir, sizeof e.network_dir, "%s/net/", dir.path().c_str());
        e.network_node = 1;
        select_network(0);
    }
    void TearDown() override { reset_bbsdata_state(); }

    NetworkEntry& entry() { return network_list.entries[0]; }

    static NodeSet nodes(std::initializer_list<std::uint16_t> list) {
        NodeSet set;
        for (std::uint16_t n : list) set.add(n);
        return set;
    }

    static std::string contact(std::uint16_t node, std::int32_t connect, std::int32_t pending) {
        ContactRecord r;
        put_le16(r.bytes, 0, node);
        put_le32(r.bytes, 10, static_cast<std::uint32_t>(connect));
        put_le32(r.bytes, 14, 2000);
        put_le32(r.bytes, 18, 3000);
        put_le32(r.bytes, 30, static_cast<std::uint32_t>(pending));
        return std::string(reinterpret_cast<const char*>(r.bytes), ContactRecord::kSize);
    }

    test::FakePlatform fake;
    test::TempDir dir;
};

TEST_F(NetworkListsTest, MissingFilesStayUnloadedAndAreTriedAgain) {
    EXPECT_FALSE(load_callout_list(nodes({10})));
    EXPECT_FALSE(load_contact_list());
    EXPECT_FALSE(entry().callout_loaded);
    EXPECT_FALSE(entry().contact_loaded);
    EXPECT_EQ(fake.console.output, "");

    // The host writes its names in lower case on Linux.
    dir.write("net/callout.net", "@10 (1)5\r\n");
    dir.write("net/contact.net", contact(10, 1000, 77));
    EXPECT_FALSE(load_callout_list(nodes({10})));
    EXPECT_FALSE(load_contact_list());
    ASSERT_TRUE(entry().callout_loaded);
    ASSERT_EQ(entry().callout.size(), 1u);
    EXPECT_EQ(entry().callout[0].callout_node, 10);
    EXPECT_EQ(entry().callout[0].window_start, 1);
    ASSERT_TRUE(entry().contact_loaded);
    ASSERT_EQ(entry().contact.size(), 1u);
    EXPECT_EQ(entry().contact[0].contact_node(), 10);
    EXPECT_EQ(entry().contact[0].bytes_pending(), 77);
}

TEST_F(NetworkListsTest, ReadOnlyFilesLoad) {
    dir.write("net/CALLOUT.NET", "@1\r\n@2 -\r\n");
    dir.write("net/CONTACT.NET", contact(1, 5, 6) + contact(2, 7, 8));
    for (const char* name : {"/net/CALLOUT.NET", "/net/CONTACT.NET"})
        std::filesystem::permissions(dir.path() + name, std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::group_read |
                                                            std::filesystem::perms::others_read);
    EXPECT_FALSE(load_callout_list(nodes({1, 2})));
    EXPECT_FALSE(load_contact_list());
    EXPECT_EQ(entry().callout.size(), 2u);
    EXPECT_EQ(entry().contact.size(), 2u);
    EXPECT_EQ(dir.read("net/CALLOUT.NET"), "@1\r\n@2 -\r\n");
}

TEST_F(NetworkListsTest, ContactRecordFieldsAndTrailingBytes) {
    dir.write("net/CONTACT.NET", contact(0xFFFE, -1, 100) + contact(300, 0x7FFFFFFF, -2) + "0123456789");
    EXPECT_FALSE(load_contact_list());
    ASSERT_EQ(entry().contact.size(), 2u);
    const ContactRecord& a = entry().contact[0];
    EXPECT_EQ(a.contact_node(), -2);
    EXPECT_EQ(a.last_connect(), -1);
    EXPECT_EQ(a.last_transfer(), 2000);
    EXPECT_EQ(a.last_attempt(), 3000);
    EXPECT_EQ(a.bytes_pending(), 100);
    EXPECT_EQ(entry().contact[1].contact_node(), 300);
    EXPECT_EQ(entry().contact[1].last_connect(), 0x7FFFFFFF);
    EXPECT_EQ(entry().contact[1].bytes_pending(), -2);
}

TEST_F(NetworkListsTest, FilesOf64KiBAndMoreAreReadWhole) {
    std::string callout = "@1 -\r\n" + std::string(70000, ' ') + "@77 (2)3\r\n";
    std::string contacts;
    for (int i = 0; i < 2000; ++i) contacts += contact(static_cast<std::uint16_t>(i + 1), 10, i);
    ASSERT_GT(contacts.size(), 65536u);
    dir.write("net/CALLOUT.NET", callout);
    dir.write("net/CONTACT.NET", contacts);
    EXPECT_FALSE(load_callout_list(nodes({1, 77})));
    EXPECT_FALSE(load_contact_list());
    ASSERT_EQ(entry().callout.size(), 2u);
    EXPECT_EQ(entry().callout[1].callout_node, 77);
    EXPECT_EQ(entry().callout[1].window_end, 3);
    ASSERT_EQ(entry().contact.size(), 2000u);
    EXPECT_EQ(entry().contact[1999].contact_node(), 2000);
    EXPECT_EQ(entry().contact[1999].bytes_pending(), 1999);
}

// Nodes are looked up once and kept; a node asked for later is looked up
// in the file as it is then. Loading CONTACT.NET again replaces its list.
TEST_F(NetworkListsTest, NodesAreLookedUpOnceAndKept) {
    dir.write("net/CALLOUT.NET", "@1 @2 @3");
    dir.write("net/CONTACT.NET", contact(1, 1, 1) + contact(2, 2, 2));
    EXPECT_FALSE(load_callout_list(nodes({1, 2, 4})));
    EXPECT_FALSE(load_contact_list());
    ASSERT_EQ(entry().callout.size(), 2u);
    dir.write("net/CALLOUT.NET", "@9 @3 - @4 ~ @1 +");
    dir.write("net/CONTACT.NET", contact(9, 9, 9));
    EXPECT_FALSE(load_callout_list(nodes({1, 2, 3, 4, 9})));
    EXPECT_FALSE(load_contact_list());
    struct Want {
        std::uint16_t node;
        std::uint16_t flags;
    } want[] = {{1, 0}, {2, 0}, {3, 2}, {9, 0}};  // 4 was looked up and not found
    ASSERT_EQ(entry().callout.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(entry().callout[i].callout_node, want[i].node) << i;
        EXPECT_EQ(entry().callout[i].callout_flags, want[i].flags) << i;
    }
    ASSERT_EQ(entry().contact.size(), 1u);
    EXPECT_EQ(entry().contact[0].contact_node(), 9);

    // A file that has gone finds nothing, and the nodes asked for are
    // looked up again once it is back.
    std::remove((dir.path() + "/net/CALLOUT.NET").c_str());
    EXPECT_FALSE(load_callout_list(nodes({5})));
    EXPECT_EQ(entry().callout.size(), 4u);
    dir.write("net/CALLOUT.NET", "@5 =");
    EXPECT_FALSE(load_callout_list(nodes({5})));
    ASSERT_EQ(entry().callout.size(), 5u);
    EXPECT_EQ(entry().callout[3].callout_node, 5);
    EXPECT_EQ(entry().callout[3].callout_flags, 4);

    // Forgotten, every node is looked up afresh.
    discard_network_lists(entry());
    EXPECT_TRUE(entry().callout.empty());
    EXPECT_FALSE(entry().callout_loaded);
    EXPECT_FALSE(entry().contact_loaded);
    EXPECT_FALSE(load_callout_list(nodes({1, 5})));
    EXPECT_TRUE(entry().callout_loaded);
    ASSERT_EQ(entry().callout.size(), 1u);
    EXPECT_EQ(entry().callout[0].callout_node, 5);
}

// The file is read a block at a time; a token whose reading runs over the
// end of a block (a quoted text, a number after '@', '(' or ')', with its
// blanks and sign) gives the entries the whole text gives, whether every
// node is asked for or only some.
TEST_F(NetworkListsTest, TokensAcrossBlockEndsReadAsInOnePiece) {
    // The last entry of each node, ordered by node number.
    auto counting = [](std::vector<CalloutEntry> entries, const NodeSet& wanted) {
        std::vector<CalloutEntry> out;
        std::stable_sort(entries.begin(), entries.end(), [](const CalloutEntry& a, const CalloutEntry& b) {
            return a.callout_node < b.callout_node;
        });
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!wanted.has(entries[i].callout_node)) continue;
            if (i + 1 < entries.size() && entries[i + 1].callout_node == entries[i].callout_node) continue;
            out.push_back(entries[i]);
        }
        return out;
    };
    const char* tokens[] = {"@12345 (22)7", "\"pw@5 x\"@6", "@  -77 -", "@1 (    23)  4",
                            "\"no end in sight here at all @9"};
    for (const char* token : tokens) {
        for (std::size_t back = 0; back <= 24; ++back) {
            std::string text = "@1 -\r\n";
            text += std::string(kNetworkBlockSize - back - text.size(), ' ');
            text += token;
            text += " @2 +\r\n";
            dir.write("net/CALLOUT.NET", text);
            std::vector<CalloutEntry> whole = parse(text);
            NodeSet every;
            for (const CalloutEntry& e : whole) every.add(e.callout_node);
            for (const NodeSet& wanted : {every, nodes({2}), nodes({1, 12345, 6, 65459, 9})}) {
                discard_network_lists(entry());
                EXPECT_FALSE(load_callout_list(wanted));
                std::vector<CalloutEntry> want = counting(whole, wanted);
                ASSERT_EQ(entry().callout.size(), want.size()) << token << " at " << back;
                for (std::size_t i = 0; i < want.size(); ++i) {
                    const CalloutEntry& got = entry().callout[i];
                    EXPECT_EQ(got.callout_node, want[i].callout_node) << token << " at " << back << " entry " << i;
                    EXPECT_EQ(got.callout_flags, want[i].callout_flags)
                        << token << " at " << back << " entry " << i;
                    EXPECT_EQ(got.window_start, want[i].window_start) << token << " at " << back << " entry " << i;
                    EXPECT_EQ(got.window_end, want[i].window_end) << token << " at " << back << " entry " << i;
                }
            }
        }
    }
    // A number longer than a whole block still reads as one.
    std::string digits = "@" + std::string(2 * kNetworkBlockSize, '0') + "42 (3)";
    dir.write("net/CALLOUT.NET", digits);
    discard_network_lists(entry());
    EXPECT_FALSE(load_callout_list(nodes({42})));
    ASSERT_EQ(entry().callout.size(), 1u);
    EXPECT_EQ(entry().callout[0].callout_node, 42);
    EXPECT_EQ(entry().callout[0].window_start, 3);
    EXPECT_EQ(count_callout_entries(), 1);
}

TEST_F(NetworkListsTest, FindCalloutTakesTheLastEntryOfANode) {
    dir.write("net/CALLOUT.NET", "@9 @3 + @65535 @3 - @0 @9 = @3 ~ @7");
    EXPECT_FALSE(load_callout_list(nodes({9, 3, 65535, 0, 7, 1, 8, 65534})));
    struct Case {
        std::uint16_t node;
        bool found;
        std::uint16_t flags;
    } cases[] = {{9, true, 4},  {3, true, 16}, {65535, true, 0},  {0, true, 0}, {7, true, 0},
                 {1, false, 0}, {8, false, 0}, {65534, false, 0}, {2, false, 0}};  // 2 was not looked up
    for (const Case& c : cases) {
        std::size_t index = 99;
        EXPECT_EQ(find_callout(entry(), c.node, &index), c.found) << c.node;
        if (c.found) {
            ASSERT_LT(index, entry().callout.size());
            EXPECT_EQ(entry().callout[index].callout_node, c.node);
            EXPECT_EQ(entry().callout[index].callout_flags, c.flags) << c.node;
        }
    }
    EXPECT_EQ(count_callout_entries(), 8);
}

// Many entries of a few nodes take the room of one entry each.
TEST_F(NetworkListsTest, RepeatedEntriesKeepOneEachForTheNodesAskedFor) {
    std::string text;
    for (int i = 0; i < 300000; ++i) text += i % 2 == 0 ? "@7 -\r\n" : "@8 (1)2\r\n";
    text += "@7 +\r\n";
    dir.write("net/CALLOUT.NET", text);
    EXPECT_FALSE(load_callout_list(nodes({7, 8})));
    ASSERT_EQ(entry().callout.size(), 2u);
    EXPECT_LE(entry().callout.capacity(), 4u);
    EXPECT_EQ(entry().callout[0].callout_flags, 8);
    EXPECT_EQ(entry().callout[1].window_end, 2);
    EXPECT_EQ(count_callout_entries(), 300001);
}

TEST_F(NetworkListsTest, ALargeContactFileIsReadAgainInsteadOfKept) {
    std::string contacts;
    for (std::size_t i = 0; i <= kMaxKeptContacts; ++i)
        contacts += contact(static_cast<std::uint16_t>(i), 10, static_cast<std::int32_t>(i));
    dir.write("net/CONTACT.NET", contacts + "tail");
    EXPECT_FALSE(load_contact_list());
    EXPECT_TRUE(entry().contact_loaded);
    EXPECT_TRUE(entry().contact_streamed);
    EXPECT_TRUE(entry().contact.empty());
    std::size_t seen = 0;
    bool in_order = true;
    EXPECT_FALSE(for_each_contact(entry(), [&](const ContactRecord& r) {
        if (r.bytes_pending() != static_cast<std::int32_t>(seen)) in_order = false;
        ++seen;
    }));
    EXPECT_EQ(seen, kMaxKeptContacts + 1);
    EXPECT_TRUE(in_order);
    // The records with mail pending: all but the first.
    seen = 0;
    EXPECT_FALSE(for_each_pending_contact(entry(), [&](const ContactRecord& r) {
        EXPECT_NE(r.bytes_pending(), 0);
        ++seen;
    }));
    EXPECT_EQ(seen, kMaxKeptContacts);

    // One record fewer is kept whole, and loading it again replaces the
    // streamed state.
    dir.write("net/CONTACT.NET", contacts.substr(ContactRecord::kSize));
    EXPECT_FALSE(load_contact_list());
    EXPECT_FALSE(entry().contact_streamed);
    ASSERT_EQ(entry().contact.size(), kMaxKeptContacts);
    EXPECT_EQ(entry().contact.back().bytes_pending(), static_cast<std::int32_t>(kMaxKeptContacts));
    seen = 0;
    EXPECT_FALSE(for_each_contact(entry(), [&](const ContactRecord&) { ++seen; }));
    EXPECT_EQ(seen, kMaxKeptContacts);
}

// A streamed file of nodes mostly without mail: each record with mail is
// visited, wherever it lies among its neighbours and the blocks it is read
// in, and no other.
TEST_F(NetworkListsTest, SparseMailIsFoundWhereverItLies) {
    const std::size_t count = kMaxKeptContacts + 7;
    const std::size_t per_block = kNetworkBlockSize / ContactRecord::kSize;
    const std::vector<std::size_t> with_mail = {0,  1,  2,  3,  5,  7,  8,  10, 16, 23,
                                                per_block - 1, per_block, per_block + 1, 2 * per_block - 2,
                                                count - 5, count - 1};
    std::string contacts;
    for (std::size_t i = 0; i < count; ++i) {
        const bool mail = std::find(with_mail.begin(), with_mail.end(), i) != with_mail.end();
        // Any one of the four bytes of the count may be the one set.
        const std::int32_t pending = mail ? static_cast<std::int32_t>(1u << (8 * (i % 4))) : 0;
        contacts += contact(static_cast<std::uint16_t>(i), 10, pending);
    }
    dir.write("net/CONTACT.NET", contacts);
    discard_network_lists(entry());
    std::vector<std::size_t> seen;
    EXPECT_FALSE(for_each_pending_contact(entry(), [&](const ContactRecord& r) {
        seen.push_back(static_cast<std::size_t>(r.contact_node()));
    }));
    EXPECT_TRUE(entry().contact_streamed);
    EXPECT_EQ(seen, with_mail);
}

// A read of CALLOUT.NET made while a streamed CONTACT.NET's records are
// visited reads into a block of its own: the records still to come stay
// as the file has them.
TEST_F(NetworkListsTest, AReadDuringAVisitLeavesTheVisitsBlockAlone) {
    const std::size_t count = kMaxKeptContacts + 7;
    std::string contacts;
    for (std::size_t i = 0; i < count; ++i) contacts += contact(static_cast<std::uint16_t>(i), 10, i % 5 == 0);
    dir.write("net/CONTACT.NET", contacts);
    std::string callout;
    long made = 0;
    while (callout.size() < 2 * kNetworkBlockSize) callout += "@" + std::to_string(++made) + " (1)2\r\n";
    dir.write("net/CALLOUT.NET", callout);
    discard_network_lists(entry());
    std::vector<std::size_t> seen;
    long entries = 0;
    EXPECT_FALSE(for_each_pending_contact(entry(), [&](const ContactRecord& r) {
        seen.push_back(static_cast<std::size_t>(r.contact_node()));
        if (seen.size() % 1000 == 1) entries = count_callout_entries();
    }));
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < count; i += 5) expected.push_back(i);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(entries, made);
}

// A list not loaded yet is loaded by the first visit of its records, kept
// or marked to be read again as load_contact_list would.
TEST_F(NetworkListsTest, VisitingRecordsLoadsTheListFirst) {
    for (std::size_t count : {std::size_t{3}, kMaxKeptContacts + 1}) {
        std::string contacts;
        for (std::size_t i = 0; i < count; ++i)
            contacts += contact(static_cast<std::uint16_t>(i), 10, static_cast<std::int32_t>(i % 2));
        dir.write("net/CONTACT.NET", contacts);
        discard_network_lists(entry());
        std::size_t pending = 0;
        EXPECT_FALSE(for_each_pending_contact(entry(), [&](const ContactRecord& r) {
            EXPECT_EQ(r.bytes_pending(), 1);
            ++pending;
        }));
        EXPECT_EQ(pending, count / 2) << count;
        EXPECT_TRUE(entry().contact_loaded);
        EXPECT_EQ(entry().contact_streamed, count > kMaxKeptContacts);
        EXPECT_EQ(entry().contact.size(), count > kMaxKeptContacts ? 0 : count);
        std::size_t seen = 0;
        EXPECT_FALSE(for_each_contact(entry(), [&](const ContactRecord&) { ++seen; }));
        EXPECT_EQ(seen, count);
    }
    // A file that is not there leaves the list to be loaded the next time.
    std::filesystem::remove(dir.path() + "/net/CONTACT.NET");
    discard_network_lists(entry());
    EXPECT_FALSE(for_each_contact(entry(), [](const ContactRecord&) { ADD_FAILURE(); }));
    EXPECT_FALSE(entry().contact_loaded);
}

TEST_F(NetworkListsTest, EmptyFilesLoadEmptyLists) {
    dir.write("net/CALLOUT.NET", "");
    dir.write("net/CONTACT.NET", "short");
    EXPECT_FALSE(load_callout_list(nodes({1})));
    EXPECT_FALSE(load_contact_list());
    EXPECT_TRUE(entry().callout_loaded);
    EXPECT_TRUE(entry().callout.empty());
    EXPECT_TRUE(entry().contact_loaded);
    EXPECT_TRUE(entry().contact.empty());
}

TEST_F(NetworkListsTest, NoSelectionLoadsNothing) {
    reset_bbsdata_state();
    EXPECT_FALSE(load_callout_list(nodes({1})));
    EXPECT_FALSE(load_contact_list());
    EXPECT_EQ(fake.console.output, "");
}

TEST_F(NetworkListsTest, AllocWithMessage) {
    std::unique_ptr<std::uint8_t[]> block = alloc_with_message(100);
    ASSERT_NE(block, nullptr);
    block[99] = 1;
    EXPECT_EQ(fake.console.output, "");
    // A count no allocation can meet.
    EXPECT_EQ(alloc_with_message(-1), nullptr);
    EXPECT_EQ(fake.console.output, "\r\nNot enough memory, needed -1 bytes.\r\n");
}

}  // namespace
}  // namespace vane
