// The caller's socket on Windows: the one VANE connects to in the host's
// socket modes (`--socket`), or the one it inherits in the native mode
// (`--handle`).
#pragma once

#include <cstdint>
#include <string>

namespace vane {

// A value no socket has.
constexpr std::uintptr_t kNoSocket = ~std::uintptr_t{0};

// Starts Winsock. Returns false, with the reason in `error`, when it
// cannot.
bool start_sockets(std::string& error);

// Connects to the socket the host listens on: digits are a TCP port on
// 127.0.0.1, anything else the path of a Unix-domain socket. Gives up
// after a few seconds. Returns kNoSocket, with the reason in `error`, when
// the connection cannot be made.
std::uintptr_t connect_socket(const char* target, std::string& error);

// The inherited socket whose handle `text` gives (decimal digits), to be
// read and written as a handle (ReadFile, WriteFile): an inherited socket
// is a handle of this process, which the file functions serve on every
// system the host runs on, Wine too. Returns kNoSocket, with the reason in
// `error`, when the text is no number or the handle is not open or is no
// socket.
std::uintptr_t inherited_socket(const char* text, std::string& error);

}  // namespace vane
