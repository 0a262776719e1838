// The program's spine: the argument check, the start-up stages in their
// order, and the line that returns the caller to the BBS.
#pragma once

namespace vane {

extern char program_title[41];

// Answers a wrong argument count, --help, --version and the wiring check
// (--check CHAIN); returns their exit code, or -1 when the arguments name a
// chain file (alone, or after --socket and its target, or after --handle
// and its number).
int answer_arguments(int argc, char** argv);

// The option of `vane --socket TARGET CHAIN`, the host's socket modes:
// TARGET is the port (digits) or the Unix-domain socket the host listens
// on for VANE's connection to the caller.
constexpr const char* kSocketOption = "--socket";

// TARGET when the arguments are of the --socket form, else null.
const char* socket_target(int argc, char** argv);

// The option of `vane --handle NUMBER CHAIN`, the host's native mode: the
// host passes the caller's socket on to VANE, and NUMBER (the host's %H)
// is its handle, or on Linux its descriptor.
constexpr const char* kHandleOption = "--handle";

// NUMBER when the arguments are of the --handle form, else null.
const char* handle_number(int argc, char** argv);

// The whole run; returns the exit code (early ends exit directly).
int run_program(int argc, char** argv);

// Writes the title centred in attribute 15.
void show_banner(const char* title);

// The empty closing entry of the sysop log and "Returning to ...".
void returning_line();

void reset_program_title();

}  // namespace vane
