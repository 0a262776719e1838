// The sample VANE.CFG that ships with VANE, read by the real options reader:
// its comments must never shift or spoil a value, whichever line ends an
// editor saves it with.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "session/options.h"
#include "session/program_state.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

// The repository root is whatever stands before the last "/tests/" in __FILE__. Were that part
// absent, substr would return the whole path, the sample would not be found there, and the
// empty-file assertion below would report the path tried.
std::string sample_path() {
    std::string here = __FILE__;  // .../tests/session/sample_options_test.cpp
    std::string root = here.substr(0, here.rfind("/tests/"));
    return root + "/doc/VANE.CFG.sample";
}

// Binary mode keeps each CR in place, which the CR LF case depends on. A file that cannot be
// opened gives an empty string, so the caller has to check for that.
std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string without_cr(const std::string& bytes) {
    std::string out;
    for (char c : bytes)
        if (c != '\r') out += c;
    return out;
}

TEST(SampleOptions, EverySwitchAndTheNewsPathReadAsDocumented) {
    const std::string sample = read_whole(sample_path());
    ASSERT_FALSE(sample.empty()) << sample_path();
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"as shipped, CR LF", sample},
        {"saved with bare LF", without_cr(sample)},
    };
    // Each round starts from reset options and a new directory, so a value read from one copy
    // cannot make the other pass.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_program_state();
        test::TempDir dir;
        dir.write("VANE.CFG", c.bytes);
        ASSERT_EQ(read_options("VANE.CFG"), 0);
        const ProgramOptions& o = program_options;
        EXPECT_EQ(o.greeting_text, 1);
        EXPECT_EQ(o.bulletins_enabled, 1);
        EXPECT_EQ(o.menu_today, 1);
        EXPECT_EQ(o.menu_past30, 1);
        EXPECT_EQ(o.menu_top_ten, 1);
        EXPECT_EQ(o.menu_network, 1);
        EXPECT_EQ(o.menu_yours, 1);
        EXPECT_EQ(o.include_user_one, 0);
        EXPECT_EQ(o.include_sl255, 0);
        EXPECT_STREQ(o.news_file, "NEWS.TXT");
        EXPECT_FALSE(o.leave_out_repeated_colours);
    }
}

}  // namespace
}  // namespace vane
