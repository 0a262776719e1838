// The fuzz build's end of the program: the exit code goes back to the
// target, which catches it where the real program's process would have
// ended, so one input's early end does not end the fuzzer. The exit step
// runs first, as in the real program.
#include "platform/process.h"

#include "platform/platform.h"
#include "support/fuzz_harness.h"

namespace vane {

namespace {

void (*exit_step)() = nullptr;

}  // namespace

void set_exit_step(void (*step)()) { exit_step = step; }

void end_program(int code) {
    if (void (*step)() = exit_step) {
        exit_step = nullptr;
        step();
    }
    if (platform.console != nullptr) platform.console->flush();
    throw fuzz::ProgramEnd{code};
}

}  // namespace vane
