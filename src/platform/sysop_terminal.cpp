/*
 * Joins the terminal on descriptors 0 and 1 to a session's Unix socket and copies bytes both ways.
 * The signal handlers go in first, then the directory is checked and the socket awaited, and the
 * terminal turns raw only once a session is connected, so the wait runs with its ordinary modes.
 * The stop handler just sets stop_flag, which both loops test and write_all gets through
 * stop_requested. raw_mode, restore and say share saved_valid: until it is set, restore leaves the
 * terminal alone.
 */
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix_io.h"
#include "platform/sysop_channel.h"
#include "platform/sysop_terminal.h"

namespace vane {

namespace {

constexpr unsigned char kDetachKey = 0x1D;  // Ctrl-]

struct termios saved;
// Set after `saved` is filled, because restore may run from a signal handler and must not apply
// empty settings.
volatile sig_atomic_t saved_valid = 0;
volatile sig_atomic_t stop_flag = 0;

void restore() {
    if (saved_valid) ::tcsetattr(0, TCSADRAIN, &saved);
}

void on_stop(int) { stop_flag = 1; }

void say(const std::string& text) {
    // Once raw mode has been set, a bare newline may no longer bring the cursor back to the first
    // column.
    std::string line = text + (saved_valid ? "\r\n" : "\n");
    ssize_t w = ::write(2, line.data(), line.size());
    (void)w;
}

bool stop_requested() { return stop_flag != 0; }

void raw_mode() {
    // Input that is not a terminal has no modes to change, so saved_valid stays 0 and restore does
    // nothing.
    if (::isatty(0) != 1) return;
    struct termios t;
    if (::tcgetattr(0, &t) != 0) return;
    saved = t;
    saved_valid = 1;
    (void)std::atexit(restore);
    set_raw_mode(t);
    ::tcsetattr(0, TCSADRAIN, &t);
}

// Connects to the session's socket, waiting for a session to start.
// Returns the connected socket, or -1 (the reason has been said).
int connect_to_session(const std::string& directory) {
    std::string path = sysop_socket_path(directory);
    if (path.empty()) {
        say("vane-sysop: " + directory + " is too long a path for the channel's socket");
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The extra byte is the terminating null. It fits because sysop_socket_path gives an empty
    // string for a path that is too long, handled above.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    bool told = false;
    while (!stop_flag) {
        std::string error;
        // Checked on each pass, since the directory can change during the wait. One that is
        // removed meanwhile is refused here, not made again.
        if (!check_channel_directory(directory, false, error)) {
            say("vane-sysop: refused: " + error);
            return -1;
        }
        // No socket yet means no session yet, so the wait goes on; a socket that fails its check
        // ends it.
        if (::access(path.c_str(), F_OK) == 0) {
            if (!check_channel_socket(path, error)) {
                say("vane-sysop: refused: " + error);
                return -1;
            }
            int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                say(std::string("vane-sysop: cannot make a socket: ") + std::strerror(errno));
                return -1;
            }
            // A failed connect, as on a socket file whose listener is gone, is not final: the
            // descriptor is closed and the next pass tries again.
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                struct ucred cred {};
                socklen_t len = sizeof cred;
                // The earlier check covers the socket's file; this one asks the kernel which
                // account is behind the connection itself.
                if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
                    (cred.uid != ::geteuid() && cred.uid != 0)) {
                    say("vane-sysop: refused: the session on " + path + " runs under another account");
                    ::close(fd);
                    return -1;
                }
                return fd;
            }
            ::close(fd);
        }
        if (!told) {
            say("vane-sysop: waiting for a VANE session on " + directory + " (Ctrl-C gives up)");
            told = true;
        }
        ::poll(nullptr, 0, 250);
    }
    return -1;
}

// Ctrl-C, SIGTERM and SIGHUP end the attachment; the fatal signals give
// the terminal back first.
void install_signals() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    // sa_flags stays 0, without SA_RESTART, so a signal breaks off a blocked read with EINTR and
    // the loops get to test stop_flag.
    sa.sa_handler = on_stop;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    restore_on_fatal_signals(restore, {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT});
    (void)::signal(SIGPIPE, SIG_IGN);
}

// Copies the session's output to the terminal and the sysop's keys to the
// session until either side ends, the sysop detaches or a signal stops it.
void relay(int fd) {
    unsigned char buf[4096];
    while (!stop_flag) {
        struct pollfd fds[2] = {{0, POLLIN, 0}, {fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Tests for any event, not just POLLIN: a hang-up or error must also reach the read, or
        // poll would keep returning at once.
        if (fds[1].revents != 0) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                say("\r\nvane-sysop: the session has ended");
                break;
            }
            (void)write_all(1, buf, static_cast<std::size_t>(n), stop_requested);
        }
        if (fds[0].revents != 0) {
            ssize_t n = ::read(0, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            // Keys typed before Ctrl-] are still sent, the rest is dropped: for the four bytes a,
            // b, 0x1D, c, keep is 2.
            auto* end = static_cast<unsigned char*>(std::memchr(buf, kDetachKey, static_cast<std::size_t>(n)));
            std::size_t keep = end != nullptr ? static_cast<std::size_t>(end - buf) : static_cast<std::size_t>(n);
            // SIGPIPE is ignored, so writing to a closed session gives an error here and does not
            // kill the process.
            if (!write_all(fd, buf, keep, stop_requested)) {
                say("\r\nvane-sysop: the session has ended");
                break;
            }
            if (end != nullptr) {
                say("\r\nvane-sysop: detached");
                break;
            }
        }
    }
}

}  // namespace

int attach_sysop_terminal(const char* directory) {
    install_signals();
    std::string error;
    // Creating the directory here lets the sysop start waiting before any session has used the
    // channel.
    if (!check_channel_directory(directory, true, error)) {
        say("vane-sysop: refused: " + error);
        return 1;
    }
    int fd = connect_to_session(directory);
    if (fd < 0) return 1;

    raw_mode();
    say(std::string("vane-sysop: attached to ") + directory + "; Ctrl-] detaches");

    relay(fd);
    ::close(fd);
    // The exit handler calls restore again, which just applies the same settings a second time.
    restore();
    return 0;
}

}  // namespace vane
