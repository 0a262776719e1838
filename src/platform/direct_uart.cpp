/*
 * Gives a process direct use of the serial port registers. open() reads two base addresses from
 * the BIOS data area, asks the kernel for access to each port's registers and keeps the addresses;
 * in() and out() then go straight to the hardware, while bios_word() answers from the kept copy.
 * On other processors open() fails with a reason.
 */
#include "platform/direct_uart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define VANE_HAVE_PORT_IO 1
#else
#define VANE_HAVE_PORT_IO 0
#endif

namespace vane {

namespace {
constexpr off_t kBiosDataArea = 0x400;
constexpr int kUartPorts = 8;
}  // namespace

std::uint16_t bios_word_at(const unsigned char* bytes, std::size_t offset) {
    // The low byte comes first: F8 03 gives 0x03F8.
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::unique_ptr<DirectUart> DirectUart::open(std::string& error) {
#if VANE_HAVE_PORT_IO
    int fd = ::open("/dev/mem", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot read the BIOS data area (/dev/mem): ") + std::strerror(errno);
        return nullptr;
    }
    unsigned char bytes[4] = {};
    ssize_t n = ::pread(fd, bytes, sizeof bytes, kBiosDataArea);
    // Saved here because close() may overwrite errno before the message is built.
    int read_errno = errno;
    ::close(fd);
    if (n != static_cast<ssize_t>(sizeof bytes)) {
        error = std::string("cannot read the BIOS data area (/dev/mem): ") +
                (n < 0 ? std::strerror(read_errno) : "short read");
        return nullptr;
    }
    std::unique_ptr<DirectUart> uart(new DirectUart);
    bool any = false;
    for (int i = 0; i < 2; ++i) {
        std::uint16_t base = bios_word_at(bytes, static_cast<std::size_t>(i) * 2);
        // An absent port keeps its 0 in words_, and the other one alone is enough.
        if (base == 0) continue;
        // Without this grant an inb or outb would kill the process with a fault. One refusal fails
        // the whole open.
        if (::ioperm(base, kUartPorts, 1) != 0) {
            error = std::string("no access to the UART registers (ioperm): ") + std::strerror(errno);
            return nullptr;
        }
        uart->words_[i] = base;
        any = true;
    }
    if (!any) {
        error = "the BIOS lists no serial port";
        return nullptr;
    }
    return uart;
#else
    error = "direct UART access needs an x86 machine";
    return nullptr;
#endif
}

std::uint8_t DirectUart::in(std::uint16_t port) {
#if VANE_HAVE_PORT_IO
    return ::inb(port);
#else
    (void)port;
    return 0;
#endif
}

void DirectUart::out(std::uint16_t port, std::uint8_t value) {
#if VANE_HAVE_PORT_IO
    ::outb(value, port);
#else
    (void)port;
    (void)value;
#endif
}

std::uint16_t DirectUart::bios_word(std::uint16_t offset) {
    // Offsets count bytes, so the second word is at 2.
    if (offset == 0) return words_[0];
    if (offset == 2) return words_[1];
    return 0;
}

}  // namespace vane
