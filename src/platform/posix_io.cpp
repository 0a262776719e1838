/*
 * Writes whole buffers to a descriptor, edits terminal settings for raw mode, and runs a restore
 * callback before a fatal signal takes its default action.
 */
#include "platform/posix_io.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace vane {

namespace {

void (*fatal_restore)() = nullptr;

// The raised signal stays blocked until this handler returns, then meets the default action.
void on_fatal(int sig) {
    if (fatal_restore != nullptr) fatal_restore();
    (void)::signal(sig, SIG_DFL);
    (void)::raise(sig);
}

}  // namespace

// False may come after part of the bytes went out.
bool write_all(int fd, const void* bytes, std::size_t n, bool (*give_up)()) {
    const char* p = static_cast<const char*>(bytes);
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) {
                if (give_up != nullptr && give_up()) return false;
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A descriptor the host left non-blocking: wait until it
                // takes more.
                struct pollfd p_out = {fd, POLLOUT, 0};
                // The one-second limit lets give_up be asked again even while the descriptor stays
                // full.
                if (::poll(&p_out, 1, 1000) < 0 && errno != EINTR) return false;
                if (give_up != nullptr && give_up()) return false;
                continue;
            }
            return false;
        }
        // After a short write of 3000 of 8192 bytes, the next turn offers the remaining 5192.
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

void set_raw_mode(termios& t) {
    t.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_cflag |= CS8;
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

void restore_on_fatal_signals(void (*restore)(), std::initializer_list<int> signals) {
    // Set before the handlers are installed, so that a signal arriving at once finds it; a later
    // call replaces it for every signal.
    fatal_restore = restore;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_fatal;
    sa.sa_flags = SA_RESETHAND;
    for (int sig : signals) ::sigaction(sig, &sa, nullptr);
}

}  // namespace vane
