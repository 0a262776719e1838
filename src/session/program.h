// The program's spine: the argument check, the start-up stages in their
// order, and the line that returns the caller to the BBS.
#pragma once

namespace vane {

extern char program_title[41];

// Answers a wrong argument count, --help and --version; returns their
// exit code, or -1 when the one argument names a chain file.
int answer_arguments(int argc, char** argv);

// The whole run; returns the exit code (early ends exit directly).
int run_program(int argc, char** argv);

// Writes the title centred in attribute 15.
void show_banner(const char* title);

// The empty closing entry of the sysop log and "Returning to ...".
void returning_line();

void reset_program_title();

}  // namespace vane
