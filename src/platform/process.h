// How the program ends.
#pragma once

namespace vane {

// Ends the program with `code`: the exit step runs, pending output reaches
// the caller (see Console::finish) and the terminal is given back first.
// Tests observe it as a process exit. Only run_program calls it: the
// layers below hand an Ending up to it instead.
[[noreturn]] void end_program(int code);

// The one thing end_program does before anything else, whichever way out
// called it (nullptr: nothing). It runs at most once.
void set_exit_step(void (*step)());

}  // namespace vane
