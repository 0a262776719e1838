// The caller's console on Linux: the caller's line (standard input and
// standard output, or a socket the host listens on; see caller_stream.h),
// the local screen (standard error) and the sysop channel.
//
// When standard input is a terminal it is put in raw mode for the whole
// run (no echo, no line buffering, no signal keys, no XON/XOFF, no CR/LF
// translation) and given back as it was on every way out: a normal end,
// std::exit, SIGTERM, SIGHUP, SIGINT, SIGQUIT and the fatal signals.
//
// Who is typing. With a local caller (the chain file's `remote` 0) whose
// standard input is a terminal, that terminal is the sysop's own keyboard:
// its escape sequences are decoded into the PC keyboard's extended keys
// (see key_decoder.h). With a remote caller the bytes are the caller's and
// are never decoded, so no caller can press the sysop's keys; a NUL from
// the caller (telnet's CR NUL) is dropped. The sysop of a remote session
// types through the sysop channel (sysop_channel.h), whose keys are decoded
// like the local keyboard and merged into the same input. Until the chain
// file has been read, input counts as the caller's.
//
// Output is collected and written with one write(2) before every wait,
// before every read that would block, when a key test finds a key, and
// whenever flush() is called, so nothing sits in a buffer while VANE waits
// for the caller or acts on a key. A copy goes to the sysop channel.
//
// A display tests for a key after every character it writes, so a key
// test must cost next to nothing: key_waiting() looks at the input (a
// poll(2)) only once kKeyPollMs have passed since the input was last looked
// at, and reads the clock for that on every kClockEvery-th test only. A key
// typed during output is still seen within a few milliseconds; every wait
// looks at the input at once.
//
// Waits sleep in poll(2) on the caller's line, the local keyboard and the
// channel; nothing spins.
//
// On a socket the host listens on (use_stream), standard input is only
// the local keyboard: read, and decoded as the sysop's own keys, when the
// chain file says the session is local and it is a terminal (put in raw
// mode then). The bytes from the socket are the caller's, as with
// standard I/O.
//
// The way out (finish): the host may stop taking VANE's output the moment
// VANE has exited, so VANE first waits, at most kFinishMs, until the
// caller's side has taken the last bytes (see CallerStream::untaken_bytes).
//
// A write error (EPIPE, EIO), output that makes no progress for the idle
// rule's time (a caller who stops reading, see stream_output.h), the end of
// input, a read error, SIGHUP and SIGTERM all mean the caller is gone:
// caller_lost() turns true and stays so, output is discarded from then on
// and read_byte() returns -1. A termination signal also ends a write that
// is held by a full line.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/caller_stream.h"
#include "platform/key_decoder.h"
#include "platform/platform.h"
#include "platform/sysop_channel.h"

namespace vane {

class PosixConsole : public Console {
public:
    // in_fd and out_fd are normally 0 and 1; local_fd is the local screen (2).
    PosixConsole(int in_fd = 0, int out_fd = 1, int local_fd = 2);
    ~PosixConsole() override;

    // Everything the program needs at start: the signal handlers, raw mode
    // when in_fd is a terminal, and the sysop channel named by the
    // environment. Call once per process.
    void start();
    // Raw mode when the caller's input is a terminal, given back at exit,
    // on the fatal signals and when this console is destroyed.
    void prepare_terminal();
    // Makes `stream` the caller's line in place of standard input and
    // output (before start()); in_fd is then the local keyboard only.
    void use_stream(std::unique_ptr<CallerStream> stream);
    // Opens the sysop channel in `directory`. A channel that cannot be used
    // is refused with a message on the local screen (standard error); the
    // session goes on without it.
    bool open_sysop_channel(const std::string& directory);
    // A message about VANE's own set-up for the sysop, on standard error
    // (not through the local-screen rules of write_local).
    void report(const std::string& message);

    bool key_waiting() override;
    // The input is looked at every kKeyPollMs of output at the most, and a
    // display's run of bytes (at most a screen row) takes far less: one key
    // test per run acts as soon as a test per character would.
    std::size_t output_between_key_tests() override { return 4096; }
    int read_byte() override;
    bool wait_for_key(int ms) override;
    void write_caller(const char* bytes, std::size_t n) override;
    void write_local(const char* bytes, std::size_t n) override;
    void flush() override;
    void finish() override;
    bool caller_lost() override;
    void set_remote(bool remote) override;
    bool output_is_terminal() override;

