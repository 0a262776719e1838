// A fresh temporary directory that is the current directory for one test.
#pragma once

#include <string>

namespace vane::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    // Writes a file (relative names are inside the directory).
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::string path_;
    std::string old_cwd_;
};

}  // namespace vane::test
