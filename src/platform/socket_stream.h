// The caller's line as a connection to a socket the host listens on, as
// the host starts a door in its socket modes: the host accepts one
// connection and pumps its bytes to and from the caller. The door's own
// standard input and output are not the caller's.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/caller_stream.h"

namespace vane {

class SocketStream : public CallerStream {
public:
    // Takes over a connected stream socket; `tcp` tells how to see what
    // the host has read.
    SocketStream(int fd, bool tcp);
    ~SocketStream() override;
    SocketStream(const SocketStream&) = delete;
    SocketStream& operator=(const SocketStream&) = delete;

    int input_handle() const override { return fd_; }
    long read_bytes(unsigned char* buffer, std::size_t n) override;
    bool write_bytes(const char* bytes, std::size_t n) override;
    // A Unix-domain socket: the memory held by bytes the host has not
    // read. TCP: the
    // bytes not yet acknowledged plus those waiting in the host's end
    // of the connection, when the system lists that end.
    long untaken_bytes() override;

private:
    int fd_;
    bool tcp_;
};

// How long a connection may take to be made.
constexpr int kConnectMs = 3000;

// Connects to `target`: all digits is a TCP port on the loopback address,
// anything else the path of a Unix-domain socket. On failure returns null
// with the reason in `error`.
std::unique_ptr<CallerStream> connect_caller_socket(const std::string& target, std::string& error);

// The caller's socket that the host passed on, as the host starts a door
// in its native mode: descriptor `number` (the host's %H). On failure (no
// number, no connected stream socket) returns null with the reason in
// `error`.
std::unique_ptr<CallerStream> inherited_caller_socket(const std::string& number, std::string& error);

// The bytes waiting unread in the far end of the TCP connection fd, from
// the system's list of connections in `tables` (the contents of
// /proc/net/tcp and /proc/net/tcp6, one after the other); -1 when that
// end is not listed.
long tcp_peer_unread(int fd, const std::string& tables);

}  // namespace vane
