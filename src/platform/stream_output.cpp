#include "platform/stream_output.h"

#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_console.h"

namespace vane {

namespace {

volatile sig_atomic_t wakeup_installed = 0;

void on_wakeup(int) {}

std::int64_t monotonic_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A one-second repeating timer while a write may block: its signal makes a
// blocked write(2) return (a short count or EINTR).
class WakeupTimer {
public:
    WakeupTimer() {
        struct itimerval t {};
        t.it_value.tv_sec = 1;
        t.it_interval.tv_sec = 1;
        ::setitimer(ITIMER_REAL, &t, nullptr);
    }
    ~WakeupTimer() {
        struct itimerval off {};
        ::setitimer(ITIMER_REAL, &off, nullptr);
    }
    WakeupTimer(const WakeupTimer&) = delete;
    WakeupTimer& operator=(const WakeupTimer&) = delete;
};

}  // namespace

void install_write_wakeup() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: the interrupted write returns
    sa.sa_handler = on_wakeup;
    ::sigaction(SIGALRM, &sa, nullptr);
    wakeup_installed = 1;
}

StreamWrite write_to_stream(int fd, const char* p, std::size_t n, std::int64_t stall_ms) {
    if (n == 0) return StreamWrite::kWritten;
    if (termination_requested()) return StreamWrite::kTerminated;
    if (!wakeup_installed) install_write_wakeup();
    WakeupTimer timer;
    std::int64_t last_progress = monotonic_ms();
    ssize_t w = ::write(fd, p, n);
    for (;;) {
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
            if (n == 0) return StreamWrite::kWritten;
            last_progress = monotonic_ms();
        } else if (w < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return StreamWrite::kFailed;
        }
        if (termination_requested()) return StreamWrite::kTerminated;
        if (monotonic_ms() - last_progress >= stall_ms) return StreamWrite::kStalled;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor left non-blocking: wait until it takes more.
            struct pollfd out = {fd, POLLOUT, 0};
            ::poll(&out, 1, 1000);
            if (termination_requested()) return StreamWrite::kTerminated;
            if (monotonic_ms() - last_progress >= stall_ms) return StreamWrite::kStalled;
        }
        w = ::write(fd, p, n);
    }
}

}  // namespace vane
