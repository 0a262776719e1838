#include "platform/process.h"

#include <cstdlib>

#include "platform/platform.h"

namespace vane {

namespace {

void (*exit_step)() = nullptr;

}  // namespace

void set_exit_step(void (*step)()) { exit_step = step; }

void end_program(int code) {
    // Taken out first, so an exit step that itself ends the program does
    // not run again.
    if (void (*step)() = exit_step) {
        exit_step = nullptr;
        step();
    }
    if (platform.console != nullptr) platform.console->finish();
    std::exit(code);
}

}  // namespace vane
