// The caller's line as a stream of bytes both ways.
//
// The console (posix_console.h) keeps the keys, the collected output, the
// sysop channel and the local keyboard; a CallerStream only carries the
// caller's bytes. On Linux there are two: standard input and output
// (fd_stream.h: a pseudo-terminal, a pipe or a socket the host passed on)
// and a connection VANE makes itself to a socket the host listens on
// (socket_stream.h). Another system adds its own beside them.
#pragma once

#include <cstddef>

namespace vane {

class CallerStream {
public:
    virtual ~CallerStream() = default;

    // What the console waits on for the caller's bytes: a descriptor that
    // poll(2) reports readable when read_bytes() has something (or the
    // end) to give.
    virtual int input_handle() const = 0;

    // Reads what has arrived, up to n bytes. Returns the count, 0 when
    // nothing could be read just now (an interrupted call), -1 when the
    // caller is gone (end of file, a reset, a read error).
    virtual long read_bytes(unsigned char* buffer, std::size_t n) = 0;

    // Writes all n bytes. Returns false when the caller is gone (a write
    // error, a reset) or a termination signal cut the write short.
    virtual bool write_bytes(const char* bytes, std::size_t n) = 0;

    // How much of what was written the other side has not taken yet, as
    // far as this stream can tell (a count of bytes, or of the memory they
    // hold): 0 once it has taken everything, -1 when it cannot see that.
    virtual long untaken_bytes() = 0;

    // The longest wait for the other side to take the last output, in
    // milliseconds, when untaken_bytes() cannot see it (a terminal: the
    // queue of a pseudo-terminal is invisible from VANE's side).
    virtual int blind_wait_ms() const { return 0; }

    // Whether the caller's input is a terminal (raw mode, the local
    // keyboard).
    virtual bool input_is_terminal() const { return false; }

    // Whether the caller's output goes to a terminal (rather than a file,
    // a pipe or a socket).
    virtual bool output_is_terminal() const { return false; }

    // Whether the descriptor fd leads to where the caller's output goes
    // (standard error on the caller's own line).
    virtual bool same_as(int fd) const {
        (void)fd;
        return false;
    }
};

}  // namespace vane
