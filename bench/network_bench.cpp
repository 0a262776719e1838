// The network screen against reading its files: on the board of the chain
// file, show_network_statistics with its lists loaded afresh each time,
// and the reads of every network's CALLOUT.NET and CONTACT.NET in 64 KiB
// blocks alone, in interleaved pairs. Output goes to the real console.
//
//   vane-bench-network CHAIN.TXT RUNS OUT
// Writes to the file OUT "screen_ms", "read_ms" (medians) and "ratio" (the median of the
// pairs' ratios), then the peak memory "maxrss_kb".
#include <sys/resource.h>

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
    static std::vector<char> block(64 * 1024);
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
    std::vector<double> screens, reads, ratios;
    for (int i = 0; i < runs; ++i) {
        double r = read_both_files();
        double s = screen();
        reads.push_back(r);
        screens.push_back(s);
        ratios.push_back(s / r);
    }
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::FILE* out = std::fopen(argv[3], "w");
    if (out == nullptr) return 2;
    std::fprintf(out, "screen_ms %.3f\nread_ms %.3f\nratio %.3f\nmaxrss_kb %ld\n", median(screens) * 1000,
                 median(reads) * 1000, median(ratios), ru.ru_maxrss);
    std::fclose(out);
    return 0;
}
