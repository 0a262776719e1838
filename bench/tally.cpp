// The user-list tally against the limit of reading the same file.
//
// Writes a USER.LST of 65,535 users (64 MiB) into a temporary directory,
// reads it once so that it sits in the page cache, then times the tally
// and the same reads of 64 KiB blocks without the tally, in interleaved
// pairs. Prints the medians and the median of the pairs' ratios; the goal
// is at most 1.2, and a peak memory under 4 MiB.
//
// Usage: bench_tally [--runs N] [--keep DIR] [--figures] [--users N]
//        (--figures: also "tally_ms", "read_ms" and "peak_kib" lines, for
//        bench/run)
//        bench_tally --tally-only DIR   (tallies DIR/USER.LST once; used to
//                                        measure the peak memory of a tally
//                                        in a fresh process)
// Exit status 0 when the goals are met, 1 when not, 2 on a failure.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bbsdata/bbs_files.h"
#include "bbsdata/bbsdata_state.h"
#include "bbsdata/user_record.h"
#include "bbsdata/user_tally.h"
#include "door/door_session.h"
#include "door/door_state.h"
#include "door/text.h"
#include "platform/platform.h"
#include "tests/support/record_fields.h"

namespace {

using vane::UserRecord;

int kUsers = 65535;  // --users N: another size
constexpr double kGoalRatio = 1.2;
constexpr long kGoalPeakKib = 4 * 1024;

// Output goes nowhere; nothing waits.
class NullConsole : public vane::Console {
public:
    bool key_waiting() override { return false; }
    int read_byte() override { return -1; }
    bool wait_for_key(int) override { return false; }
    void write_caller(const char*, std::size_t) override {}
    void write_local(const char*, std::size_t) override {}
    void flush() override {}
    bool caller_lost() override { return false; }
};

class FixedClock : public vane::Clock {
public:
    std::int64_t now() override { return 800000000; }
    std::int64_t now_ms() override { return 800000000000LL; }
    vane::LocalTime local(std::int64_t) override { return {}; }
    std::int64_t make_time(const vane::LocalTime&) override { return 0; }
    void delay_ms(int) override {}
};

bool write_user_list(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::mt19937 rng(1994);
    UserRecord r;
    bool ok = std::fwrite(r.bytes, 1, UserRecord::kSize, f) == UserRecord::kSize;
    for (int n = 1; n <= kUsers && ok; ++n) {
        r = {};
        char handle[32];
        std::snprintf(handle, sizeof handle, "USER NUMBER %d", n);
        vane::put_field_text(r.bytes, 0, 31, handle);
        r.bytes[496] = (rng() % 3) != 0 ? 'M' : 'F';
        r.bytes[575] = static_cast<std::uint8_t>(18 + rng() % 60);
        r.bytes[576] = (n % 50 == 0) ? 1 : 0;
        r.bytes[584] = static_cast<std::uint8_t>(rng() % 256);
        for (std::size_t off : {694, 696, 698, 714, 716, 720, 722})
            vane::put_le16(r.bytes, off, static_cast<std::uint16_t>(rng()));
        vane::put_le32(r.bytes, 788, static_cast<std::uint32_t>(rng()));
        vane::put_le32(r.bytes, 792, static_cast<std::uint32_t>(rng()));
        vane::put_le_float(r.bytes, 876, static_cast<float>(rng() % 10000000) / 7.0f);
        ok = std::fwrite(r.bytes, 1, UserRecord::kSize, f) == UserRecord::kSize;
    }
    return std::fclose(f) == 0 && ok;
}

void prepare(const std::string& dir, NullConsole& console, FixedClock& clock) {
    vane::platform.console = &console;
    vane::platform.clock = &clock;
    vane::reset_door_state();
    vane::reset_bbsdata_state();
    vane::copy_text(vane::door_session.data_directory, (dir + "/").c_str(), 80);
    vane::put_le16(vane::bbs_status.bytes, 71, static_cast<std::uint16_t>(kUsers));
}

double tally_seconds() {
    vane::reset_user_tally();
    auto start = std::chrono::steady_clock::now();
    (void)vane::tally_user_list({true, true});
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same reads the tally makes, without the tally: the file in blocks of
// 64 records (64 KiB) into one block-sized buffer. The limit.
double chunked_read_seconds(const std::string& path, std::size_t size, char* buffer) {
    constexpr std::size_t kBlock = 64 * 1024;
    auto start = std::chrono::steady_clock::now();
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    std::size_t got = 0;
    volatile unsigned char seen = 0;
    while (got < size) {
        ssize_t n = ::read(fd, buffer, kBlock);
        if (n <= 0) break;
        seen = seen + static_cast<unsigned char>(buffer[0]);
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got != size) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The peak resident memory (VmHWM) of this process so far, in KiB.
long own_peak_kib() {
    long kib = -1;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr)
            if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
        std::fclose(f);
    }
    return kib;
}

// Peak resident memory of a fresh process that tallies the list once (a
// fresh image: the counter of a forked child would start at this
// process's size).
long tally_peak_kib(const char* self, const std::string& dir) {
    std::string command = std::string("'") + self + "' --tally-only '" + dir + "'";
    std::FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return -1;
    long kib = -1;
    if (std::fscanf(p, "%ld", &kib) != 1) kib = -1;
    if (::pclose(p) != 0) return -1;
    return kib;
}

}  // namespace