    // Whether the caller's input is a terminal (known after
    // prepare_terminal()).
    bool input_is_terminal() const { return stream_->input_is_terminal(); }
    // Whether some input is read as the sysop's own keyboard.
    bool decodes_input() const { return mode_ == InputMode::kLocalKeyboard || keyboard_active_; }
    const SysopChannel& sysop_channel() const { return channel_; }

    // How long an ESC waits for the rest of its sequence.
    static constexpr int kEscapeMs = 100;
    // Key tests: how often the input is looked at, and how many tests go
    // by between two readings of the clock.
    static constexpr int kKeyPollMs = 2;
    static constexpr int kClockEvery = 32;
    // Collected output is written once it reaches this size.
    static constexpr std::size_t kOutputChunk = 8192;
    // The longest wait at the way out for the caller's side to take the
    // last output, and how often it is looked at meanwhile.
    static constexpr int kFinishMs = 2000;
    static constexpr int kFinishStepMs = 10;
    // The longest wait of finish() (kFinishMs unless set otherwise).
    void set_finish_wait_ms(int ms) { finish_ms_ = ms; }
    // How long finish() gives a terminal to read the last output, which
    // VANE cannot see it take (FdStream::kTerminalWaitMs unless set).
    void set_terminal_wait_ms(int ms) { terminal_wait_ms_ = ms; }
    // Moves the console's clock on by `ms` at once: a wait counted from an
    // earlier moment then ends as if the time had gone by.
    void advance_clock_ms(std::int64_t ms) { clock_offset_ms_ += ms; }

private:
    enum class InputMode {
        kCaller,         // a remote caller: bytes as typed, NUL dropped
        kLocalKeyboard,  // the sysop's terminal: escape sequences decoded
        kRaw,            // a local run fed by a pipe: bytes as they come
    };

    // The rest of key_waiting, once the count of tests says the input is
    // due to be looked at (or a key is already waiting).
    [[gnu::noinline]] bool look_for_key();
    // Polls standard input and the channel for up to timeout_ms and takes
    // what has arrived into the key queue.
    void fill(int timeout_ms);
    void read_input();
    void read_keyboard();
    // Puts the terminal fd in raw mode until the program ends.
    void make_raw(int fd);
    void take_input(const unsigned char* bytes, std::size_t n, InputMode mode);
    // Turns an ESC that has waited long enough into the key 27.
    void expire_escape();
    bool escape_pending() const;
    void write_local_screen(const char* p, std::size_t n);
    // Adds to the collected output, writing it whenever it fills up. Out of
    // line, so that write_caller's case of a piece that fits stays short.
    [[gnu::noinline]] void collect(const char* bytes, std::size_t n);
    // Writes the collected output, leaving the write's wakeup timer running
    // (see write_to_stream): flush() without the end of the burst.
    void write_out();
    // The console's clock: milliseconds from an arbitrary start.
    std::int64_t now_ms() const;

    std::unique_ptr<CallerStream> stream_;
    int in_fd_;
    int local_fd_;
    // Whether stream_ is a line of its own (a socket), in_fd_ then being
    // the local keyboard, read while keyboard_active_.
    bool separate_line_ = false;
    bool keyboard_active_ = false;
    bool owns_terminal_ = false;
    bool remote_ = true;
    bool local_is_caller_stream_ = false;
    InputMode mode_ = InputMode::kCaller;
    bool lost_ = false;
    char out_[kOutputChunk];  // collected output, out_length_ bytes of it
    std::size_t out_length_ = 0;
    std::deque<unsigned char> keys_;
    KeyDecoder decoder_;
    std::int64_t escape_deadline_ms_ = 0;
    // Key tests since the input was last looked at, and when that was.
    int tests_since_poll_ = 0;
    std::int64_t last_poll_ms_ = 0;
    // When output was last written to the caller's line.
    std::int64_t last_write_ms_ = 0;
    int finish_ms_ = kFinishMs;
    int terminal_wait_ms_ = -1;  // -1: the stream's own
    std::int64_t clock_offset_ms_ = 0;
    SysopChannel channel_;
};

// Gives the terminal back as it was before prepare_terminal(). Safe to call
// more than once and from a signal handler.
void restore_terminal();

// True once SIGHUP or SIGTERM has arrived: a write in progress stops.
bool termination_requested();
// Forgets an earlier SIGHUP or SIGTERM (for tests).
void reset_termination_request();

}  // namespace vane
