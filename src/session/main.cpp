// The program's entry: points the platform at this machine and runs VANE.
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/port_backend.h"
#include "platform/posix_clock.h"
#include "platform/posix_console.h"
#include "platform/socket_stream.h"
#include "session/program.h"

int main(int argc, char** argv) {
    static vane::PosixConsole console;
    static vane::PosixClock clock;
    vane::platform.console = &console;
    vane::platform.clock = &clock;
    // The usage and version answers go to the sysop's shell as it is, before
    // the terminal is put in raw mode or the sysop channel opened.
    int answered = vane::answer_arguments(argc, argv);
    if (answered >= 0) return answered;
    // The socket forms: the caller's line is a socket, not standard I/O.
    std::string error;
    std::unique_ptr<vane::CallerStream> line;
    std::string failure;
    if (const char* target = vane::socket_target(argc, argv)) {
        line = vane::connect_caller_socket(target, error);
        failure = std::string("cannot connect to the caller's socket ") + target;
    } else if (const char* number = vane::handle_number(argc, argv)) {
        line = vane::inherited_caller_socket(number, error);
        failure = std::string("cannot use the caller's socket ") + number;
    }
    if (!failure.empty()) {
        if (line == nullptr) {
            console.report("vane: " + failure + ": " + error);
            return 1;
        }
        console.use_stream(std::move(line));
    }
    console.start();
    std::string port_message;
    static std::unique_ptr<vane::PortIo> port =
        vane::choose_serial_port(std::getenv("VANE_UART"), 0, 1, port_message);
    if (!port_message.empty()) console.report(port_message);
    vane::platform.port = port.get();
    int code = vane::run_program(argc, argv);
    console.finish();
    return code;
}