int main(int argc, char** argv) {
    NullConsole console;
    FixedClock clock;
    if (argc == 3 && std::strcmp(argv[1], "--tally-only") == 0) {
        prepare(argv[2], console, clock);
        (void)vane::tally_user_list({true, true});
        std::printf("%ld\n", own_peak_kib());
        return vane::user_tally.tallied ? 0 : 1;
    }
    int runs = 7;
    std::string keep;
    bool figures = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--figures") == 0) figures = true;
        if (i + 1 < argc && std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[++i]);
        else if (i + 1 < argc && std::strcmp(argv[i], "--keep") == 0) keep = argv[++i];
        else if (i + 1 < argc && std::strcmp(argv[i], "--users") == 0) kUsers = std::atoi(argv[++i]);
    }
    if (runs < 1) runs = 1;

    char pattern[] = "/tmp/vane-tally-XXXXXX";
    std::string dir = keep;
    if (dir.empty()) {
        if (::mkdtemp(pattern) == nullptr) return 2;
        dir = pattern;
    }
    std::string path = dir + "/USER.LST";
    std::size_t size = static_cast<std::size_t>(kUsers + 1) * UserRecord::kSize;
    if (!write_user_list(path)) {
        std::fprintf(stderr, "bench_tally: cannot write %s\n", path.c_str());
        return 2;
    }
    std::unique_ptr<char[]> buffer(new char[size]);
    chunked_read_seconds(path, size, buffer.get());  // into the page cache

    prepare(dir, console, clock);
    // Interleaved pairs; the figures are medians, the ratio the median of
    // the pairs' ratios, so a moment of load on a shared machine weighs on
    // one pair only.
    std::vector<double> tallies, reads, ratios;
    for (int i = 0; i < runs; ++i) {
        double r = chunked_read_seconds(path, size, buffer.get());
        double t = tally_seconds();
        if (r <= 0) return 2;
        reads.push_back(r);
        tallies.push_back(t);
        ratios.push_back(t / r);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    double best_tally = median(tallies);
    double best_read = median(reads);
    long peak = tally_peak_kib(argv[0], dir);
    if (keep.empty()) {
        std::remove(path.c_str());
        ::rmdir(dir.c_str());
    }
    if (peak < 0) {
        std::fprintf(stderr, "bench_tally: the tally-only run failed\n");
        return 2;
    }
    double ratio = median(ratios);
    bool ok = ratio <= kGoalRatio && peak < kGoalPeakKib;
    std::printf("tally: %d users (%zu MiB) from the page cache in %.1f ms; the same 64 KiB reads alone %.1f ms; "
                "ratio %.2f (goal <= %.1f); peak memory of a tally %ld KiB (goal < %ld KiB) %s\n",
                kUsers, size >> 20, best_tally * 1000, best_read * 1000, ratio, kGoalRatio, peak, kGoalPeakKib,
                ok ? "ok" : "MISSED");
    if (figures) std::printf("tally_ms %.3f\nread_ms %.3f\npeak_kib %ld\n", best_tally * 1000, best_read * 1000, peak);
    return ok ? 0 : 1;
}
