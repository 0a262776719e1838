// How the program ends.
#pragma once

namespace vane {

// Ends the program at once with `code`: pending output reaches the caller
// and the terminal is given back first. Tests observe it as a process exit.
[[noreturn]] void end_program(int code);

}  // namespace vane
