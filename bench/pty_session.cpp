// Runs a program in a fresh pseudo-terminal, as a caller's terminal would,
// and measures it: how long until a text first appears, the CPU time it
// spends while a script lets it sit idle, its peak resident memory and its
// whole run time. The terminal side reads everything as fast as it comes
// and throws it away (after matching), like a fast terminal.
//
//   vane-bench-pty [options] -- program [arguments...]
//     --cwd DIR        run the program there
//     --until TEXT     stop (SIGKILL) once TEXT has appeared; report its time
//     --repeat N       with --until: N runs, report the fastest and the median
//     --script FILE    follow FILE (below), then read to the end of the run
//     --timeout S      longest wait for one expected text (default 60)
//     --cols C --rows R  the terminal's size (default 80 by 25)
//     --log FILE       keep everything the program wrote in FILE
//     --raw            the terminal in raw mode before the program starts
//                      (as VANE sets its own), for programs like cat
//
// Script lines: "expect TEXT" waits for TEXT in the output with escape
// sequences removed, after the previous match; "send KEYS" types KEYS
// (\r, \n, \e, \\ and \xHH understood); "idle S" lets the program sit for S
// seconds while a busy loop runs beside it, and reports the CPU time of
// both; "# ..." is a comment.
//
// The report is one "name value" line per figure, times in milliseconds:
// until_ms, until_min_ms, until_median_ms, until_cpu_median_ms (the
// program's CPU time up to the text), wall_ms, cpu_ms, maxrss_kb, exit,
// idle_cpu_ms, busy_cpu_ms, output_bytes.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "vane-bench-pty: %s\n", what);
    std::exit(2);
}

struct Options {
    std::string cwd;
    std::string until;
    std::string script;
    int repeat = 1;
    double timeout_s = 60;
    int cols = 80;
    int rows = 25;
    std::string log;
    bool raw = false;
    std::vector<char*> argv;
};

// The program's output as a terminal user reads it: escape sequences
// (ESC [ ... final byte, and ESC with one other byte) left out.
class PlainText {
public:
    void feed(const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            unsigned char c = static_cast<unsigned char>(p[i]);
            switch (state_) {
                case 0:
                    if (c == 27)
                        state_ = 1;
                    else
                        text_ += static_cast<char>(c);
                    break;
                case 1: state_ = (c == '[') ? 2 : 0; break;
                default:
                    if (c >= 0x40 && c <= 0x7e) state_ = 0;
                    break;
            }
        }
    }
    // Finds `needle` after the previous match; moves past it when found.
    // The text already searched for the same needle is not searched again,
    // so that waiting for a prompt behind megabytes of output costs no
    // more than reading them once.
    bool take(const std::string& needle) {
        if (needle != needle_) {
            needle_ = needle;
            searched_ = pos_;
        }
        std::size_t at = text_.find(needle, searched_ > pos_ ? searched_ : pos_);
        if (at == std::string::npos) {
            // A match can still start in the last needle.size() - 1 bytes.
            if (text_.size() >= needle.size()) searched_ = text_.size() - needle.size() + 1;
            return false;
        }
        pos_ = at + needle.size();
        searched_ = pos_;
        // What lies behind the match is never searched again.
        if (pos_ > (1u << 20)) {
            text_.erase(0, pos_);
            pos_ = 0;
            searched_ = 0;
        }
        return true;
    }

private:
    std::string text_;
    std::size_t pos_ = 0;       // where the next search starts
    std::size_t searched_ = 0;  // no match of needle_ starts before this
    std::string needle_;
    int state_ = 0;
};

struct Child {
    pid_t pid = -1;
    int master = -1;
    double started_ms = 0;
    bool eof = false;
    bool match = true;  // keep the text for expect
    std::FILE* log = nullptr;
    std::size_t bytes = 0;
    PlainText plain;
};

