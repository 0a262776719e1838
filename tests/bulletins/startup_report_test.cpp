/*
 * Runs startup_report and bulletin_maintenance for a caller numbered 6 and checks the screen, the
 * stored last-visit file and the sysop log. The report tests save a table, wipe the state in
 * memory and let the report load it again, so they cover the whole path from file to file. The
 * fake clock starts at 800000000, which makes the stored visit time predictable.
 */
#include "bulletins/startup_report.h"

#include <gtest/gtest.h>

#include <string>

#include "bbsdata/user_record.h"
#include "bulletins/bulletin_file.h"
#include "bulletins/bulletin_maintenance.h"
#include "bulletins/bulletins_state.h"
#include "bulletins/last_visit.h"
#include "door/door_session.h"
#include "door/door_state.h"
#include "tests/bulletins/support/bulletin_fixture.h"
#include "tests/bulletins/support/caller_fixture.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

class StartupReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_door_state();
        reset_bulletins_state();
        reset_user_record();
        fake.clock.set(800000000);
        test::set_up_bulletin_caller(50, 0, "12/20/93", 0);
        door_session.user_number = 6;
        // This has to follow the caller set-up, which clears the whole user record before filling
        // it.
        put_le32(user_record.bytes, 796, 790000000);
    }
    std::string last_visit_file() { return dir.read("VANELAST.DAT"); }
    // The bytes the last-visit file should hold for this user and time.
    static std::string image(std::uint16_t user, std::uint32_t t) {
        LastVisitBytes b = encode_last_visit({user, t});
        return std::string(b.begin(), b.end());
    }
    test::FakePlatform fake;
    test::TempDir dir;
};

TEST_F(StartupReportTest, NothingNewSaysSoAndStoresTheVisit) {
    // A stamp of 1000 lies far before any visit time used here, so the slot is listed as nothing
    // new.
    bulletin_table[0] = test::bulletin("Old", 1000);
    save_bulletins();
    reset_bulletins_state();
    last_visit_record = {};
    fake.console.take_output();
    // The key that answers the [PAUSE] prompt.
    fake.console.type(" ");
    startup_report("");
    std::string out = fake.console.output;
    EXPECT_NE(out.find("[PAUSE]"), std::string::npos);
    EXPECT_NE(out.find("No new, or updated bulletins since last visit.\r\n"), std::string::npos);
    EXPECT_EQ(out.find("Denotes"), std::string::npos);
    EXPECT_TRUE(bulletins_loaded);
    // Compared with the clock as it stands after the report, not with the starting value, since
    // time may pass while the report waits for a key.
    EXPECT_EQ(last_visit_file(), image(6, static_cast<std::uint32_t>(fake.clock.now())));
}

TEST_F(StartupReportTest, EndedSessionStillLoadsAndStoresTheVisitSilently) {
    // Time was up at start: nothing is shown, the record still moves on.
    door_session.session_ended = true;
    dir.write("VANELAST.DAT", image(6, 795000000));
    // Required and with the highest possible stamp, so only the ended session can keep it off the
    // screen.
    bulletin_table[0] = test::bulletin("New", 0xFFFFFFFFu, 1);
    save_bulletins();
    reset_bulletins_state();
    fake.console.take_output();
    startup_report("");
    EXPECT_EQ(fake.console.output, "");
    EXPECT_EQ(last_visit_file(), image(6, 800000000));
}

TEST_F(StartupReportTest, MaintenanceIsLoggedForARemoteSysopOnly) {
    bulletins_loaded = true;
    struct Case {
        std::int16_t remote;
        const char* log;
    } cases[] = {{1, "\r\n   \x03" "1VANE\x03" "2: \x03" "5performed Bulletin/News Maintenance"}, {0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote);
        // A log left from the remote case would make the local case, which expects no entry, fail.
        std::remove("SYSOP.LOG");
        door_session.is_sysop = 1;
        door_session.remote = c.remote;
        fake.console.type("Q");
        bulletin_maintenance();
        EXPECT_EQ(dir.read("SYSOP.LOG"), c.log);
    }
}

}  // namespace
}  // namespace vane
