// The two line editors: bounded prompt input and the chat line.
#pragma once

#include <cstdint>
#include <string>

namespace vane {

// The partial word the last chat line carried over to the next one.
extern char carried_word[81];

// Reads one line of at most `max_length` characters (codes 32 to 126) into
// `buffer`, with echo, Backspace and Ctrl-X. A line that takes more than
// 300 seconds ends the session silently.
// REQUIRES: buffer holds max_length + 1 bytes.
void line_input(char* buffer, std::uint16_t max_length, bool upper_case, bool line_end);

// Reads one chat line, wrapped at the screen's right edge; always ends with
// a line end.
std::string chat_line_input();

void reset_line_input_state();

}  // namespace vane