Child spawn(const Options& o) {
    struct winsize ws {};
    ws.ws_col = static_cast<unsigned short>(o.cols);
    ws.ws_row = static_cast<unsigned short>(o.rows);
    Child c;
    c.started_ms = now_ms();
    c.pid = forkpty(&c.master, nullptr, nullptr, &ws);
    if (c.pid < 0) fail("forkpty failed");
    if (!o.log.empty()) c.log = std::fopen(o.log.c_str(), "wbe");
    if (c.pid == 0) {
        if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
        if (o.raw) {
            struct termios t;
            if (tcgetattr(0, &t) == 0) {
                cfmakeraw(&t);
                tcsetattr(0, TCSANOW, &t);
            }
        }
        setenv("TERM", "xterm", 1);
        execvp(o.argv[0], o.argv.data());
        _exit(127);
    }
    return c;
}

// Reads what is there within `wait_ms`; false at the end of the output.
bool pump(Child& c, int wait_ms) {
    if (c.eof) return false;
    struct pollfd p = {c.master, POLLIN, 0};
    int r = poll(&p, 1, wait_ms);
    if (r < 0 && errno != EINTR) fail("poll failed");
    if (r <= 0) return true;
    char buf[65536];
    ssize_t n = read(c.master, buf, sizeof buf);
    if (n <= 0) {
        // EIO: every descriptor of the terminal's program side is closed.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
        c.eof = true;
        return false;
    }
    c.bytes += static_cast<std::size_t>(n);
    if (c.log != nullptr) std::fwrite(buf, 1, static_cast<std::size_t>(n), c.log);
    if (c.match) c.plain.feed(buf, static_cast<std::size_t>(n));
    return true;
}

void expect(Child& c, const std::string& text, double timeout_s) {
    double end = now_ms() + timeout_s * 1000;
    while (!c.plain.take(text)) {
        if (!pump(c, 50) && !c.plain.take(text)) {
            std::fprintf(stderr, "vane-bench-pty: the program ended before \"%s\"\n", text.c_str());
            std::exit(3);
        }
        if (now_ms() > end) {
            std::fprintf(stderr, "vane-bench-pty: \"%s\" did not come within %.0f s\n", text.c_str(), timeout_s);
            kill(c.pid, SIGKILL);
            std::exit(3);
        }
    }
}

void send(Child& c, const std::string& keys) {
    const char* p = keys.data();
    std::size_t n = keys.size();
    while (n > 0) {
        ssize_t w = write(c.master, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            fail("write to the terminal failed");
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char e = s[++i];
        switch (e) {
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 'e': out += '\x1b'; break;
            case 'x':
                if (i + 2 < s.size()) {
                    out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
                    i += 2;
                }
                break;
            default: out += e; break;
        }
    }
    return out;
}

// CPU time of a running process, from the scheduler's own account.
double process_cpu_ms(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid));
    if (std::FILE* f = std::fopen(path, "r")) {
        unsigned long long ns = 0;
        int got = std::fscanf(f, "%llu", &ns);
        std::fclose(f);
        if (got == 1) return ns / 1e6;
    }
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return -1;
    char line[2048];
    double ms = -1;
    if (std::fgets(line, sizeof line, f) != nullptr) {
        const char* p = std::strrchr(line, ')');
        unsigned long utime = 0;
        unsigned long stime = 0;
        if (p != nullptr &&
            std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) == 2)
            ms = (utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::fclose(f);
    return ms;
}

double rusage_cpu_ms(const struct rusage& ru) {
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
}

// Lets the program sit for `seconds` while a busy loop runs for the same
// seconds in a process of its own.
void idle(Child& c, double seconds) {
    pid_t busy = fork();
    if (busy < 0) fail("fork failed");
    if (busy == 0) {
        double end = now_ms() + seconds * 1000;
        volatile unsigned long spin = 0;
        while (now_ms() < end)
            for (int i = 0; i < 10000; ++i) spin = spin + 1;
        _exit(0);
    }
    double before = process_cpu_ms(c.pid);
    double end = now_ms() + seconds * 1000;
    while (now_ms() < end) pump(c, static_cast<int>(std::max(1.0, end - now_ms())));
    double after = process_cpu_ms(c.pid);
    int status = 0;
    struct rusage ru {};
    if (wait4(busy, &status, 0, &ru) < 0) fail("wait4 failed");
    std::printf("idle_cpu_ms %.3f\n", after - before);
    std::printf("busy_cpu_ms %.3f\n", rusage_cpu_ms(ru));
}

