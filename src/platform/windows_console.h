// The caller's console on Windows.
//
// The caller's stream is one of:
//   - standard input and output: the anonymous pipes a host pumps to a
//     remote caller, or, for a caller at the board's own machine, the
//     console window the host runs in;
//   - a socket: the one the host lets VANE inherit (`--handle`), or the
//     one VANE connects to itself (`--socket`), given by the caller.
//
// Who is typing. With a local caller (the chain file's `remote` 0) whose
// standard input is the console, that console is the sysop's keyboard: its
// key events become the PC keyboard's extended keys (console_keys.h), so
// F7, F8, F10 and the rest work as at a DOS board. With a remote caller the
// bytes are the caller's: they never become sysop keys, and a NUL (telnet's
// CR NUL) is dropped. Until the chain file has been read, input counts as
// the caller's. There is no sysop channel on Windows.
//
// A pipe or socket is read by a thread of its own that blocks in the read
// and hands each arrival over under a lock and with an event, so waits
// sleep in WaitForMultipleObjects until a byte arrives, the time is up or
// the caller is gone; nothing spins. The console is waited on directly.
//
// Output is collected and written in one piece before every wait, when a
// key test finds a key, and on flush(), as on the other systems. The end
// of the pipe or socket, a read or write error, and the console being
// closed (or the user logging off or the system shutting down) all mean
// the caller is gone: caller_lost() turns true and stays so, output is
// discarded and read_byte() returns -1.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/platform.h"

namespace vane {

class WindowsConsole : public Console {
public:
    // Standard input, output and error.
    WindowsConsole();
    // The caller's input and output and the local screen on these handles.
    WindowsConsole(void* in, void* out, void* local);
    ~WindowsConsole() override;

    // Serves the caller through standard input and output.
    void start();
    // Serves the caller through a connected socket (a SOCKET's value),
    // which the console owns from then on.
    void start_socket(std::uintptr_t socket);
    // Serves the caller through an inherited socket's handle, read and
    // written with the file functions.
    void start_handle(void* handle);
    // A message about VANE's own set-up for the sysop, on standard error.
    void report(const std::string& message);

    bool key_waiting() override;
    int read_byte() override;
    bool wait_for_key(int ms) override;
    void write_caller(const char* bytes, std::size_t n) override;
    void write_local(const char* bytes, std::size_t n) override;
    void flush() override;
    // Flushes, then gives the host a moment to take the last output: a
    // host stops pumping once it sees VANE gone, and nothing shows from
    // here what it has taken.
    void finish() override;
    bool caller_lost() override;
    void set_remote(bool remote) override;

    // Whether standard input is a console (known after start()).
    bool input_is_console() const { return input_is_console_; }

    // Key tests: how often the input is looked at, and how many tests go
    // by between two readings of the clock.
    static constexpr int kKeyPollMs = 2;
    static constexpr int kClockEvery = 32;
    // Collected output is written once it reaches this size.
    static constexpr std::size_t kOutputChunk = 8192;
    // How long the host gets to take the last output.
    static constexpr int kFinishWaitMs = 300;

    struct Reader;  // the thread that reads a pipe or a socket

private:
    enum class InputMode {
        kCaller,         // a remote caller: bytes as typed, NUL dropped
        kLocalKeyboard,  // the sysop's console: key events decoded
        kRaw,            // a local run fed by a pipe: bytes as they come
    };

    // Waits up to timeout_ms for input and takes what has arrived.
    void fill(int timeout_ms);
    void take_console_input();
    void take_reader_input();
    void take_bytes(const unsigned char* bytes, std::size_t n);
    void write_out(const char* p, std::size_t n);
    void write_handle(void* handle, const char* p, std::size_t n);
    void start_reader();
    [[gnu::noinline]] void collect(const char* bytes, std::size_t n);

    void* in_ = nullptr;     // standard input's handle
    void* out_ = nullptr;    // standard output's handle
    void* local_ = nullptr;  // standard error's handle
    std::uintptr_t socket_ = ~std::uintptr_t{0};
    bool use_socket_ = false;
    bool overlapped_ = false;  // in_ and out_ are an inherited socket's handle
    bool input_is_console_ = false;
    bool local_is_caller_stream_ = false;
    bool remote_ = true;
    InputMode mode_ = InputMode::kCaller;
    bool lost_ = false;
    Reader* reader_ = nullptr;
    char out_buf_[kOutputChunk];
    std::size_t out_length_ = 0;
    std::deque<unsigned char> keys_;
    int tests_since_poll_ = 0;
    std::int64_t last_poll_ms_ = 0;
    std::int64_t last_write_ms_ = 0;
};

}  // namespace vane
