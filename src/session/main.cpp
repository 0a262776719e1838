// The program's entry: points the platform at this machine and runs VANE.
#include "platform/platform.h"
#include "platform/posix_clock.h"
#include "platform/posix_console.h"
#include "session/program.h"

int main(int argc, char** argv) {
    static vane::PosixConsole console;
    static vane::PosixClock clock;
    console.start();
    vane::platform.console = &console;
    vane::platform.clock = &clock;
    int code = vane::run_program(argc, argv);
    console.flush();
    return code;
}
