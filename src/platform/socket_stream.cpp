/*
 * Carries the caller's bytes over a stream socket and measures how much output the host has yet to
 * read. connect_caller_socket makes a connection and inherited_caller_socket checks a descriptor
 * passed in; each hands its descriptor to a SocketStream, which owns it from then on and closes it
 * when destroyed. For TCP, the count of untaken bytes joins this end's queue with the far end's,
 * which tcp_peer_unread looks up in the kernel's connection tables.
 */
#include "platform/socket_stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/fd_stream.h"

namespace vane {

namespace {

// An empty string is not a number, and signs and blanks are refused, so the strtol calls on
// accepted text cannot meet a negative value.
bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Connects fd to the address, giving up after kConnectMs.
bool connect_within(int fd, const sockaddr* address, socklen_t length, std::string& error) {
    // Kept so that a connected socket gets its original mode back. The failure paths leave it
    // non-blocking, because the caller closes it then.
    int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int r = ::connect(fd, address, length);
    if (r != 0 && errno == EINPROGRESS) {
        struct pollfd p = {fd, POLLOUT, 0};
        int ready = ::poll(&p, 1, kConnectMs);
        if (ready == 0) {
            // The text states kConnectMs in words; change the two together.
            error = "no answer within 3 seconds";
            return false;
        }
        // Being writable means only that the attempt is over. SO_ERROR tells how it ended, with 0
        // for success.
        int failure = 0;
        socklen_t size = sizeof failure;
        if (ready < 0)
            failure = errno;
        else
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size);
        if (failure != 0) {
            error = std::strerror(failure);
            return false;
        }
    } else if (r != 0) {
        error = std::strerror(errno);
        return false;
    }
    ::fcntl(fd, F_SETFL, flags);
    return true;
}

// One end of a connection as the system's list writes it: the address's
// 32-bit words in hexadecimal as they lie in memory, a colon, the port.
std::string listed_v4(const sockaddr_in& a) {
    std::uint32_t raw;
    std::memcpy(&raw, &a.sin_addr, 4);
    char text[32];
    (void)std::snprintf(text, sizeof text, "%08X:%04X", raw, ntohs(a.sin_port));
    return text;
}

std::string listed_v4_in_v6(const sockaddr_in& a) {
    std::uint32_t words[4] = {0, 0, htonl(0xffff), 0};
    std::memcpy(&words[3], &a.sin_addr, 4);
    char text[64];
    (void)std::snprintf(text, sizeof text, "%08X%08X%08X%08X:%04X", words[0], words[1], words[2], words[3],
                        ntohs(a.sin_port));
    return text;
}

// The whole of a file of the kernel's (its size is not known before).
std::string read_all(const char* path) {
    std::string text;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened gives empty text, in which tcp_peer_unread finds no entry and
    // answers -1.
    if (fd < 0) return text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// The first `count` fields of the line (separated by blanks); false when
// it has fewer.
bool leading_fields(const std::string& line, std::string* fields, int count) {
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
        at = line.find_first_not_of(" \t\r", at);
        if (at == std::string::npos) return false;
        std::size_t end = line.find_first_of(" \t\r", at);
        fields[i] = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // After a field that reaches the end of the line this is npos, from which the next search
        // finds nothing, so a short line returns false. Fields found before that stay filled in.
        at = end;
    }
    return true;
}

}  // namespace

SocketStream::SocketStream(int fd, bool tcp) : fd_(fd), tcp_(tcp) {}

SocketStream::~SocketStream() { ::close(fd_); }

long SocketStream::read_bytes(unsigned char* buffer, std::size_t n) { return read_some(fd_, buffer, n); }

bool SocketStream::write_bytes(const char* bytes, std::size_t n) { return write_fully(fd_, bytes, n); }

long SocketStream::untaken_bytes() {
    long queued = socket_untaken(fd_);
    if (!tcp_ || queued < 0) return queued;
    // The host's end is in the IPv6 list only when it listens on IPv6.
    long unread = tcp_peer_unread(fd_, read_all("/proc/net/tcp"));
    // Only -1 leads to the second list; 0 is a real answer, meaning the host has read everything
    // that reached it.
    if (unread < 0) unread = tcp_peer_unread(fd_, read_all("/proc/net/tcp6"));
    // If the far end is not listed, this end's count stands alone. With 100 bytes queued here and
    // 512 unread there, the result is 612.
    return unread > 0 ? queued + unread : queued;
}

