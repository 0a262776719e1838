// The program's entry on Windows: points the platform at this machine and
// runs VANE. A Windows host talks to modems itself: there is no serial port.
#include "platform/platform.h"
#include "platform/windows_clock.h"
#include "platform/windows_console.h"
#include "session/program.h"

int main(int argc, char** argv) {
    static vane::WindowsConsole console;
    static vane::WindowsClock clock;
    vane::platform.console = &console;
    vane::platform.clock = &clock;
    int answered = vane::answer_arguments(argc, argv);
    if (answered >= 0) return answered;
    console.start();
    int code = vane::run_program(argc, argv);
    console.flush();
    return code;
}
