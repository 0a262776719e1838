// Checks of the program ending itself (end_program): the statement runs in
// a child process, whose captured caller output is handed to the death
// test as its standard error, so the message can be matched.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/fake_platform.h"

namespace vane::test {

inline FakeConsole*& exit_console() {
    static FakeConsole* console = nullptr;
    return console;
}

inline void write_exit_output() {
    if (exit_console() != nullptr) std::fputs(exit_console()->output.c_str(), stderr);
}

}  // namespace vane::test

// The statement ends the program with `code`, and the caller's output
// matches `pattern` (a gtest regular expression).
#define EXPECT_PROGRAM_ENDS(fake, statement, code, pattern)         \
    EXPECT_EXIT(                                                    \
        {                                                           \
            ::vane::test::exit_console() = &(fake).console;         \
            std::atexit(::vane::test::write_exit_output);           \
            statement;                                              \
            std::exit(99);                                          \
        },                                                          \
        ::testing::ExitedWithCode(code), pattern)
