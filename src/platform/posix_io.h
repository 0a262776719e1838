// Small pieces of POSIX input and output that VANE and vane-sysop share.
#pragma once

#include <termios.h>

#include <cstddef>
#include <initializer_list>

namespace vane {

// Writes all `n` bytes to `fd`. An interrupted write is made again unless
// `give_up` (may be null) says to stop; a descriptor left non-blocking is
// waited on until it takes more. Returns false on an error or when given
// up.
bool write_all(int fd, const void* bytes, std::size_t n, bool (*give_up)() = nullptr);

// Changes terminal settings `t` to a raw terminal's: no line editing, echo,
// signal keys, flow control or output processing, eight-bit characters,
// reads that return each byte as it comes.
void set_raw_mode(termios& t);

// For each of `signals`, a handler that runs `restore` (which must be safe
// in a signal handler) and then lets the signal do what it does by default.
void restore_on_fatal_signals(void (*restore)(), std::initializer_list<int> signals);

}  // namespace vane
