// Showing the sysop's text (bulletins, news, greeting lines) to the caller.
//
// Lines are wrapped at word boundaries to the caller's screen width, the
// colour codes 0x03 + digit switch colour slots (with ANSI; dropped
// without), a line that begins with 0x02 is centred and every 0x01 is
// removed. While text is printed the keys of check_abort pause it (Ctrl-S,
// P) or set the abort flag (space, Ctrl-C, Ctrl-K, Ctrl-N, Ctrl-X).
#pragma once

namespace vane {

// Longest piece of a file line read at once; a longer line arrives as
// several lines.
constexpr int kTextReadLimit = 254;

// Shows the whole file with paging: every `screen_lines` file lines the
// "[C]ontinuous or [N]ext Page: " prompt. It cannot be stopped; an abort
// key only cuts short the screen row being printed. A missing file gives
// "<path> not found!" and an empty line. Does nothing once the session has
// ended.
void show_text_file(const char* path);

// Shows the whole file without paging; an abort key stops it after the
// row being printed. A missing file as for show_text_file.
void type_text_file(const char* path);

// One line: nothing when abort_flag is already set; otherwise the line,
// given a CR and an LF when it lacks them, goes to print_wrapped_line.
// Works on its own copy (at most 511 characters); `line` is not changed.
void print_text_line(const char* line, int& abort_flag);

// Prints the line wrapped to the screen width, cutting it into pieces in
// place (the text is consumed). Clears abort_flag first; on return it tells
// whether the caller aborted. An empty line prints a bare line end.
void print_wrapped_line(char* line, int& abort_flag);

// Prints the text character by character, turning colour codes into
// set_color (with ANSI) and ending every line in the colour of slot 0.
// Clears abort_flag first, then watches for abort keys; sets it at once
// when the session has ended.
void print_coded_text(const char* text, int& abort_flag);

}  // namespace vane
