// The caller's console on Linux: standard input and standard output.
//
// When standard input is a terminal it is put in raw mode for the whole
// run (no echo, no line buffering, no signal keys, no XON/XOFF, no CR/LF
// translation) and given back as it was on every way out: a normal end,
// std::exit, SIGTERM, SIGHUP, SIGINT, SIGQUIT and the fatal signals.
//
// Output is collected and written with one write(2) before every wait,
// before every read that would block, and whenever flush() is called, so
// nothing sits in a buffer while VANE waits for the caller.
//
// A write error (EPIPE, EIO), the end of input, a read error, SIGHUP and
// SIGTERM all mean the caller is gone: caller_lost() turns true and stays
// so, output is discarded from then on and read_byte() returns -1.
#pragma once

#include <deque>
#include <string>

#include "platform/platform.h"

namespace vane {

class PosixConsole : public Console {
public:
    // in_fd and out_fd are normally 0 and 1; local_fd is the local screen (2).
    PosixConsole(int in_fd = 0, int out_fd = 1, int local_fd = 2);
    ~PosixConsole() override;

    // Raw mode when in_fd is a terminal; installs the signal handlers and
    // the restore at exit. Safe to call once per process.
    void start();

    bool key_waiting() override;
    int read_byte() override;
    bool wait_for_key(int ms) override;
    void write_caller(const char* bytes, std::size_t n) override;
    void write_local(const char* bytes, std::size_t n) override;
    void flush() override;
    bool caller_lost() override;

    // Whether standard input is a terminal (known after start()).
    bool input_is_terminal() const { return input_is_tty_; }

private:
    // Reads what the input holds without blocking into the key queue.
    // Returns false when nothing was read.
    bool fill(int timeout_ms);
    void write_all(int fd, const char* p, std::size_t n);

    int in_fd_;
    int out_fd_;
    int local_fd_;
    bool input_is_tty_ = false;
    bool lost_ = false;
    std::string out_;
    std::deque<unsigned char> keys_;
};

// Gives the terminal back as it was before start(). Safe to call more than
// once and from a signal handler.
void restore_terminal();

// True once SIGHUP or SIGTERM has arrived.
bool termination_requested();

}  // namespace vane
