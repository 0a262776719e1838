// Writing to a caller's stream: the terminal, pipe or socket that leads to
// the caller.
//
// A caller's side can stop reading while VANE writes (a stuck client, a dead
// link whose buffers are full); a plain write(2) would then block for ever,
// deaf to the time limit, the idle rule and a termination signal. Every
// write to a caller's stream goes through `write_to_stream`, which never
// waits long in one call: a termination signal (SIGTERM, SIGHUP) ends the
// write at once, so that the session can end in the normal way, and output
// that makes no progress for as long as the idle rule lets a silent caller
// sit counts as a lost caller.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vane {

// How long output may make no progress before the caller counts as lost:
// the idle rule's time for a silent caller.
constexpr std::int64_t kOutputStallMs = 180000;

enum class StreamWrite {
    kWritten,     // every byte was written
    kTerminated,  // a termination signal arrived first
    kStalled,     // nothing could be written for `stall_ms`
    kFailed,      // the stream is gone (EPIPE, EIO, ...)
};

// Writes the `n` bytes at `p` to `fd`. The termination flag is that of
// posix_console.h (termination_requested). Blocking and non-blocking
// descriptors are both handled; the file status flags of `fd`, which it
// may share with the host, are never changed. A blocked write is woken
// every second (SIGALRM, see below) to look at the termination flag and the
// time since the last progress.
//
// The wakeup timer is left running when the write returns, so that a
// burst of writes (a long display, a write each time the console's buffer
// fills) starts it once rather than starting and stopping it around every
// write. It is a single signal, a second after it was started (started
// again by the next write once it has come). Between two writes of a burst
// it can only meet calls that take EINTR in their stride (a poll or a read
// of the caller's line, a sleep) or that a signal does not cut short (a
// read of a file). The writer ends the burst with end_write_wakeup() before
// anything else that could block: the console does at every flush, so
// before every wait for a key, at the way out and before a terminal drain.
StreamWrite write_to_stream(int fd, const char* p, std::size_t n, std::int64_t stall_ms = kOutputStallMs);

// Stops the wakeup timer of write_to_stream, if it runs. Safe in a signal
// handler.
void end_write_wakeup();

// Installs the no-op SIGALRM handler (without SA_RESTART) that lets the
// timer of `write_to_stream` interrupt a blocked write(2). Called once at
// start with the other signal handlers; write_to_stream installs it too
// when it has not been installed.
void install_write_wakeup();

}  // namespace vane
