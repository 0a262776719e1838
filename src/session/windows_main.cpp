// The program's entry on Windows: points the platform at this machine and
// runs VANE. A Windows host talks to modems itself: there is no serial port.
#include <string>

#include "platform/platform.h"
#include "platform/windows_clock.h"
#include "platform/windows_console.h"
#include "platform/windows_socket.h"
#include "session/program.h"

int main(int argc, char** argv) {
    static vane::WindowsConsole console;
    static vane::WindowsClock clock;
    vane::platform.console = &console;
    vane::platform.clock = &clock;
    int answered = vane::answer_arguments(argc, argv);
    if (answered >= 0) return answered;
    // The socket forms: the caller's line is a socket, not standard I/O.
    const char* target = vane::socket_target(argc, argv);
    const char* number = vane::handle_number(argc, argv);
    if (target != nullptr || number != nullptr) {
        std::string error;
        std::uintptr_t line = vane::kNoSocket;
        if (vane::start_sockets(error))
            line = target != nullptr ? vane::connect_socket(target, error) : vane::inherited_socket(number, error);
        if (line == vane::kNoSocket) {
            console.report(target != nullptr
                               ? std::string("vane: cannot connect to the caller's socket ") + target + ": " +
                                     error
                               : std::string("vane: cannot use the caller's socket ") + number + ": " + error);
            return 1;
        }
        if (target != nullptr)
            console.start_socket(line);
        else
            console.start_handle(reinterpret_cast<void*>(line));
    } else {
        console.start();
    }
    int code = vane::run_program(argc, argv);
    console.finish();
    return code;
}
