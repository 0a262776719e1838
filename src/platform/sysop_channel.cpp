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

namespace {

// The checks of check_channel_directory on what lstat or fstat found.
bool check_directory_status(const struct stat& st, const std::string& directory, std::string& error) {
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

// The checks of check_channel_socket on what lstat or fstatat found.
bool check_socket_status(const struct stat& st, const std::string& path, std::string& error) {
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

// Runs `work` with the working directory moved to the opened directory
// `dir_fd`, so that the socket's own name, relative, is taken in that very
// directory whatever happens to the path leading to it; then moves back.
template <class Work>
bool in_directory(int dir_fd, Work work) {
    int here = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (here < 0) return false;
    if (::fchdir(dir_fd) != 0) {
        ::close(here);
        return false;
    }
    bool done = work();
    bool back = ::fchdir(here) == 0;
    ::close(here);
    return done && back;
}

}  // namespace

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
    return check_directory_status(st, directory, error);
}

bool check_channel_socket(const std::string& path, std::string& error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        error = describe("cannot examine", path);
        return false;
    }
    return check_socket_status(st, path, error);
}

SysopChannel::~SysopChannel() { close(); }

namespace {

// Opens `directory`, checked already by path, and checks again what was
// opened. Returns the descriptor, or -1 with the reason in `error`.
int open_checked_directory(const std::string& directory, std::string& error) {
    int dir_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd < 0) {
        error = describe("cannot open", directory);
        return -1;
    }
    struct stat st {};
    if (::fstat(dir_fd, &st) != 0) {
        error = describe("cannot examine", directory);
    } else if (check_directory_status(st, directory, error)) {
        return dir_fd;
    }
    ::close(dir_fd);
    return -1;
}

// Takes away a socket left over in the channel directory `dir_fd` (the
// working directory now) by an earlier run, unless another session still
// listens on it. `path` is the socket's full name, for messages.
bool clear_old_socket(int dir_fd, const sockaddr_un& address, const std::string& path, std::string& error) {
    struct stat st {};
    if (::fstatat(dir_fd, kSysopSocketName, &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
    if (!check_socket_status(st, path, error)) return false;
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe >= 0) {
        bool live = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(probe);
        if (live) {
            error = path + " is in use by another session";
            return false;
        }
    }
    if (::unlinkat(dir_fd, kSysopSocketName, 0) != 0) {
        error = describe("cannot remove the old socket", path);
        return false;
    }
    return true;
}

// Makes the channel's socket in the channel directory `dir_fd` (the
// working directory now), mode 0600, and listens on it. Returns the
// descriptor, or -1 with the reason in `error`.
int listen_in(int dir_fd, const std::string& path, std::string& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, kSysopSocketName, std::strlen(kSysopSocketName) + 1);
    if (!clear_old_socket(dir_fd, address, path, error)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = describe("cannot make a socket for", path);
        return -1;
    }
    mode_t old_mask = ::umask(0177);
    int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::umask(old_mask);
    if (bound != 0) {
        error = describe("cannot create", path);
        ::close(fd);
        return -1;
    }
    struct stat st {};
    if (::fchmodat(dir_fd, kSysopSocketName, 0600, 0) != 0 ||
        ::fstatat(dir_fd, kSysopSocketName, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !check_socket_status(st, path, error) || ::listen(fd, 2) != 0) {
        if (error.empty()) error = describe("cannot listen on", path);
        ::close(fd);
        ::unlinkat(dir_fd, kSysopSocketName, 0);
        return -1;
    }
    return fd;
}

}  // namespace

bool SysopChannel::open(const std::string& directory, std::string& error) {
    close();
    error.clear();
    // Nothing is created for a path the socket cannot have.
    std::string path = sysop_socket_path(directory);
    if (path.empty()) {
        error = directory + " is too long a path for the channel's socket";
        return false;
    }
    if (!check_channel_directory(directory, true, error)) return false;
    // From here on everything happens in the directory as opened and
    // checked: another account that can write the parent cannot swap it
    // for a link between the check and the socket.
    int dir_fd = open_checked_directory(directory, error);
    if (dir_fd < 0) return false;
    int fd = -1;
    bool entered = in_directory(dir_fd, [&] {
        fd = listen_in(dir_fd, path, error);
        return true;
    });
    if (fd < 0 || !entered) {
        if (error.empty()) error = describe("cannot enter", directory);
        if (fd >= 0) {
            ::close(fd);
            ::unlinkat(dir_fd, kSysopSocketName, 0);
        }
        ::close(dir_fd);
        return false;
    }
    listen_fd_ = fd;
    dir_fd_ = dir_fd;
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
        ::unlinkat(dir_fd_, kSysopSocketName, 0);
        ::close(dir_fd_);
        dir_fd_ = -1;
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
