#include "platform/posix_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/fd_stream.h"
#include "platform/posix_clock.h"
#include "platform/posix_io.h"
#include "platform/stream_output.h"

namespace vane {

namespace {

struct termios saved_termios;
volatile sig_atomic_t terminal_saved = 0;
int terminal_fd = -1;
volatile sig_atomic_t hangup_flag = 0;
bool restore_registered = false;

void on_termination(int) { hangup_flag = 1; }

void restore_at_exit() { restore_terminal(); }

void install_signals() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocking read or poll returns EINTR
    sa.sa_handler = on_termination;
    ::sigaction(SIGHUP, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    restore_on_fatal_signals(restore_terminal, {SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT});
    // A write to a caller who is gone is an error, not the end of VANE.
    (void)::signal(SIGPIPE, SIG_IGN);
    install_write_wakeup();
    // A write past the file-size limit is a failed write (EFBIG), handled
    // as a full disk is, not the end of VANE.
    (void)::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

void restore_terminal() {
    // The drain must not be cut short by a write's wakeup.
    end_write_wakeup();
    if (terminal_saved && terminal_fd >= 0) ::tcsetattr(terminal_fd, TCSADRAIN, &saved_termios);
}

bool termination_requested() { return hangup_flag != 0; }

void reset_termination_request() { hangup_flag = 0; }

PosixConsole::PosixConsole(int in_fd, int out_fd, int local_fd)
    : stream_(std::make_unique<FdStream>(in_fd, out_fd)), in_fd_(in_fd), local_fd_(local_fd) {
    local_is_caller_stream_ = stream_->same_as(local_fd_);
}

void PosixConsole::use_stream(std::unique_ptr<CallerStream> stream) {
    stream_ = std::move(stream);
    separate_line_ = true;
    local_is_caller_stream_ = stream_->same_as(local_fd_);
}

PosixConsole::~PosixConsole() {
    flush();
    channel_.close();
    if (owns_terminal_) {
        restore_terminal();
        terminal_saved = 0;
        terminal_fd = -1;
    }
}

void PosixConsole::start() {
    install_signals();
    prepare_terminal();
    const char* directory = std::getenv(kSysopChannelVariable);
    if (directory != nullptr && directory[0] != '\0') open_sysop_channel(directory);
}

void PosixConsole::prepare_terminal() {
    // On a line of its own, the local keyboard is made raw only once the
    // chain file says it is used.
    if (separate_line_ || !stream_->input_is_terminal()) return;
    make_raw(in_fd_);
}

void PosixConsole::make_raw(int fd) {
    if (owns_terminal_) return;
    struct termios t;
    if (::tcgetattr(fd, &t) != 0) return;
    saved_termios = t;
    terminal_fd = fd;
    terminal_saved = 1;
    owns_terminal_ = true;
    if (!restore_registered) {
        (void)std::atexit(restore_at_exit);
        restore_registered = true;
    }
    set_raw_mode(t);
    ::tcsetattr(fd, TCSADRAIN, &t);
}

bool PosixConsole::open_sysop_channel(const std::string& directory) {
    std::string error;
    if (channel_.open(directory, error)) return true;
    report("vane: sysop channel refused: " + error + "; the session goes on without it");
    return false;
}

void PosixConsole::report(const std::string& message) {
    std::string line = message + "\n";
    write_local_screen(line.data(), line.size());
}

bool PosixConsole::output_is_terminal() { return stream_->output_is_terminal(); }

void PosixConsole::set_remote(bool remote) {
    remote_ = remote;
    if (remote)
        mode_ = InputMode::kCaller;
    else if (!separate_line_ && stream_->input_is_terminal())
        mode_ = InputMode::kLocalKeyboard;
    else
        mode_ = InputMode::kRaw;
    bool keyboard = separate_line_ && !remote && ::isatty(in_fd_) == 1;
    if (keyboard && !keyboard_active_) make_raw(in_fd_);
    keyboard_active_ = keyboard;
    decoder_.reset();
}

bool PosixConsole::caller_lost() {
    if (hangup_flag) lost_ = true;
    return lost_;
}

void PosixConsole::take_input(const unsigned char* bytes, std::size_t n, InputMode mode) {
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = bytes[i];
        switch (mode) {
            case InputMode::kCaller:
                if (c != 0) keys_.push_back(c);
                break;
            case InputMode::kLocalKeyboard: decoder_.feed(c, keys_); break;
            case InputMode::kRaw: keys_.push_back(c); break;
        }
    }
}

void PosixConsole::read_input() {
    unsigned char buf[256];
    long n = stream_->read_bytes(buf, sizeof buf);
    if (n < 0) lost_ = true;
    if (n > 0) take_input(buf, static_cast<std::size_t>(n), mode_);
}

void PosixConsole::read_keyboard() {
    unsigned char buf[256];
    long n = read_some(in_fd_, buf, sizeof buf);
    // A local keyboard that has gone leaves the caller's line as it is.
    if (n < 0) keyboard_active_ = false;
    if (n > 0) take_input(buf, static_cast<std::size_t>(n), InputMode::kLocalKeyboard);
}

bool PosixConsole::escape_pending() const { return decoder_.pending() || channel_.decoder_pending(); }

void PosixConsole::expire_escape() {
    if (!escape_pending()) return;
    if (now_ms() < escape_deadline_ms_) return;
    decoder_.flush(keys_);
    channel_.flush_decoder(keys_);
}

void PosixConsole::fill(int timeout_ms) {
    if (caller_lost()) return;
    tests_since_poll_ = 0;
    struct pollfd fds[4];
    int count = 0;
    fds[count++] = {stream_->input_handle(), POLLIN, 0};
    int keyboard_index = -1;
    if (keyboard_active_) {
        keyboard_index = count;
        fds[count++] = {in_fd_, POLLIN, 0};
    }
    int listen_index = -1;
    int sysop_index = -1;
    if (channel_.is_open()) {
        listen_index = count;
        fds[count++] = {channel_.listen_fd(), POLLIN, 0};
    }
    if (channel_.attached()) {
        sysop_index = count;
        fds[count++] = {channel_.sysop_fd(), POLLIN, 0};
    }
    int r = ::poll(fds, static_cast<nfds_t>(count), timeout_ms);
    last_poll_ms_ = now_ms();
    if (r < 0) {
        if (errno != EINTR) lost_ = true;
        caller_lost();
        return;
    }
    if (r == 0) return;
    if (fds[0].revents != 0) read_input();
    if (keyboard_index >= 0 && fds[keyboard_index].revents != 0) read_keyboard();
    if (listen_index >= 0 && fds[listen_index].revents != 0) channel_.accept_sysop();
    if (sysop_index >= 0 && fds[sysop_index].revents != 0) channel_.read_sysop(keys_);
    // An unfinished sequence gets a short moment after its latest byte.
    if (escape_pending()) escape_deadline_ms_ = now_ms() + kEscapeMs;
}

bool PosixConsole::key_waiting() {
    // Most tests end here, at the cost of a count.
    if (keys_.empty() && ++tests_since_poll_ < kClockEvery) return false;
    return look_for_key();
}

bool PosixConsole::look_for_key() {
    if (keys_.empty()) {
        tests_since_poll_ = 0;
        if (now_ms() - last_poll_ms_ < kKeyPollMs) return false;
        fill(0);
        expire_escape();
        if (keys_.empty()) return false;
    }
    // What was written before the key reaches the screen before the key
    // takes effect (a pause holds the output where it stands).
    flush();
    return true;
}

int PosixConsole::read_byte() {
    while (keys_.empty()) {
        if (caller_lost()) return -1;
        wait_for_key(1000);
    }
    unsigned char c = keys_.front();
    keys_.pop_front();
    return c;
}

bool PosixConsole::wait_for_key(int ms) {
    if (!keys_.empty()) return true;
    flush();
    std::int64_t deadline = now_ms() + (ms < 0 ? 0 : ms);
    for (;;) {
        if (caller_lost()) return false;
        std::int64_t now = now_ms();
        std::int64_t left = deadline - now;
        if (escape_pending() && escape_deadline_ms_ - now < left) left = escape_deadline_ms_ - now;
        if (left < 0) left = 0;
        fill(static_cast<int>(left));
        expire_escape();
        if (!keys_.empty()) return true;
        if (now_ms() >= deadline) return false;
    }
}

void PosixConsole::write_local_screen(const char* p, std::size_t n) {
    write_fully(local_fd_, p, n);
    end_write_wakeup();
}

void PosixConsole::write_caller(const char* bytes, std::size_t n) {
    if (lost_) return;
    // Displays write a character or a short piece at a time: while it
    // leaves room to spare, that costs a store or one copy.
    if (n < kOutputChunk - out_length_) {
        if (n == 1)
            out_[out_length_] = *bytes;
        else
            std::memcpy(out_ + out_length_, bytes, n);
        out_length_ += n;
        return;
    }
    collect(bytes, n);
}

void PosixConsole::collect(const char* bytes, std::size_t n) {
    while (n > 0) {
        std::size_t room = kOutputChunk - out_length_;
        std::size_t k = n < room ? n : room;
        std::memcpy(out_ + out_length_, bytes, k);
        out_length_ += k;
        bytes += k;
        n -= k;
        // More output follows at once: the write's wakeup timer runs on.
        if (out_length_ == kOutputChunk) write_out();
    }
}

void PosixConsole::write_local(const char* bytes, std::size_t n) {
    flush();
    // The local screen is standard error, unless that is the remote
    // caller's own line: then only the sysop channel shows it.
    if (!(remote_ && local_is_caller_stream_)) write_local_screen(bytes, n);
    channel_.copy_output(bytes, n);
}

void PosixConsole::flush() {
    write_out();
    // The burst of output is over: no wakeup may come during what follows.
    end_write_wakeup();
}

void PosixConsole::write_out() {
    if (out_length_ == 0) return;
    if (!lost_) {
        if (!stream_->write_bytes(out_, out_length_) && !hangup_flag) lost_ = true;
        last_write_ms_ = now_ms();
    }
    channel_.copy_output(out_, out_length_);
    out_length_ = 0;
}

std::int64_t PosixConsole::now_ms() const { return monotonic_ms() + clock_offset_ms_; }

void PosixConsole::finish() {
    flush();
    std::int64_t deadline = now_ms() + finish_ms_;
    for (;;) {
        if (caller_lost()) return;
        long untaken = stream_->untaken_bytes();
        if (untaken == 0) return;
        std::int64_t now = now_ms();
        std::int64_t until = now + kFinishStepMs;
        if (untaken < 0) {
            // Nothing to see: the host gets its moment after the last write.
            const int wait = stream_->blind_wait_ms();
            until = last_write_ms_ + (wait > 0 && terminal_wait_ms_ >= 0 ? terminal_wait_ms_ : wait);
            if (last_write_ms_ == 0 || until <= now) return;
        }
        if (until > deadline) until = deadline;
        if (now >= deadline) return;
        // A caller who goes meanwhile ends the wait (the keys are of no
        // use any more).
        struct pollfd input = {stream_->input_handle(), POLLIN, 0};
        if (::poll(&input, 1, static_cast<int>(until - now)) > 0) read_input();
        if (untaken < 0 && now_ms() >= until) return;
    }
}

}  // namespace vane
