// A stand-in for the host's native mode on Windows: connects to the
// caller's side (a TCP port on 127.0.0.1, the test's), lets the door
// inherit that socket, starts it with the socket's handle in place of %H,
// closes its own use of the socket as the host does, and ends with the
// door's exit code.
//
//   pass_socket PORT PROGRAM ARGUMENT... (one ARGUMENT is %H)
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pass_socket PORT PROGRAM ARGUMENT...\n");
        return 2;
    }
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return 2;
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<u_short>(std::atoi(argv[1])));
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    if (s == INVALID_SOCKET || ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "pass_socket: no connection: %d\n", ::WSAGetLastError());
        return 2;
    }
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    std::string line;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "%H") arg = std::to_string(static_cast<unsigned long long>(s));
        if (!line.empty()) line += ' ';
        line += '"' + arg + '"';
    }
    std::vector<char> command(line.begin(), line.end());
    command.push_back('\0');
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "pass_socket: cannot start the door: %lu\n", ::GetLastError());
        return 2;
    }
    ::closesocket(s);
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 2;
    ::GetExitCodeProcess(pi.hProcess, &code);
    return static_cast<int>(code);
}
