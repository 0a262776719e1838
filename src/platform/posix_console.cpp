#include "platform/posix_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vane {

namespace {

struct termios saved_termios;
volatile sig_atomic_t terminal_saved = 0;
int terminal_fd = -1;
volatile sig_atomic_t hangup_flag = 0;

void on_termination(int) { hangup_flag = 1; }

void on_fatal(int sig) {
    restore_terminal();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void restore_at_exit() { restore_terminal(); }

void install_signals() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocking read or poll returns EINTR
    sa.sa_handler = on_termination;
    ::sigaction(SIGHUP, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    sa.sa_handler = on_fatal;
    sa.sa_flags = SA_RESETHAND;
    for (int sig : {SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(sig, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

void restore_terminal() {
    if (terminal_saved && terminal_fd >= 0) ::tcsetattr(terminal_fd, TCSADRAIN, &saved_termios);
}

bool termination_requested() { return hangup_flag != 0; }

PosixConsole::PosixConsole(int in_fd, int out_fd, int local_fd)
    : in_fd_(in_fd), out_fd_(out_fd), local_fd_(local_fd) {}

PosixConsole::~PosixConsole() { flush(); }

void PosixConsole::start() {
    install_signals();
    input_is_tty_ = ::isatty(in_fd_) == 1;
    if (!input_is_tty_) return;
    struct termios t;
    if (::tcgetattr(in_fd_, &t) != 0) return;
    saved_termios = t;
    terminal_fd = in_fd_;
    terminal_saved = 1;
    std::atexit(restore_at_exit);
    t.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_cflag |= CS8;
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(in_fd_, TCSADRAIN, &t);
}

bool PosixConsole::caller_lost() {
    if (hangup_flag) lost_ = true;
    return lost_;
}

bool PosixConsole::fill(int timeout_ms) {
    if (caller_lost()) return false;
    struct pollfd p {};
    p.fd = in_fd_;
    p.events = POLLIN;
    int r = ::poll(&p, 1, timeout_ms);
    if (r < 0) {
        if (errno != EINTR) lost_ = true;
        caller_lost();
        return false;
    }
    if (r == 0) return false;
    unsigned char buf[256];
    ssize_t n = ::read(in_fd_, buf, sizeof buf);
    if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) return false;
        lost_ = true;
        return false;
    }
    if (n == 0) {
        lost_ = true;
        return false;
    }
    for (ssize_t i = 0; i < n; ++i) keys_.push_back(buf[i]);
    return true;
}

bool PosixConsole::key_waiting() {
    if (!keys_.empty()) return true;
    fill(0);
    return !keys_.empty();
}

int PosixConsole::read_byte() {
    while (keys_.empty()) {
        if (caller_lost()) return -1;
        flush();
        fill(1000);
    }
    unsigned char c = keys_.front();
    keys_.pop_front();
    return c;
}

bool PosixConsole::wait_for_key(int ms) {
    if (!keys_.empty()) return true;
    flush();
    if (caller_lost()) return false;
    fill(ms < 0 ? 0 : ms);
    return !keys_.empty();
}

void PosixConsole::write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) {
                if (hangup_flag) return;
                continue;
            }
            if (fd == out_fd_) lost_ = true;
            return;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void PosixConsole::write_caller(const char* bytes, std::size_t n) {
    if (lost_) return;
    out_.append(bytes, n);
    if (out_.size() >= 8192) flush();
}

void PosixConsole::write_local(const char* bytes, std::size_t n) { write_all(local_fd_, bytes, n); }

void PosixConsole::flush() {
    if (out_.empty()) return;
    if (!lost_) write_all(out_fd_, out_.data(), out_.size());
    out_.clear();
}

}  // namespace vane
