#include "platform/sysop_channel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace vane {

namespace {

// What a sysop who attaches is shown of the screen so far.
constexpr std::size_t kScreenLimit = 16384;

std::string describe(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

std::string mode_text(mode_t mode) {
    char buf[16];
    (void)std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
}

}  // namespace

std::string sysop_socket_path(const std::string& directory) {
    std::string path = directory;
    if (path.empty() || path.back() != '/') path += '/';
    path += kSysopSocketName;
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return "";
    return path;
}

bool check_channel_directory(const std::string& directory, bool create, std::string& error) {
    struct stat st {};
    if (::lstat(directory.c_str(), &st) != 0) {
        if (errno != ENOENT || !create) {
            error = describe("cannot examine", directory);
            return false;
        }
        if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
            error = describe("cannot create", directory);
            return false;
        }
        if (::lstat(directory.c_str(), &st) != 0) {
            error = describe("cannot examine", directory);
            return false;
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        error = directory + " is not a directory";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        error = directory + " belongs to user " + std::to_string(st.st_uid) + ", not to this account (" +
                std::to_string(::geteuid()) + ")";
        return false;
    }
    if ((st.st_mode & 07777) != 0700) {
        error = directory + " has mode " + mode_text(st.st_mode) + "; it must be 0700";
        return false;
    }
    return true;
}

bool check_channel_socket(const std::string& path, std::string& error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        error = describe("cannot examine", path);
        return false;
    }
    if (!S_ISSOCK(st.st_mode)) {
        error = path + " is not a socket";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        error = path + " belongs to user " + std::to_string(st.st_uid) + ", not to this account";
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        error = path + " has mode " + mode_text(st.st_mode) + "; it must be 0600";
        return false;
    }
    return true;
}

SysopChannel::~SysopChannel() { close(); }

bool SysopChannel::open(const std::string& directory, std::string& error) {
    close();
    error.clear();
    if (!check_channel_directory(directory, true, error)) return false;
    std::string path = sysop_socket_path(directory);
    if (path.empty()) {
        error = directory + " is too long a path for the channel's socket";
        return false;
    }

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        // Left over from an earlier run, or another session's.
        if (!check_channel_socket(path, error)) return false;
        int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe >= 0) {
            bool live = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(probe);
            if (live) {
                error = path + " is in use by another session";
                return false;
            }
        }
        if (::unlink(path.c_str()) != 0) {
            error = describe("cannot remove the old socket", path);
            return false;
        }
    }

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = describe("cannot make a socket for", path);
        return false;
    }
    mode_t old_mask = ::umask(0177);
    int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::umask(old_mask);
    if (bound != 0) {
        error = describe("cannot create", path);
        ::close(fd);
        return false;
    }
    if (::chmod(path.c_str(), 0600) != 0 || !check_channel_socket(path, error) || ::listen(fd, 2) != 0) {
        if (error.empty()) error = describe("cannot listen on", path);
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    listen_fd_ = fd;
    socket_path_ = path;
    screen_.clear();
    decoder_.reset();
    return true;
}

void SysopChannel::close() {
    detach();
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
        ::unlink(socket_path_.c_str());
        socket_path_.clear();
    }
}

void SysopChannel::detach() {
    if (sysop_fd_ >= 0) ::close(sysop_fd_);
    sysop_fd_ = -1;
    decoder_.reset();
}

void SysopChannel::accept_sysop() {
    if (listen_fd_ < 0) return;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        // A connection that cannot be taken (no descriptors left) would
        // wake every wait at once: give the channel up instead.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) close();
        return;
    }
    struct ucred cred {};
    socklen_t len = sizeof cred;
    bool ours =
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && (cred.uid == ::geteuid() || cred.uid == 0);
    if (!ours) {
        ::close(fd);
        return;
    }
    if (sysop_fd_ >= 0) {
        static const char kBusy[] = "vane: another sysop is attached to this session\r\n";
        ssize_t w = ::send(fd, kBusy, sizeof kBusy - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        (void)w;
        ::close(fd);
        return;
    }
    sysop_fd_ = fd;
    decoder_.reset();
    if (!screen_.empty()) send_to_sysop(screen_.data(), screen_.size());
}

void SysopChannel::read_sysop(std::deque<unsigned char>& keys) {
    if (sysop_fd_ < 0) return;
    unsigned char buf[256];
    ssize_t n = ::recv(sysop_fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) {
        decoder_.flush(keys);
        detach();
        return;
    }
    for (ssize_t i = 0; i < n; ++i) decoder_.feed(buf[i], keys);
}

void SysopChannel::copy_output(const char* bytes, std::size_t n) {
    if (listen_fd_ < 0 || n == 0) return;
    // The screen starts afresh at a clear-screen (ESC [ 2 J or form feed).
    std::string_view text(bytes, n);
    std::size_t from = 0;
    std::size_t clear = text.rfind("\x1b[2J");
    if (clear != std::string_view::npos) from = clear;
    std::size_t feed = text.rfind('\x0c');
    if (feed != std::string_view::npos && (clear == std::string_view::npos || feed > clear)) from = feed;
    if (clear != std::string_view::npos || feed != std::string_view::npos) screen_.clear();
    screen_.append(bytes + from, n - from);
    if (screen_.size() > kScreenLimit) screen_.erase(0, screen_.size() - kScreenLimit);
    send_to_sysop(bytes, n);
}

void SysopChannel::send_to_sysop(const char* bytes, std::size_t n) {
    while (sysop_fd_ >= 0 && n > 0) {
        ssize_t w = ::send(sysop_fd_, bytes, n, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) continue;
            // A sysop side that cannot keep up loses this piece; one that is
            // gone is detached.
            if (errno != EAGAIN && errno != EWOULDBLOCK) detach();
            return;
        }
        bytes += w;
        n -= static_cast<std::size_t>(w);
    }
}

}  // namespace vane
