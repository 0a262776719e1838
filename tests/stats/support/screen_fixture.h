// The common ground of the statistics screen tests: a fresh program state
// in a temporary directory, a sysop log to read back, and the caller's
// output split into lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbsdata/bbs_files.h"
#include "bbsdata/bbsdata_state.h"
#include "door/door_session.h"
#include "door/door_state.h"
#include "door/text.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

namespace vane::test {

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_door_state();
        reset_bbsdata_state();
        copy_text(door_session.data_directory, "data/", 80);
        copy_text(door_session.sysop_log_path, "sysop.log", 80);
        copy_text(door_session.sysop_name, "Sysop Sally", 80);
        door_session.screen_width = 80;
        door_session.screen_lines = 25;
        door_session.remote = 1;
    }
    // The output since the last call, cut at each CR LF (the last piece
    // is what follows the last CR LF).
    std::vector<std::string> lines() {
        std::string out = fake.console.take_output();
        std::vector<std::string> result;
        std::size_t start = 0;
        for (std::size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", start)) {
            result.push_back(out.substr(start, at - start));
            start = at + 2;
        }
        result.push_back(out.substr(start));
        return result;
    }
    std::string sysop_log_text() const { return dir.exists("sysop.log") ? dir.read("sysop.log") : ""; }

    FakePlatform fake;
    TempDir dir;
};

}  // namespace vane::test
