// reset_program_state() brings every piece of mutable state of the program
// back to where a run starts. Each global a header declares is named here
// (tools/check-globals fails the test command on one that is not): the test
// moves it away from its start and checks the reset brings it back, by
// comparing it with a value-initialised record of its type.
#include "session/program_state.h"

#include <gtest/gtest.h>

#include <concepts>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "bbsdata/bbs_files.h"
#include "bbsdata/networks.h"
#include "bbsdata/user_record.h"
#include "bbsdata/user_tally.h"
#include "bulletins/bulletin_file.h"
#include "bulletins/last_visit.h"
#include "door/door_session.h"
#include "door/line_input.h"
#include "door/output.h"
#include "door/serial_port.h"
#include "door/sysop_log.h"
#include "platform/platform.h"
#include "session/options.h"
#include "session/program.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

// Every byte of `value` set to 1 (a valid true for each flag, a non-zero
// number, a character for each text): away from any start state.
template <class T>
void move_from_start(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memset(static_cast<void*>(&value), 1, sizeof value);
}

// Whether `value` equals a value-initialised T: field by field where the
// record has a comparison (records with padding), byte by byte where it
// has no padding.
template <class T>
bool at_start(const T& value) {
    const T start{};
    if constexpr (!std::is_array_v<T> && std::equality_comparable<T>) {
        return value == start;
    } else {
        static_assert(std::has_unique_object_representations_v<T>);
        return std::memcmp(&value, &start, sizeof value) == 0;
    }
}

class ProgramStateTest : public ::testing::Test {
protected:
    void SetUp() override { reset_program_state(); }
    void TearDown() override { reset_program_state(); }
    test::FakePlatform fake;
};

TEST_F(ProgramStateTest, EveryGlobalIsBackAtItsStart) {
    // door
    move_from_start(door_session);
    move_from_start(port_base);
    move_from_start(caller_colors);
    move_from_start(carried_word);
    // bbsdata
    network_list.entries = std::make_unique<NetworkEntry[]>(2);
    network_list.count = 2;
    move_from_start(current_network);
    move_from_start(user_record);
    move_from_start(user_tally);
    move_from_start(bbs_config);
    move_from_start(bbs_status);
    // bulletins
    move_from_start(bulletin_table);
    bulletins_loaded = true;
    any_new_bulletin = true;
    move_from_start(bulletin_view);
    move_from_start(last_visit_record);
    // session
    move_from_start(program_title);
    move_from_start(program_options);

    EXPECT_FALSE(at_start(door_session));
    EXPECT_FALSE(at_start(program_options));

    reset_program_state();

    EXPECT_TRUE(at_start(door_session));
    EXPECT_TRUE(at_start(port_base));
    EXPECT_TRUE(at_start(caller_colors));
    EXPECT_TRUE(at_start(carried_word));
    EXPECT_EQ(network_list.entries, nullptr);
    EXPECT_EQ(network_list.count, 0);
    EXPECT_TRUE(at_start(current_network));
    EXPECT_EQ(current_network.index, -1);
    EXPECT_TRUE(at_start(user_record));
    EXPECT_TRUE(at_start(user_tally));
    EXPECT_TRUE(at_start(bbs_config));
    EXPECT_TRUE(at_start(bbs_status));
    EXPECT_TRUE(at_start(bulletin_table));
    EXPECT_FALSE(bulletins_loaded);
    EXPECT_FALSE(any_new_bulletin);
    EXPECT_TRUE(at_start(bulletin_view));
    EXPECT_TRUE(at_start(last_visit_record));
    EXPECT_TRUE(at_start(program_title));
    EXPECT_TRUE(at_start(program_options));
}

// The platform is the seam a run (or a test) installs before anything
// else; the reset leaves it as installed.
TEST_F(ProgramStateTest, ThePlatformStaysAsInstalled) {
    const Platform installed = platform;
    ASSERT_NE(installed.console, nullptr);
    reset_program_state();
    EXPECT_EQ(platform.console, installed.console);
    EXPECT_EQ(platform.clock, installed.clock);
    EXPECT_EQ(platform.port, installed.port);
}

// State kept inside a file, seen through what the program does with it.
TEST_F(ProgramStateTest, TheSysopLogsOpenLineIsForgotten) {
    test::TempDir dir;
    std::strcpy(door_session.sysop_log_path, "sysop.log");
    door_session.remote = 1;
    sysop_log("an entry");
    ASSERT_EQ(dir.read("sysop.log"), "\r\nan entry");
    reset_program_state();
    std::strcpy(door_session.sysop_log_path, "sysop.log");
    door_session.remote = 1;
    end_sysop_log_line();
    EXPECT_EQ(dir.read("sysop.log"), "\r\nan entry");
}

TEST_F(ProgramStateTest, TheColourInForceIsForgotten) {
    const std::string cyan = "\x1b[0;36;40m";
    door_session.ansi = 1;
    leave_out_repeated_colours(true);
    door_put((cyan + cyan).c_str());
    ASSERT_EQ(fake.console.take_output(), cyan);
    reset_program_state();
    door_session.ansi = 1;
    door_put((cyan + cyan).c_str());
    EXPECT_EQ(fake.console.take_output(), cyan + cyan);
}

}  // namespace
}  // namespace vane
