/*
 * Carries a session's keys and output over a Windows console, a pipe, an overlapped handle or a
 * socket. One of the start calls chooses the route and has to come before any wait for input.
 * Console input is read directly; for the rest a Reader thread gathers bytes, which fill moves
 * into keys_ for read_byte. Output collects in out_buf_ until it is full or something flushes it,
 * such as a wait for a key. A broken line, the end of input or a termination event sets lost_,
 * after which output is dropped, though keys already queued can still be read.
 */
#include "platform/windows_console.h"

#include <windows.h>
#include <winsock2.h>

#include <cstdlib>
#include <cstring>

#include "platform/console_keys.h"
#include "platform/windows_clock.h"

namespace vane {

namespace {

// Set in on_control, which Windows runs on a thread of its own, and picked up by caller_lost.
volatile LONG hangup_flag = 0;
HANDLE termination_event = nullptr;

// The console's modes and code page as they were, given back at exit.
HANDLE console_in = nullptr;
HANDLE console_out = nullptr;
DWORD saved_in_mode = 0;
DWORD saved_out_mode = 0;
UINT saved_output_cp = 0;
volatile LONG console_saved = 0;

void restore_console() {
    // The exit handler and on_control can both get here, perhaps at once; the exchange lets just
    // one of them do the work.
    if (InterlockedExchange(&console_saved, 0) == 0) return;
    if (console_in != nullptr) ::SetConsoleMode(console_in, saved_in_mode);
    if (console_out != nullptr) {
        ::SetConsoleMode(console_out, saved_out_mode);
        if (saved_output_cp != 0) ::SetConsoleOutputCP(saved_output_cp);
    }
}

BOOL WINAPI on_control(DWORD type) {
    switch (type) {
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
        case CTRL_BREAK_EVENT:
            // The caller is gone: the session ends as on a hang-up. The
            // system ends the process once a close handler returns, so
            // this one gives the session a moment to write its files.
            InterlockedExchange(&hangup_flag, 1);
            // Wakes a fill that is waiting, so the hang-up is noticed before its timeout runs out.
            if (termination_event != nullptr) ::SetEvent(termination_event);
            // Ctrl-Break does not end the process once it is handled, so it needs no delay.
            if (type != CTRL_BREAK_EVENT) ::Sleep(4000);
            return TRUE;
        // Ctrl-C, for one, comes here when the console reports it as a signal. FALSE passes it on
        // to the next handler, and the default one ends the process, so the modes go back first.
        default: restore_console(); return FALSE;
    }
}

bool is_console(HANDLE h) {
    DWORD mode = 0;
    // GetConsoleMode fails on pipes, files and sockets, which is what tells a console apart.
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

// Raw keys on the input console (Ctrl-C a key, no line editing, no echo)
// and escape sequences understood on the output console.
void prepare_console(HANDLE in, HANDLE out) {
    if (is_console(in)) {
        console_in = in;
        ::GetConsoleMode(in, &saved_in_mode);
        ::SetConsoleMode(in, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
    }
    if (is_console(out)) {
        console_out = out;
        ::GetConsoleMode(out, &saved_out_mode);
        ::SetConsoleMode(out, saved_out_mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        saved_output_cp = ::GetConsoleOutputCP();
        ::SetConsoleOutputCP(437);  // the PC's own characters
    }
    if (console_in != nullptr || console_out != nullptr) {
        InterlockedExchange(&console_saved, 1);
        (void)std::atexit(restore_console);
    }
}

// The console's close, a log-off, a shutdown and Ctrl-Break end the session
// as a hang-up does.
void watch_for_termination() {
    // A manual-reset event that nothing resets: once it is signalled, later waits return at once
    // too.
    if (termination_event == nullptr) termination_event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(on_control, TRUE);
}

// One WriteFile of `to_write` or ReadFile into `to_read` on a handle that
// may be open for overlapped I/O (an inherited socket is), waiting until
// it is done: the count, or -1.
long transfer(HANDLE h, const char* to_write, char* to_read, DWORD n) {
    OVERLAPPED ov{};
    // Each transfer has its own event, so the reader thread's read and a write on the same handle
    // cannot mistake each other's completion for their own.
    ov.hEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (ov.hEvent == nullptr) return -1;
    DWORD done = 0;
    BOOL ok =
        to_write != nullptr ? ::WriteFile(h, to_write, n, nullptr, &ov) : ::ReadFile(h, to_read, n, nullptr, &ov);
    // Finished and pending operations both get their count here, and TRUE waits for a pending one.
    // Any other error leaves ok false and gives -1.
    if (ok || ::GetLastError() == ERROR_IO_PENDING) ok = ::GetOverlappedResult(h, &ov, &done, TRUE);
    ::CloseHandle(ov.hEvent);
    return ok ? static_cast<long>(done) : -1;
}

}  // namespace

// Reads the pipe or socket in a thread of its own: each read blocks until
// bytes arrive, then hands them over.
struct WindowsConsole::Reader {
    HANDLE handle = nullptr;
    SOCKET socket = INVALID_SOCKET;
    bool is_socket = false;
    bool overlapped = false;  // an inherited socket's handle
    // Guards bytes and ended, which the reader thread fills and take_reader_input collects.
    CRITICAL_SECTION lock;
    HANDLE arrived = nullptr;  // set while bytes or the end wait
    std::string bytes;
    bool ended = false;
    HANDLE thread = nullptr;

    static DWORD WINAPI run(void* self) {
        Reader& r = *static_cast<Reader*>(self);
        char buf[1024];
        for (;;) {
            long n = 0;
            if (r.is_socket) {
                n = ::recv(r.socket, buf, sizeof buf, 0);
                if (n == SOCKET_ERROR) n = -1;
            } else {
                // A pipe's end is a broken pipe, or (Wine, a file) a read
                // of nothing.
                DWORD got = 0;
                if (r.overlapped)
                    n = transfer(r.handle, nullptr, buf, sizeof buf);
                else
                    n = ::ReadFile(r.handle, buf, sizeof buf, &got, nullptr) ? static_cast<long>(got) : -1;
            }
            ::EnterCriticalSection(&r.lock);
            // The bytes, the flag and the event change under one lock. Otherwise take_reader_input
            // could reset the event just after new bytes were added, and they would lie unnoticed
            // until the next arrival.
            if (n > 0)
                r.bytes.append(buf, static_cast<std::size_t>(n));
            else
                r.ended = true;
            ::SetEvent(r.arrived);
            ::LeaveCriticalSection(&r.lock);
            if (n <= 0) return 0;
        }
    }
};

WindowsConsole::WindowsConsole()
    : WindowsConsole(::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE),
                     ::GetStdHandle(STD_ERROR_HANDLE)) {}

WindowsConsole::WindowsConsole(void* in, void* out, void* local) : in_(in), out_(out), local_(local) {}

WindowsConsole::~WindowsConsole() { flush(); }

void WindowsConsole::start() {
    watch_for_termination();
    input_is_console_ = is_console(in_);
    bool both_console = is_console(out_) && is_console(local_);
    // Two different console handles can still lead to the same screen, so comparing the handles is
    // not enough.
    local_is_caller_stream_ = local_ == out_ || both_console;
    prepare_console(in_, out_);
    if (!input_is_console_) start_reader();
}

void WindowsConsole::start_socket(std::uintptr_t socket) {
    watch_for_termination();
    socket_ = socket;
    use_socket_ = true;
    input_is_console_ = false;
    local_is_caller_stream_ = false;
    start_reader();
}

void WindowsConsole::start_handle(void* handle) {
    watch_for_termination();
    in_ = handle;
    out_ = handle;
    // Sends both directions through transfer. It must be set before start_reader, which copies it
    // for the thread.
    overlapped_ = true;
    input_is_console_ = false;
    local_is_caller_stream_ = false;
    start_reader();
}

void WindowsConsole::start_reader() {
    reader_ = new Reader;
    ::InitializeCriticalSection(&reader_->lock);
    // Manual reset keeps the event set until take_reader_input has emptied the buffer.
    reader_->arrived = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The thread reads these fields without the lock, so they must be filled in before it is
    // created.
    reader_->is_socket = use_socket_;
    reader_->overlapped = overlapped_;
    reader_->socket = static_cast<SOCKET>(socket_);
    reader_->handle = in_;
    reader_->thread = ::CreateThread(nullptr, 0, Reader::run, reader_, 0, nullptr);
    // Without the thread no input could ever arrive, so the caller counts as lost.
    if (reader_->thread == nullptr) lost_ = true;
}

void WindowsConsole::report(const std::string& message) {
    std::string line = message + "\r\n";
    write_handle(local_, line.data(), line.size());
}

void WindowsConsole::set_remote(bool remote) {
    remote_ = remote;
    // The local case depends on input_is_console_, which a start call settles, so this belongs
    // after it.
    if (remote)
        mode_ = InputMode::kCaller;
    else if (input_is_console_)
        mode_ = InputMode::kLocalKeyboard;
    else
        mode_ = InputMode::kRaw;
}

bool WindowsConsole::caller_lost() {
    if (hangup_flag != 0) lost_ = true;
    return lost_;
}

void WindowsConsole::take_bytes(const unsigned char* bytes, std::size_t n) {
    // Zero bytes are kept in raw mode and dropped in the others.
    for (std::size_t i = 0; i < n; ++i)
        if (bytes[i] != 0 || mode_ == InputMode::kRaw) keys_.push_back(bytes[i]);
}

void WindowsConsole::take_reader_input() {
    std::string got;
    bool ended = false;
    ::EnterCriticalSection(&reader_->lock);
    // The swap empties the shared buffer in one step, so the reader thread is not held up while
    // the keys are queued.
    got.swap(reader_->bytes);
    ended = reader_->ended;
    if (!ended) ::ResetEvent(reader_->arrived);
    ::LeaveCriticalSection(&reader_->lock);
    take_bytes(reinterpret_cast<const unsigned char*>(got.data()), got.size());
    // The last bytes are queued above even when the end came with them, and read_byte hands them
    // out before it reports the loss.
    if (ended) lost_ = true;
}

void WindowsConsole::take_console_input() {
    INPUT_RECORD records[64];
    DWORD waiting = 0;
    // ReadConsoleInputA blocks when no event waits, so the count is tested before each read.
    while (::GetNumberOfConsoleInputEvents(in_, &waiting) && waiting > 0) {
        DWORD got = 0;
        if (!::ReadConsoleInputA(in_, records, waiting < 64 ? waiting : 64, &got) || got == 0) {
            lost_ = true;
            return;
        }
        for (DWORD i = 0; i < got; ++i) {
            if (records[i].EventType != KEY_EVENT) continue;
            const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
            ConsoleKeyEvent e;
            e.key_down = k.bKeyDown != 0;
            e.repeat = k.wRepeatCount;
            e.virtual_key = k.wVirtualKeyCode;
            e.character = static_cast<unsigned char>(k.uChar.AsciiChar);
            e.control_state = k.dwControlKeyState;
            // console_key_bytes gets releases as well as presses. The other branch queues
            // characters of pressed keys only, as often as the repeat count says: 3 gives three,
            // and 0 counts as one.
            if (mode_ == InputMode::kLocalKeyboard) {
                console_key_bytes(e, keys_);
            } else if (e.key_down && e.character != 0) {
                // Not the sysop's keyboard: characters only.
                for (int r = 0; r < (e.repeat == 0 ? 1 : e.repeat); ++r) keys_.push_back(e.character);
            }
        }
    }
}

void WindowsConsole::fill(int timeout_ms) {
    if (caller_lost()) return;
    tests_since_poll_ = 0;
    HANDLE waits[2];
    DWORD count = 0;
    // Without console input this uses reader_, so a start call must have made it.
    waits[count++] = input_is_console_ ? in_ : reader_->arrived;
    if (termination_event != nullptr) waits[count++] = termination_event;
    DWORD r = ::WaitForMultipleObjects(count, waits, FALSE, static_cast<DWORD>(timeout_ms < 0 ? 0 : timeout_ms));
    last_poll_ms_ = monotonic_ms();
    if (r == WAIT_FAILED) {
        lost_ = true;
        return;
    }
    if (r == WAIT_TIMEOUT) return;
    // It does not matter which handle ended the wait: both calls cope with no input, and
    // caller_lost then picks up a hang-up.
    if (input_is_console_)
        take_console_input();
    else
        take_reader_input();
    caller_lost();
}

bool WindowsConsole::key_waiting() {
    if (keys_.empty()) {
        // Keeps frequent tests cheap. With no key queued, only every kClockEvery-th call reads the
        // clock, and input is polled only if kKeyPollMs have passed since the last poll.
        if (++tests_since_poll_ < kClockEvery) return false;
        tests_since_poll_ = 0;
        if (monotonic_ms() - last_poll_ms_ < kKeyPollMs) return false;
        fill(0);
        if (keys_.empty()) return false;
    }
    // What was written before the key reaches the screen before the key
    // takes effect.
    flush();
    return true;
}

int WindowsConsole::read_byte() {
    while (keys_.empty()) {
        // Tested only when the queue is empty, so -1 comes after the last queued key.
        if (caller_lost()) return -1;
        wait_for_key(1000);
    }
    unsigned char c = keys_.front();
    keys_.pop_front();
    return c;
}

bool WindowsConsole::wait_for_key(int ms) {
    if (!keys_.empty()) return true;
    // Shows a prompt still in the buffer before the wait begins.
    flush();
    std::int64_t deadline = monotonic_ms() + (ms < 0 ? 0 : ms);
    for (;;) {
        if (caller_lost()) return false;
        // A wake need not bring a key, as when only a window event came, so the loop waits again
        // for the time that is left: of 1000 ms with 300 gone, 700.
        std::int64_t left = deadline - monotonic_ms();
        fill(static_cast<int>(left < 0 ? 0 : left));
        if (!keys_.empty()) return true;
        if (monotonic_ms() >= deadline) return false;
    }
}

void WindowsConsole::write_handle(void* handle, const char* p, std::size_t n) {
    while (n > 0) {
        DWORD written = 0;
        // 100000 bytes go out as 65536 and then 34464 if each call takes all it is given; after a
        // partial write the loop goes on from the first byte not taken.
        DWORD chunk = n > 65536 ? 65536 : static_cast<DWORD>(n);
        bool ok = false;
        if (overlapped_ && handle == out_) {
            long done = transfer(handle, p, nullptr, chunk);
            ok = done > 0;
            written = ok ? static_cast<DWORD>(done) : 0;
        } else {
            ok = ::WriteFile(handle, p, chunk, &written, nullptr) && written > 0;
        }
        if (!ok) {
            // Only a failure on the caller's handle ends the session; a local screen that cannot
            // be written just misses the text.
            if (handle == out_) lost_ = true;
            return;
        }
        p += written;
        n -= written;
    }
}

void WindowsConsole::write_out(const char* p, std::size_t n) {
    // finish counts its wait from this moment.
    last_write_ms_ = monotonic_ms();
    if (!use_socket_) {
        write_handle(out_, p, n);
        return;
    }
    SOCKET s = static_cast<SOCKET>(socket_);
    while (n > 0) {
        int chunk = n > 65536 ? 65536 : static_cast<int>(n);
        int sent = ::send(s, p, chunk, 0);
        if (sent == SOCKET_ERROR || sent == 0) {
            lost_ = true;
            return;
        }
        p += sent;
        n -= static_cast<std::size_t>(sent);
    }
}

void WindowsConsole::write_caller(const char* bytes, std::size_t n) {
    if (lost_) return;
    // The short way for single characters stops one below a full buffer. The byte that fills it
    // goes through collect, which flushes.
    if (n == 1 && out_length_ < kOutputChunk - 1) {
        out_buf_[out_length_++] = *bytes;
        return;
    }
    collect(bytes, n);
}

void WindowsConsole::collect(const char* bytes, std::size_t n) {
    while (n > 0) {
        std::size_t room = kOutputChunk - out_length_;
        std::size_t k = n < room ? n : room;
        std::memcpy(out_buf_ + out_length_, bytes, k);
        out_length_ += k;
        bytes += k;
        n -= k;
        // Flushing as soon as the buffer is full leaves room for at least one byte on the next
        // round; with no room the loop would not advance.
        if (out_length_ == kOutputChunk) flush();
    }
}

void WindowsConsole::write_local(const char* bytes, std::size_t n) {
    // The caller's text goes out first, so the two streams keep their order when they share a
    // screen.
    flush();
    // The local screen is standard error, unless that is the remote
    // caller's own line.
    if (!(remote_ && local_is_caller_stream_)) write_handle(local_, bytes, n);
}

void WindowsConsole::finish() {
    flush();
    if (caller_lost() || last_write_ms_ == 0) return;
    // Only the rest of the wait is slept: if the last write was 200 ms ago, kFinishWaitMs less
    // 200.
    std::int64_t left = last_write_ms_ + kFinishWaitMs - monotonic_ms();
    if (left > 0) ::Sleep(static_cast<DWORD>(left));
}

void WindowsConsole::flush() {
    if (out_length_ == 0) return;
    if (!lost_) write_out(out_buf_, out_length_);
    // Cleared even when the caller is lost and nothing was sent, so a full buffer cannot stall
    // collect.
    out_length_ = 0;
}

}  // namespace vane
