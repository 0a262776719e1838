// The network screen against reading its files: on the board of the chain
// file, show_network_statistics with its lists loaded afresh each time,
// and the reads of every network's CALLOUT.NET and CONTACT.NET alone, in
// the screen's blocks, in interleaved runs. Output goes to the real console.
// Beside them, for comparison, the system calls the screen cannot do
// without, made plainly: its sysop log entry appended, those reads, each
// DEAD.NET looked at and the screen's bytes written in one piece.
//
//   vane-bench-network CHAIN.TXT RUNS OUT
// Writes to the file OUT "screen_ms", "read_ms", "calls_ms" (medians),
// "ratio" and "calls_ratio" (the medians of the runs' ratios of the screen
// to the reads and to the calls), then the peak memory "maxrss_kb".
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bbsdata/bbs_files.h"
#include "bbsdata/network_lists.h"
#include "bbsdata/networks.h"
#include "door/door_session.h"
#include "platform/dos_files.h"
#include "platform/platform.h"
#include "platform/posix_clock.h"
#include "platform/posix_console.h"
#include "stats/network_stats.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

double read_both_files() {
    static std::vector<char> block(vane::kNetworkBlockSize);
    auto start = std::chrono::steady_clock::now();
    for (std::int16_t i = 0; i < vane::network_list.count; ++i) {
        const vane::NetworkEntry& net = vane::network_list.entries[static_cast<std::size_t>(i)];
        for (const char* name : {"CALLOUT.NET", "CONTACT.NET"}) {
            vane::ReadFile f(vane::dos_join(net.network_dir, name).c_str());
            if (!f.is_open()) continue;
            while (f.read(block.data(), block.size()) > 0) {
            }
        }
    }
    return seconds_since(start);
}

// The calls the screen makes that no screen of these files can do without.
double same_calls(const std::string& log_entry, const std::string& screen_bytes) {
    auto start = std::chrono::steady_clock::now();
    int log = ::open(vane::door_session.sysop_log_path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (log >= 0) {
        if (::write(log, log_entry.data(), log_entry.size()) < 0) std::exit(1);
        ::close(log);
    }
    read_both_files();
    for (std::int16_t i = 0; i < vane::network_list.count; ++i) {
        const vane::NetworkEntry& net = vane::network_list.entries[static_cast<std::size_t>(i)];
        struct stat st;
        (void)::stat(vane::dos_join(net.network_dir, "DEAD.NET").c_str(), &st);
    }
    for (std::size_t done = 0; done < screen_bytes.size();) {
        ssize_t w = ::write(1, screen_bytes.data() + done, screen_bytes.size() - done);
        if (w <= 0) std::exit(1);
        done += static_cast<std::size_t>(w);
    }
    return seconds_since(start);
}

// Hands everything on to the real console, keeping a copy of what the
// caller is sent.
class RecordingConsole : public vane::Console {
public:
    explicit RecordingConsole(vane::Console& real) : real_(real) {}
    bool key_waiting() override { return real_.key_waiting(); }
    int read_byte() override { return real_.read_byte(); }
    bool wait_for_key(int ms) override { return real_.wait_for_key(ms); }
    void write_caller(const char* bytes, std::size_t n) override {
        sent.append(bytes, n);
        real_.write_caller(bytes, n);
    }
    void write_local(const char* bytes, std::size_t n) override { real_.write_local(bytes, n); }
    void flush() override { real_.flush(); }
    bool caller_lost() override { return real_.caller_lost(); }
    std::size_t output_between_key_tests() override { return real_.output_between_key_tests(); }
    bool output_is_terminal() override { return real_.output_is_terminal(); }

    std::string sent;

private:
    vane::Console& real_;
};

// The bytes that `n` bytes at the end of the file `name` hold.
std::string last_bytes(const char* name, long n) {
    vane::ReadFile f(name);
    std::string bytes(static_cast<std::size_t>(std::max(0L, n)), '\0');
    if (n <= 0 || !f.is_open() || !f.seek(f.length() - n) || f.read(bytes.data(), bytes.size()) != bytes.size())
        std::exit(1);
    return bytes;
}

double screen() {
    for (std::int16_t i = 0; i < vane::network_list.count; ++i) {
        vane::discard_network_lists(vane::network_list.entries[static_cast<std::size_t>(i)]);
    }
    auto start = std::chrono::steady_clock::now();
    if (vane::show_network_statistics()) std::exit(1);
    vane::platform.console->flush();
    return seconds_since(start);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    static vane::PosixConsole console;
    static vane::PosixClock clock;
    console.start();
    vane::platform.console = &console;
    vane::platform.clock = &clock;
    if (vane::start_session(2, argv) != 0) return 1;
    if (vane::load_bbs_files()) return 1;
    int runs = std::max(1, std::atoi(argv[2]));

    // One visit first, to learn what the calls write.
    RecordingConsole recording(console);
    vane::platform.console = &recording;
    const long log_before = std::max(0L, vane::file_size(vane::door_session.sysop_log_path));
    (void)screen();
    vane::platform.console = &console;
    const std::string log_entry = last_bytes(vane::door_session.sysop_log_path,
                                             vane::file_size(vane::door_session.sysop_log_path) - log_before);

    std::vector<double> screens, reads, calls, ratios, calls_ratios;
    for (int i = 0; i < runs; ++i) {
        // Each run in its turn first, so that none always follows another.
        double r = 0, c = 0, s = 0;
        for (int k = 0; k < 3; ++k) {
            switch ((i + k) % 3) {
                case 0: r = read_both_files(); break;
                case 1: c = same_calls(log_entry, recording.sent); break;
                default: s = screen(); break;
            }
        }
        reads.push_back(r);
        calls.push_back(c);
        screens.push_back(s);
        ratios.push_back(s / r);
        calls_ratios.push_back(s / c);
    }
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::FILE* out = std::fopen(argv[3], "w");
    if (out == nullptr) return 2;
    std::fprintf(out, "screen_ms %.3f\nread_ms %.3f\ncalls_ms %.3f\nratio %.3f\ncalls_ratio %.3f\nmaxrss_kb %ld\n",
                 median(screens) * 1000, median(reads) * 1000, median(calls) * 1000, median(ratios),
                 median(calls_ratios), ru.ru_maxrss);
    std::fclose(out);
    return 0;
}
