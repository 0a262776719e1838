// The sysop channel: how the sysop watches and joins a remote session.
//
// When the caller is remote, standard input carries only the caller's
// bytes, so the sysop's own keys (F7, F8, F10 and chat) need a way in of
// their own. The channel is a directory (named by VANE_SYSOP_CHANNEL) that
// holds one Unix socket, "sysop.sock". VANE listens on it; `vane-sysop`
// connects, forwards the sysop's keys (decoded like the local keyboard and
// merged into VANE's input) and shows a copy of everything VANE sends the
// caller.
//
// Whoever holds the channel acts as the sysop, so only the board's own
// account may use it: the directory must be owned by the effective user and
// have mode 0700, the socket mode 0600, and a connecting process must run
// as the same user (or root). Anything else is refused before use.
//
// The channel never blocks VANE: the socket is non-blocking, output that
// the sysop's side cannot take at once is dropped, and nobody attached
// costs one idle descriptor in VANE's poll.
#pragma once

#include <deque>
#include <string>

#include "platform/key_decoder.h"

namespace vane {

constexpr const char* kSysopChannelVariable = "VANE_SYSOP_CHANNEL";
constexpr const char* kSysopSocketName = "sysop.sock";

// The socket's path in the channel directory; empty when the path would be
// too long for a Unix socket.
std::string sysop_socket_path(const std::string& directory);

// Checks that `directory` is a real directory (not a symbolic link) owned
// by the effective user with mode 0700. When `create` is set, a missing
// directory is made with mode 0700 first. On failure `error` says why.
bool check_channel_directory(const std::string& directory, bool create, std::string& error);

// Checks that `path` is a socket owned by the effective user with no
// permission for group or others.
bool check_channel_socket(const std::string& path, std::string& error);

// VANE's end of the channel.
class SysopChannel {
public:
    SysopChannel() = default;
    ~SysopChannel();
    SysopChannel(const SysopChannel&) = delete;
    SysopChannel& operator=(const SysopChannel&) = delete;

    // Checks the directory and starts listening. Returns false, with the
    // reason in `error`, when the channel cannot be used; a directory whose
    // socket path would be too long is refused before anything is made.
    // The socket is made in the directory as opened and checked, never
    // through a path that could have been swapped in the meantime.
    bool open(const std::string& directory, std::string& error);
    void close();

    bool is_open() const { return listen_fd_ >= 0; }
    bool attached() const { return sysop_fd_ >= 0; }

    // The descriptors to poll: the listening socket, and the sysop's
    // connection (-1 when nobody is attached).
    int listen_fd() const { return listen_fd_; }
    int sysop_fd() const { return sysop_fd_; }

    // A connection is waiting on the listening socket: take it, if it comes
    // from the board's account and nobody else is attached.
    void accept_sysop();
    // The sysop's connection is readable: its bytes become keys (decoded
    // like the local keyboard). A closed connection detaches the sysop.
    void read_sysop(std::deque<unsigned char>& keys);
    // Whether the sysop's decoder holds the start of an escape sequence,
    // and gives it up (a lone ESC).
    bool decoder_pending() const { return decoder_.pending(); }
    void flush_decoder(std::deque<unsigned char>& keys) { decoder_.flush(keys); }

    // A copy of what the caller sees. Kept since the last clear-screen (up
    // to a limit), so that a sysop who attaches sees the current screen.
    void copy_output(const char* bytes, std::size_t n);

private:
    void send_to_sysop(const char* bytes, std::size_t n);
    void detach();

    int listen_fd_ = -1;
    int sysop_fd_ = -1;
    int dir_fd_ = -1;  // the channel directory as opened and checked
    std::string socket_path_;
    std::string screen_;
    KeyDecoder decoder_;
};

}  // namespace vane
