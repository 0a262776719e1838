#include "platform/fd_stream.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/stream_output.h"

namespace vane {

bool write_fully(int fd, const char* bytes, std::size_t n) {
    return write_to_stream(fd, bytes, n) == StreamWrite::kWritten;
}

long read_some(int fd, unsigned char* buffer, std::size_t n) {
    ssize_t got = ::read(fd, buffer, n);
    if (got < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    if (got == 0) return -1;
    return static_cast<long>(got);
}

long socket_untaken(int fd) {
    int queued = 0;
    if (::ioctl(fd, SIOCOUTQ, &queued) != 0) return -1;
    return queued;
}

FdStream::FdStream(int in_fd, int out_fd)
    : in_fd_(in_fd), out_fd_(out_fd), input_is_tty_(::isatty(in_fd) == 1), output_is_tty_(::isatty(out_fd) == 1) {}

long FdStream::read_bytes(unsigned char* buffer, std::size_t n) { return read_some(in_fd_, buffer, n); }

bool FdStream::write_bytes(const char* bytes, std::size_t n) {
    // A short write goes whole: the depth of the terminal's queue counts
    // only while a long output keeps it full, and one call costs less.
    if (output_is_tty_ && n > kTerminalWhole) {
        while (n > kTerminalPiece) {
            if (!write_fully(out_fd_, bytes, kTerminalPiece)) return false;
            bytes += kTerminalPiece;
            n -= kTerminalPiece;
        }
    }
    return write_fully(out_fd_, bytes, n);
}

long FdStream::untaken_bytes() {
    struct stat st {};
    if (::fstat(out_fd_, &st) != 0) return -1;
    int queued = 0;
    if (S_ISFIFO(st.st_mode)) return ::ioctl(out_fd_, FIONREAD, &queued) == 0 ? queued : -1;
    if (S_ISSOCK(st.st_mode)) return socket_untaken(out_fd_);
    if (output_is_tty_) {
        // A serial line counts what it has still to send; a
        // pseudo-terminal always says 0, whatever the host has read.
        if (::ioctl(out_fd_, TIOCOUTQ, &queued) == 0 && queued > 0) return queued;
        return -1;
    }
    return 0;
}

int FdStream::blind_wait_ms() const { return output_is_tty_ ? kTerminalWaitMs : 0; }

bool FdStream::same_as(int fd) const {
    struct stat sa {};
    struct stat sb {};
    if (::fstat(fd, &sa) != 0 || ::fstat(out_fd_, &sb) != 0) return false;
    if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace vane
