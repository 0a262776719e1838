// The least a door can do before its first prompt, to measure VANE's
// start-up against: read the chain file and the same host files VANE reads
// by then (VANE.CFG, CONFIG.DAT, STATUS.DAT, NETWORKS.DAT, the caller's
// USER.LST record, VANEGRT.TXT), write a prompt and wait for a key.
//
//   vane-bench-minimal CHAIN.TXT
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads the whole file (or its first `limit` bytes); empty when missing.
std::string slurp(const std::string& path, std::size_t limit = 1 << 20) {
    std::string data;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return data;
    char buf[8192];
    std::size_t n;
    while (data.size() < limit && (n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    std::fclose(f);
    return data;
}

// Line `n` (1-based) of a CR LF text, without its line end.
std::string line_of(const std::string& text, int n) {
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
        start = text.find('\n', start);
        if (start == std::string::npos) return "";
        ++start;
    }
    std::size_t end = text.find_first_of("\r\n", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    std::string chain = slurp(argv[1], 1024);
    long user = std::strtol(line_of(chain, 1).c_str(), nullptr, 10);
    std::string data_dir = line_of(chain, 18);
    std::string options = slurp("VANE.CFG");
    std::string config = slurp("CONFIG.DAT");
    std::string status = slurp(data_dir + "STATUS.DAT");
    std::string networks_dir = config.size() > 204 ? std::string(config.c_str() + 204) : std::string();
    std::string networks = slurp(networks_dir + "NETWORKS.DAT");
    char record[1024] = {};
    if (std::FILE* f = std::fopen((data_dir + "USER.LST").c_str(), "rb")) {
        std::fseek(f, user * 1024L, SEEK_SET);
        if (std::fread(record, 1, sizeof record, f) != sizeof record) record[0] = 0;
        std::fclose(f);
    }
    std::string greetings = slurp("VANEGRT.TXT");
    char prompt[128];
    int n = std::snprintf(prompt, sizeof prompt, "%zu %zu %zu %zu %zu %.8s [PAUSE]", options.size(), config.size(),
                          status.size(), networks.size(), greetings.size(), record);
    if (write(1, prompt, static_cast<std::size_t>(n)) < 0) return 1;
    char key;
    return read(0, &key, 1) == 1 ? 0 : 1;
}
