/*
 * Makes a randomly named directory, moves the process into it, and on destruction moves back and
 * deletes the tree. The current directory belongs to the whole process, so objects that overlap
 * must end in reverse order. The file helpers take names starting with '/' as they are and put
 * others under the directory.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace vane::test {

TempDir::TempDir() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = ".";
    std::random_device seed;
    std::mt19937_64 random(seed());
    // A new name of its own: create_directory fails on one that exists.
    for (int attempt = 0;; ++attempt) {
        std::filesystem::path p = base / ("vane-test-" + std::to_string(random() % 1000000000000ULL));
        if (std::filesystem::create_directory(p, ec)) {
            path_ = p.generic_string();
            break;
        }
        // An existing name and a real error both lead to a retry; the 102nd failure aborts.
        if (attempt > 100) std::abort();
    }
    old_cwd_ = std::filesystem::current_path(ec).string();
    std::filesystem::current_path(path_, ec);
    if (ec) std::abort();
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!old_cwd_.empty()) {
        // Leaves first, because some systems refuse to delete a current directory.
        std::filesystem::current_path(old_cwd_, ec);
        if (ec) std::abort();
    }
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path p = name[0] == '/' ? std::filesystem::path(name) : std::filesystem::path(path_) / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

std::string TempDir::read(const std::string& name) const {
    std::filesystem::path p = name[0] == '/' ? std::filesystem::path(name) : std::filesystem::path(path_) / name;
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened gives an empty string, just like an empty file; `exists` tells
    // them apart.
    s << in.rdbuf();
    return s.str();
}

bool TempDir::exists(const std::string& name) const {
    std::filesystem::path p = name[0] == '/' ? std::filesystem::path(name) : std::filesystem::path(path_) / name;
    return std::filesystem::exists(p);
}

}  // namespace vane::test
