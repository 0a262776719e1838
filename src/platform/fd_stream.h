// The caller's line on standard input and standard output, as the host
// starts a door in its standard-I/O mode: a pseudo-terminal, or a pipe or
// a socket the host passed on.
#pragma once

#include <cstddef>

#include "platform/caller_stream.h"

namespace vane {

class FdStream : public CallerStream {
public:
    FdStream(int in_fd, int out_fd);

    int input_handle() const override { return in_fd_; }
    long read_bytes(unsigned char* buffer, std::size_t n) override;
    bool write_bytes(const char* bytes, std::size_t n) override;
    // A pipe: what is still in it; a socket: what the peer has not read
    // (or, over TCP, not acknowledged); a serial terminal: its output
    // queue. A pseudo-terminal shows nothing of what the host has read: -1.
    long untaken_bytes() override;
    int blind_wait_ms() const override;
    bool input_is_terminal() const override { return input_is_tty_; }
    bool output_is_terminal() const override { return output_is_tty_; }
    bool same_as(int fd) const override;

    // How long the host gets to read a terminal's last output, which VANE
    // cannot see it take.
    static constexpr int kTerminalWaitMs = 300;

    // The most VANE hands a terminal in one write. A Linux pseudo-terminal
    // holds about 18 KiB of output that the host has not read yet when it
    // comes in writes of up to 1,792 bytes, and about 11 KiB when it comes
    // in larger ones. With the deeper queue VANE waits less often for the
    // host, and a 1 MiB text reaches it about a sixth sooner. 1 KiB
    // pieces pass it on a little sooner still, but their extra writes cost
    // more CPU than they save.
    static constexpr std::size_t kTerminalPiece = 1536;
    // Writes up to this long go in one piece.
    static constexpr std::size_t kTerminalWhole = 4096;

private:
    int in_fd_;
    int out_fd_;
    bool input_is_tty_;
    bool output_is_tty_;
};

// Writes all n bytes to fd, waiting on a descriptor the host left
// non-blocking (see write_to_stream). False on a write error, when SIGHUP
// or SIGTERM cut it short, or when the output made no progress for the
// idle rule's time.
bool write_fully(int fd, const char* bytes, std::size_t n);

// Reads up to n bytes from fd, as CallerStream::read_bytes counts them.
long read_some(int fd, unsigned char* buffer, std::size_t n);

// The bytes a socket's peer has not taken (SIOCOUTQ), or -1.
long socket_untaken(int fd);

}  // namespace vane