long tcp_peer_unread(int fd, const std::string& tables) {
    sockaddr_in ours{};
    sockaddr_in theirs{};
    socklen_t size = sizeof ours;
    // Only an IPv4 socket can be looked up. For an IPv6 one the answer is -1, and untaken_bytes
    // falls back to its own queue.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &size) != 0 || ours.sin_family != AF_INET) return -1;
    size = sizeof theirs;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &size) != 0) return -1;
    // The far end's entry has its local address where ours has the remote.
    const std::string ends[2][2] = {{listed_v4(theirs), listed_v4(ours)},
                                    {listed_v4_in_v6(theirs), listed_v4_in_v6(ours)}};
    for (std::size_t start = 0; start < tables.size();) {
        std::size_t stop = tables.find('\n', start);
        if (stop == std::string::npos) stop = tables.size();
        const std::string line = tables.substr(start, stop - start);
        start = stop + 1;
        std::string fields[5];
        // Five fields reach as far as the queue sizes. The list's title line may pass this test,
        // but its words match no address.
        if (!leading_fields(line, fields, 5)) continue;
        const std::string& local = fields[1];
        const std::string& remote = fields[2];
        const std::string& queues = fields[4];
        for (const auto& end : ends) {
            if (local != end[0] || remote != end[1]) continue;
            std::size_t colon = queues.find(':');
            if (colon == std::string::npos) return -1;
            // The field holds the send queue, a colon and the receive queue in hexadecimal:
            // "00000000:00000200" gives 512 unread bytes.
            return std::strtol(queues.c_str() + colon + 1, nullptr, 16);
        }
    }
    return -1;
}

std::unique_ptr<CallerStream> connect_caller_socket(const std::string& target, std::string& error) {
    bool tcp = all_digits(target);
    int fd = ::socket(tcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    bool connected = false;
    if (tcp) {
        // More than five digits become 0 and so fail the range check, which keeps overlong numbers
        // away from strtol.
        long port = target.size() <= 5 ? std::strtol(target.c_str(), nullptr, 10) : 0;
        if (port < 1 || port > 65535) {
            error = "port " + target + " is not between 1 and 65535";
        } else {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<std::uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            connected = connect_within(fd, reinterpret_cast<sockaddr*>(&a), sizeof a, error);
        }
    } else {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // A path of exactly the array's size is refused too, because the copy below includes the
        // terminating zero.
        if (target.size() >= sizeof a.sun_path) {
            error = "the socket's path is longer than " + std::to_string(sizeof a.sun_path - 1) + " bytes";
        } else {
            std::memcpy(a.sun_path, target.c_str(), target.size() + 1);
            connected = connect_within(fd, reinterpret_cast<sockaddr*>(&a), sizeof a, error);
        }
    }
    // Every failure after the socket was made ends here, so this is the one place that closes it.
    // By now `error` has been set.
    if (!connected) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<SocketStream>(fd, tcp);
}

std::unique_ptr<CallerStream> inherited_caller_socket(const std::string& number, std::string& error) {
    // Nine digits at most always fit an int.
    if (!all_digits(number) || number.size() > 9) {
        error = "\"" + number + "\" is not a descriptor number";
        return nullptr;
    }
    int fd = static_cast<int>(std::strtol(number.c_str(), nullptr, 10));
    int type = 0;
    socklen_t length = sizeof type;
    // Fails for a closed descriptor and for one that is not a socket. No failure in this function
    // closes the descriptor; it changes hands only with the stream returned.
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    sockaddr_storage peer{};
    socklen_t peer_length = sizeof peer;
    // A listening or unconnected socket has no peer, so getpeername turns it away. The peer's
    // address family also decides `tcp` below.
    if (type != SOCK_STREAM || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) {
        error = "descriptor " + number + " is not a connected stream socket";
        return nullptr;
    }
    (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
    bool tcp = peer.ss_family == AF_INET || peer.ss_family == AF_INET6;
    return std::make_unique<SocketStream>(fd, tcp);
}

}  // namespace vane
