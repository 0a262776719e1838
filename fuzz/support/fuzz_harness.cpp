/*
 * Gives a fuzz target its surroundings: a scratch directory on disk, program globals reset around
 * a run, input bytes cut into files and keys, and a check that aborts. The file helpers go through
 * scratch_dir(), whose first call makes the directory and moves the process into it, so bare file
 * names work only after that call. The directory is then shared by later inputs, and files stay in
 * it until clear_scratch() or a normal exit.
 */
#include "support/fuzz_harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "session/program_state.h"

namespace vane::fuzz {

namespace fs = std::filesystem;

Run::Run() {
    reset_program_state();
    fake.clock.set(kFuzzNow);
}

// The body runs before the member `fake` is destroyed, so the globals are reset while the fake
// platform still exists.
Run::~Run() { reset_program_state(); }

namespace {

const std::string* made_scratch = nullptr;

// The scratch directory goes when the fuzzer ends normally; after a finding
// it stays for a look.
void remove_scratch() {
    if (made_scratch == nullptr) return;
    std::error_code ec;
    if (::chdir("/") == 0) fs::remove_all(*made_scratch, ec);
}

}  // namespace

const std::string& scratch_dir() {
    static const std::string dir = [] {
        // In memory where the machine has it: every run writes a board and
        // VANE's saves flush to disk, which a real disk makes slow.
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/vane-fuzz-XXXXXX";
        // mkdtemp writes the final name over the XXXXXX, so it needs a writable buffer with its
        // own NUL.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        if (::chdir(name.data()) != 0) {
            std::perror("chdir");
            std::abort();
        }
        return std::string(name.data());
    }();
    if (made_scratch == nullptr) {
        made_scratch = &dir;
        // Registered after `dir` is built, so at exit the handler runs before that string is
        // destroyed and made_scratch still points to a live name.
        std::atexit(remove_scratch);
    }
    return dir;
}

void clear_scratch() {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(scratch_dir(), ec)) fs::remove_all(e.path(), ec);
}

std::string put_file(const std::string& name, std::string_view bytes) {
    fs::path p = fs::path(scratch_dir()) / name;
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return name;
}

long file_size(const std::string& name) {
    std::error_code ec;
    auto n = fs::file_size(fs::path(scratch_dir()) / name, ec);
    return ec ? -1 : static_cast<long>(n);
}

std::vector<std::string_view> sections(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    // There is always at least one part: empty input gives one empty view, and "a\n%%\n" gives "a"
    // and "". The views point into `data` and copy nothing.
    for (;;) {
        std::size_t at = rest.find(kSectionMark);
        if (at == std::string_view::npos) {
            parts.push_back(rest);
            return parts;
        }
        parts.push_back(rest.substr(0, at));
        rest.remove_prefix(at + kSectionMark.size());
    }
}

void script_keys(test::FakeConsole& console, std::string_view keys) {
    // A gap of 500 also means that no prefix byte is pending. After a prefix the next byte is a
    // key whatever its value, so FF FF types one 0xFF at once; a prefix at the very end is
    // dropped.
    std::int64_t gap_ms = 500;
    for (char c : keys) {
        std::uint8_t byte = static_cast<std::uint8_t>(c);
        if (gap_ms == 500 && byte == kTypedAhead) {
            gap_ms = 0;
            continue;
        }
        if (gap_ms == 500 && byte == kAfterAPause) {
            gap_ms = 5000;
            continue;
        }
        if (gap_ms == 500 && byte == kAfterALongWait) {
            gap_ms = 200000;
            continue;
        }
        console.type_at(gap_ms, std::string(1, c));
        gap_ms = 500;
    }
    console.hang_up_when_done();
}

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    // abort() skips the atexit handlers, which is why the scratch directory outlives a finding.
    std::abort();
}

}  // namespace vane::fuzz
