#include "tests/support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vane::test {

TempDir::TempDir() {
    char tmpl[] = "/tmp/vane-test-XXXXXX";
    path_ = ::mkdtemp(tmpl);
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) != nullptr) old_cwd_ = cwd;
    if (::chdir(path_.c_str()) != 0) std::abort();
}

TempDir::~TempDir() {
    if (!old_cwd_.empty() && ::chdir(old_cwd_.c_str()) != 0) std::abort();
    std::error_code ec;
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
    s << in.rdbuf();
    return s.str();
}

bool TempDir::exists(const std::string& name) const {
    std::filesystem::path p = name[0] == '/' ? std::filesystem::path(name) : std::filesystem::path(path_) / name;
    return std::filesystem::exists(p);
}

}  // namespace vane::test
