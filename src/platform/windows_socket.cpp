/*
 * Makes the stream socket a caller is served on, or accepts one already open in this process, and
 * hands it back as a plain integer. Failures come back as kNoSocket with the reason in `error`.
 * connect_socket picks TCP or a Unix-domain path from the form of the target, and both routes go
 * through connect_within, which limits the wait. start_sockets has to succeed before
 * connect_socket is called, while inherited_socket uses handle functions alone.
 */
#include "platform/windows_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

// Needs the types of winsock2.h.
#include <afunix.h>

#include <cstdlib>
#include <cstring>

namespace vane {

namespace {

// How long a connection may take to be made.
constexpr int kConnectMs = 3000;

// FormatMessage allocates the text itself, so it takes the address of the pointer and the buffer
// goes back through LocalFree. A code without a system message becomes "error <code>".
std::string error_text(int code) {
    char* text = nullptr;
    DWORD n = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = n > 0 && text != nullptr ? std::string(text, n) : "error " + std::to_string(code);
    if (text != nullptr) ::LocalFree(text);
    // System messages end in a full stop and a line end, which would break up the sentence the
    // text is put into.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out;
}

bool all_digits(const char* text) {
    // Empty text does not count as digits, so inherited_socket refuses it and connect_socket takes
    // it as a path.
    if (*text == '\0') return false;
    for (const char* p = text; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// Connects `s` to `address`, waiting at most kConnectMs.
bool connect_within(SOCKET s, const sockaddr* address, int length, std::string& error) {
    // A blocking connect would wait as long as the system likes; a non-blocking one returns at
    // once and leaves the waiting to select.
    u_long non_blocking = 1;
    ::ioctlsocket(s, FIONBIO, &non_blocking);
    if (::connect(s, address, length) == SOCKET_ERROR) {
        int code = ::WSAGetLastError();
        if (code != WSAEWOULDBLOCK) {
            error = error_text(code);
            return false;
        }
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        // Winsock reports a failed connection in the except set, not the writable one, so without
        // this a refusal would look like a timeout.
        FD_SET(s, &failed);
        timeval wait{kConnectMs / 1000, (kConnectMs % 1000) * 1000};
        int r = ::select(0, nullptr, &writable, &failed, &wait);
        if (r == 0) {
            error = "no answer within " + std::to_string(kConnectMs / 1000) + " seconds";  // as on Linux
            return false;
        }
        int so_error = 0;
        int so_length = sizeof so_error;
        ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &so_length);
        if (r == SOCKET_ERROR || FD_ISSET(s, &failed) || so_error != 0) {
            error = error_text(so_error != 0 ? so_error : ::WSAGetLastError());
            return false;
        }
    }
    // The socket goes back to blocking mode on success only; after a failure connect_socket closes
    // it.
    non_blocking = 0;
    ::ioctlsocket(s, FIONBIO, &non_blocking);
    return true;
}

}  // namespace

bool start_sockets(std::string& error) {
    WSADATA data;
    // WSAStartup returns its error code directly; WSAGetLastError cannot be used before it has
    // succeeded.
    int code = ::WSAStartup(MAKEWORD(2, 2), &data);
    if (code != 0) {
        error = error_text(code);
        return false;
    }
    return true;
}

std::uintptr_t connect_socket(const char* target, std::string& error) {
    SOCKET s = INVALID_SOCKET;
    bool ok = false;
    if (all_digits(target)) {
        // The length test keeps strtol in range: "70000" fails the port check by value, "123456"
        // becomes 0 and fails it too.
        long port = std::strlen(target) <= 5 ? std::strtol(target, nullptr, 10) : 0;
        if (port < 1 || port > 65535) {
            error = std::string("port ") + target + " is not between 1 and 65535";
            return kNoSocket;
        }
        s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET) {
            error = error_text(::WSAGetLastError());
            return kNoSocket;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = ::htons(static_cast<u_short>(port));
        address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        ok = connect_within(s, reinterpret_cast<sockaddr*>(&address), sizeof address, error);
        if (ok) {
            BOOL no_delay = TRUE;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&no_delay), sizeof no_delay);
        }
    } else {
        sockaddr_un address{};
        // The path needs room for its terminating zero, so a length equal to the array's size is
        // already too long; strcpy below relies on this.
        if (std::strlen(target) >= sizeof address.sun_path) {
            error = "the socket's path is longer than " + std::to_string(sizeof address.sun_path - 1) + " bytes";
            return kNoSocket;
        }
        s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (s == INVALID_SOCKET) {
            error = error_text(::WSAGetLastError());
            return kNoSocket;
        }
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, target);
        ok = connect_within(s, reinterpret_cast<sockaddr*>(&address), sizeof address, error);
    }
    if (!ok) {
        ::closesocket(s);
        return kNoSocket;
    }
    return static_cast<std::uintptr_t>(s);
}

std::uintptr_t inherited_socket(const char* text, std::string& error) {
    // Nineteen digits always fit in 64 bits, so strtoull cannot overflow.
    if (!all_digits(text) || std::strlen(text) > 19) {
        error = std::string("\"") + text + "\" is not a handle number";
        return kNoSocket;
    }
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(text, nullptr, 10)));
    DWORD flags = 0;
    if (!::GetHandleInformation(h, &flags)) {
        error = std::string("handle ") + text + " is not open";
        return kNoSocket;
    }
    // A socket's handle is of the pipe kind to the file functions.
    if (::GetFileType(h) != FILE_TYPE_PIPE) {
        error = std::string("handle ") + text + " is not a socket";
        return kNoSocket;
    }
    return reinterpret_cast<std::uintptr_t>(h);
}

}  // namespace vane
