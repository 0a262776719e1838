// The argument check at the start of run_program: the one chain-file
// argument (alone, after --socket and its target or after --handle and its
// number), the sysop's --help
// and --version, and the usage lines for anything else.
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

std::string usage_of(const std::string& name) {
    return "Usage: " + name + " [path to BBS drop file]\n       " + name +
           " --socket [port or socket path] [path to BBS drop file]\n       " + name +
           " --handle [socket handle] [path to BBS drop file]\n";
}

TEST(ProgramArguments, HelpVersionAndUsage) {
    const std::string usage = usage_of("/usr/bin/vane");
    const std::vector<ArgumentCase> cases = {
        {{"/usr/bin/vane", "--help"}, usage, 0},
        {{"/usr/bin/vane", "--version"}, "VANE v3.00\n", 0},
        {{"/usr/bin/vane"}, usage, 1},
        {{"/usr/bin/vane", "CHAIN.TXT", "extra"}, usage, 1},
        // The options count as themselves only when they stand alone.
        {{"/usr/bin/vane", "--help", "CHAIN.TXT"}, usage, 1},
        {{"/usr/bin/vane", "--version", "--help"}, usage, 1},
        {{"./vane", "--help"}, usage_of("./vane"), 0},
        // --socket stands before its target and the chain file, or not at all.
        {{"/usr/bin/vane", "--socket"}, usage, 1},
        {{"/usr/bin/vane", "--socket", "40123"}, usage, 1},
        {{"/usr/bin/vane", "40123", "--socket", "CHAIN.TXT"}, usage, 1},
        {{"/usr/bin/vane", "--socket", "40123", "CHAIN.TXT", "extra"}, usage, 1},
        // So does --handle.
        {{"/usr/bin/vane", "--handle"}, usage, 1},
        {{"/usr/bin/vane", "--handle", "388"}, usage, 1},
        {{"/usr/bin/vane", "--handle", "388", "CHAIN.TXT", "extra"}, usage, 1},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        reset_program_state();
        test::TempDir dir;
        test::FakePlatform fake;
        EXPECT_EQ(run_with(c.args), c.code);
        // --help adds its lines after the usage line.
        bool help = c.args.size() == 2 && c.args[1] == "--help";
        if (help) {
            EXPECT_EQ(fake.console.output.substr(0, c.output.size()), c.output);
            EXPECT_NE(fake.console.output.find(" --check [path to BBS drop file]\n"), std::string::npos);
        } else {
            EXPECT_EQ(fake.console.output, c.output);
        }
        EXPECT_TRUE(fake.console.local_output.empty());
        // Nothing of the session runs: the title is never built.
        EXPECT_STREQ(program_title, "");
    }
}

TEST(ProgramArguments, TheCheckTakesTheChainFileAfterIt) {
    reset_program_state();
    test::TempDir dir;
    test::FakePlatform fake;
    EXPECT_EQ(run_with({"vane", "--check", "NOSUCH.TXT"}), 1);
    const std::string& out = fake.console.output;
    const std::string verdict = "VANE cannot run: the chain file NOSUCH.TXT cannot be opened\n";
    ASSERT_GE(out.size(), verdict.size());
    EXPECT_EQ(out.substr(out.size() - verdict.size()), verdict);
    // No session: nothing for a caller, no title, no file made.
    EXPECT_STREQ(program_title, "");
    EXPECT_FALSE(dir.exists("VANEBULL.DAT"));
    EXPECT_FALSE(dir.exists("VANELAST.DAT"));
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

TEST(ProgramArguments, TheSocketFormNamesItsTargetAndTheChainFile) {
    struct SocketCase {
        std::vector<std::string> args;
        const char* target;  // null: not the socket form
    };
    const std::vector<SocketCase> cases = {
        {{"vane", "--socket", "40123", "CHAIN.TXT"}, "40123"},
        {{"vane", "--socket", "/bbs/e/1/scratch/wwivexec.sock", "chain.txt"}, "/bbs/e/1/scratch/wwivexec.sock"},
        {{"vane", "CHAIN.TXT"}, nullptr},
        {{"vane", "--socket", "40123"}, nullptr},
        {{"vane", "--Socket", "40123", "CHAIN.TXT"}, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::string> copies = c.args;
        std::vector<char*> argv;
        for (auto& a : copies) argv.push_back(a.data());
        const char* target = socket_target(static_cast<int>(argv.size()), argv.data());
        if (c.target == nullptr)
            EXPECT_EQ(target, nullptr);
        else
            EXPECT_STREQ(target, c.target);
    }
}

TEST(ProgramArguments, TheHandleFormNamesItsNumberAndTheChainFile) {
    struct HandleCase {
        std::vector<std::string> args;
        const char* number;  // null: not the handle form
    };
    const std::vector<HandleCase> cases = {
        {{"vane", "--handle", "388", "CHAIN.TXT"}, "388"},
        {{"vane", "--socket", "388", "CHAIN.TXT"}, nullptr},
        {{"vane", "--handle", "388"}, nullptr},
        {{"vane", "--HANDLE", "388", "CHAIN.TXT"}, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::string> copies = c.args;
        std::vector<char*> argv;
        for (auto& a : copies) argv.push_back(a.data());
        const char* number = handle_number(static_cast<int>(argv.size()), argv.data());
        if (c.number == nullptr)
            EXPECT_EQ(number, nullptr);
        else
            EXPECT_STREQ(number, c.number);
    }
    reset_program_state();
    test::TempDir dir;
    test::FakePlatform fake;
    EXPECT_EQ(run_with({"vane", "--handle", "388", "NOCHAIN.TXT"}), 1);
    EXPECT_EQ(fake.console.output, "Cant't open NOCHAIN.TXT\r\n");
}

TEST(ProgramArguments, TheSocketFormRunsTheSessionOfItsChainFile) {
    // The connection is made before run_program; the session reads the
    // chain file that follows the target.
    reset_program_state();
    test::TempDir dir;
    test::FakePlatform fake;
    EXPECT_EQ(run_with({"vane", "--socket", "40123", "NOCHAIN.TXT"}), 1);
    EXPECT_EQ(fake.console.output, "Cant't open NOCHAIN.TXT\r\n");
}

}  // namespace
}  // namespace vane
