// The argument check at the start of run_program: the one chain-file
// argument, the sysop's --help and --version, and the usage line for any
// other count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/program.h"
#include "session/program_state.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

struct ArgumentCase {
    std::vector<std::string> args;  // argv, the program's name first
    std::string output;
    int code;
};

int run_with(const std::vector<std::string>& args) {
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    return run_program(static_cast<int>(args.size()), argv.data());
}

TEST(ProgramArguments, HelpVersionAndUsage) {
    const std::string usage = "Usage: /usr/bin/vane [path to BBS drop file]\n";
    const std::vector<ArgumentCase> cases = {
        {{"/usr/bin/vane", "--help"}, usage, 0},
        {{"/usr/bin/vane", "--version"}, "VANE v3.00\n", 0},
        {{"/usr/bin/vane"}, usage, 1},
        {{"/usr/bin/vane", "CHAIN.TXT", "extra"}, usage, 1},
        // The options count as themselves only when they stand alone.
        {{"/usr/bin/vane", "--help", "CHAIN.TXT"}, usage, 1},
        {{"/usr/bin/vane", "--version", "--help"}, usage, 1},
        {{"./vane", "--help"}, "Usage: ./vane [path to BBS drop file]\n", 0},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        reset_program_state();
        test::TempDir dir;
        test::FakePlatform fake;
        EXPECT_EQ(run_with(c.args), c.code);
        EXPECT_EQ(fake.console.output, c.output);
        EXPECT_TRUE(fake.console.local_output.empty());
        // Nothing of the session runs: the title is never built.
        EXPECT_STREQ(program_title, "");
    }
}

TEST(ProgramArguments, OnlyTheExactSpellingsAreOptions) {
    // Anything else is a chain-file path, looked for as such.
    for (const char* arg : {"--HELP", "-h", "--version=1", "-version"}) {
        SCOPED_TRACE(arg);
        reset_program_state();
        test::TempDir dir;
        test::FakePlatform fake;
        EXPECT_EQ(run_with({"vane", arg}), 1);
        EXPECT_EQ(fake.console.output, std::string("Cant't open ") + arg + "\r\n");
    }
}

}  // namespace
}  // namespace vane
