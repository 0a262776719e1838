// What the fuzz targets share: the test platform (scripted keys, a virtual
// clock, captured output), a clean program state for every input, a scratch
// directory for the files an input stands for, and the program's end as a
// value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_platform.h"

namespace vane::fuzz {

// What end_program throws in the fuzz build, with the exit code the
// program would have ended with.
struct ProgramEnd {
    int code;
};

// The calendar time the targets run at: the moment the seed boards are
// made for (fuzz/make_seeds.py), so their dates and stamps mean the same.
constexpr std::int64_t kFuzzNow = 1700000000;

// One input's run: every global of the program reset, and a fresh fake
// platform installed with its clock at kFuzzNow.
class Run {
public:
    Run();
    ~Run();
    test::FakePlatform fake;
};

// This process's scratch directory, made on first use and made the current
// directory then (CONFIG.DAT and VANE's own files are opened by bare name).
const std::string& scratch_dir();
// Empties the scratch directory.
void clear_scratch();
// Writes `bytes` as the file `name` (relative to the scratch directory;
// its directories are made). Returns the name.
std::string put_file(const std::string& name, std::string_view bytes);
// The size of a file in the scratch directory, or -1 when it is missing.
long file_size(const std::string& name);

// A multi-file input is its files one after another, each ended by this
// mark (the last one may lack it).
constexpr std::string_view kSectionMark = "\n%%\n";
std::vector<std::string_view> sections(const std::uint8_t* data, std::size_t size);

// Keys for the console: each arrives half a second after the one before,
// so displays do not swallow them and every prompt gets the next one. The
// byte kTypedAhead makes the key after it arrive at once (typed ahead, so
// a display sees it); kAfterAPause makes it arrive five seconds later (chat
// ends on "/quitchat" and four quiet seconds), kAfterALongWait 200 seconds
// later (past the idle caller's bell and time-out). When the keys are used
// up the caller hangs up.
constexpr std::uint8_t kTypedAhead = 0xFF;
constexpr std::uint8_t kAfterAPause = 0xFE;
constexpr std::uint8_t kAfterALongWait = 0xFD;
void script_keys(test::FakeConsole& console, std::string_view keys);

// Stops the run with a message when `condition` is false: a finding.
void require(bool condition, const char* what);

}  // namespace vane::fuzz
