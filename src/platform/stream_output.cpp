#include "platform/stream_output.h"

#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_clock.h"
#include "platform/posix_console.h"

namespace vane {

namespace {

volatile sig_atomic_t wakeup_installed = 0;
// Whether the wakeup timer is running: from a write until its signal or
// end_write_wakeup().
volatile sig_atomic_t wakeup_armed = 0;

void on_wakeup(int) { wakeup_armed = 0; }

// One signal a second from now: it makes a blocked write(2) return (a
// short count or EINTR).
void arm_wakeup() {
    struct itimerval t {};
    t.it_value.tv_sec = 1;
    wakeup_armed = 1;
    ::setitimer(ITIMER_REAL, &t, nullptr);
}

StreamWrite write_with_wakeups(int fd, const char* p, std::size_t n, std::int64_t stall_ms) {
    if (!wakeup_installed) install_write_wakeup();
    if (!wakeup_armed) arm_wakeup();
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
        if (!wakeup_armed) arm_wakeup();
        w = ::write(fd, p, n);
    }
}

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
    StreamWrite result =
        termination_requested() ? StreamWrite::kTerminated : write_with_wakeups(fd, p, n, stall_ms);
    // A write that did not get through ends the burst.
    if (result != StreamWrite::kWritten) end_write_wakeup();
    return result;
}

void end_write_wakeup() {
    if (!wakeup_armed) return;
    wakeup_armed = 0;
    // The same timer, stopped by the call a signal handler may make.
    (void)::alarm(0);
}

}  // namespace vane