void finish(Child& c, double timeout_s) {
    double end = now_ms() + timeout_s * 1000;
    while (pump(c, 100)) {
        if (now_ms() > end) {
            kill(c.pid, SIGKILL);
            fail("the program did not end");
        }
    }
    int status = 0;
    struct rusage ru {};
    if (wait4(c.pid, &status, 0, &ru) < 0) fail("wait4 failed");
    double wall = now_ms() - c.started_ms;
    close(c.master);
    if (c.log != nullptr) std::fclose(c.log);
    std::printf("wall_ms %.3f\n", wall);
    std::printf("cpu_ms %.3f\n", rusage_cpu_ms(ru));
    std::printf("maxrss_kb %ld\n", ru.ru_maxrss);
    std::printf("output_bytes %zu\n", c.bytes);
    std::printf("exit %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

void run_script(const Options& o) {
    std::FILE* f = std::fopen(o.script.c_str(), "r");
    if (f == nullptr) fail("cannot open the script");
    std::vector<std::string> lines;
    char line[4096];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        std::string s = line;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        lines.push_back(s);
    }
    std::fclose(f);
    Child c = spawn(o);
    for (const std::string& s : lines) {
        if (s.empty() || s[0] == '#') continue;
        if (s.rfind("expect ", 0) == 0)
            expect(c, unescape(s.substr(7)), o.timeout_s);
        else if (s.rfind("send ", 0) == 0)
            send(c, unescape(s.substr(5)));
        else if (s.rfind("idle ", 0) == 0)
            idle(c, std::atof(s.c_str() + 5));
        else
            fail(("unknown script line: " + s).c_str());
    }
    finish(c, o.timeout_s);
}

void run_until(const Options& o) {
    std::vector<double> times;
    std::vector<double> cpu;
    for (int i = 0; i < o.repeat; ++i) {
        Child c = spawn(o);
        expect(c, o.until, o.timeout_s);
        times.push_back(now_ms() - c.started_ms);
        kill(c.pid, SIGKILL);
        int status = 0;
        struct rusage ru {};
        wait4(c.pid, &status, 0, &ru);
        cpu.push_back(rusage_cpu_ms(ru));
        close(c.master);
    }
    std::sort(cpu.begin(), cpu.end());
    std::printf("until_cpu_median_ms %.3f\n", cpu[cpu.size() / 2]);
    std::sort(times.begin(), times.end());
    std::printf("until_min_ms %.3f\n", times.front());
    std::printf("until_median_ms %.3f\n", times[times.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(("missing value of " + a).c_str());
            return argv[++i];
        };
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--cwd")
            o.cwd = value();
        else if (a == "--until")
            o.until = value();
        else if (a == "--repeat")
            o.repeat = std::max(1, std::atoi(value().c_str()));
        else if (a == "--script")
            o.script = value();
        else if (a == "--timeout")
            o.timeout_s = std::atof(value().c_str());
        else if (a == "--cols")
            o.cols = std::atoi(value().c_str());
        else if (a == "--rows")
            o.rows = std::atoi(value().c_str());
        else if (a == "--log")
            o.log = value();
        else if (a == "--raw")
            o.raw = true;
        else
            fail(("unknown option " + a).c_str());
    }
    for (; i < argc; ++i) o.argv.push_back(argv[i]);
    if (o.argv.empty()) fail("no program given");
    o.argv.push_back(nullptr);
    signal(SIGPIPE, SIG_IGN);
    if (!o.until.empty())
        run_until(o);
    else if (!o.script.empty())
        run_script(o);
    else {
        Child c = spawn(o);
        c.match = false;
        finish(c, o.timeout_s);
    }
    std::fflush(stdout);
    return 0;
}
