// Colours and output: every byte the caller sees passes through door_put.
//
// Escape sequences VANE sends (ESC is the byte 27), all only when the
// caller's terminal takes ANSI (`ansi` of the chain file):
//   ESC [ 0 ; a ; 3f ; 4b m   colour: reset, then bold (a = 1) and/or
//                             blink (a = 5) when set, foreground digit f,
//                             background digit b (see color_code)
//   ESC [ 2 J  ESC [ H        clear the screen, then cursor home (form
//                             feed 12 without ANSI)
//   ESC [ n D                 cursor back n columns (input fields, the
//                             pause prompt)
// Without ANSI: form feed (12) for the clear-screen, "\b \b" to erase.
// Other control bytes sent: CR LF line ends, backspace 8, bell 7.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vane {

// The caller's own colours, copied from the user record when it is read:
// colour slots use color_table when bit value 2 of status_flags is set,
// else mono_table. Attributes are in PC order.
struct CallerColors {
    std::uint8_t color_table[10] = {};
    std::uint8_t mono_table[10] = {};
    std::uint16_t status_flags = 0;
};
extern CallerColors caller_colors;

// The escape sequence of colour attribute `attr` in `buf` (at least 16
// bytes), or an empty text when none is due; returns buf.
// `user_colours_active` is true for a colour from the caller's own tables,
// whose attributes are in PC order.
char* color_code(std::uint8_t attr, char* buf, bool user_colours_active = false);

// Writes the text to the caller and keeps current_line. Drops everything
// once the session has ended.
void door_put(const char* text);

// door_put of the one character `c` (not NUL), for a writer that shows
// text character by character: `line_length` is strlen(current_line), kept
// up to date here, so no character costs a scan of the line. The writer
// measures the line again after anything else has written.
void door_put_char(char c, std::size_t& line_length);

// door_put_char('\r'), then, with `colour_after`, set_color(0): one piece
// for the console. With `lf_first`, the piece starts with what
// door_put_run("\n", 1, false, true, line_length) sends: the LF and slot
// 0's colour.
void door_put_cr(bool lf_first, bool colour_after, std::size_t& line_length);

// door_put_char of each of the `n` bytes of `text`, none of them NUL or CR,
// then, with `colour_after`, set_color(0): one copy into current_line and
// one write for the whole run (and for a short run the colour with it).
// `plain` tells that every byte is printable or ESC (the writer found that
// out while it looked for the run's end).
void door_put_run(const char* text, std::size_t n, bool plain, bool colour_after, std::size_t& line_length);

// Formats into a 512-byte buffer and passes it to door_put.
[[gnu::format(printf, 1, 2)]] void door_printf(const char* format, ...);
// As door_printf, then the sequence of attribute 7 and CR LF.
[[gnu::format(printf, 1, 2)]] void door_println(const char* format, ...);

void new_line();
void clear_screen();
void draw_input_field(unsigned width);
void set_color(std::int16_t slot);
// set_color for a writer that keeps `line_length` (strlen(current_line)),
// as door_put_char does.
void set_color(std::int16_t slot, std::size_t& line_length);
// Centres the text in place on the caller's screen width.
// REQUIRES: the buffer has room for up to 41 more characters.
char* center_text(char* text);

// The colour sequence of an attribute as a temporary, for use as a "%s"
// argument: door_println("%sHello", ColorCode(10).text).
struct ColorCode {
    explicit ColorCode(std::uint8_t attr) { color_code(attr, text); }
    char text[16];
};

// The attributes the screens use, by name, for "%s" arguments.
struct Palette {
    ColorCode green{2};
    ColorCode red{4};
    ColorCode bright_green{10};
    ColorCode bright_cyan{11};
    ColorCode bright_magenta{13};
    ColorCode white{15};
};

// With `on`, a colour sequence the same as the one the caller's screen is
// in (as VANE last set it) is left out of what is sent; the screen looks
// the same with fewer bytes. Off, as at the start, every byte is sent. The
// record of what each screen line holds (current_line) is kept as if every
// sequence had been sent.
void leave_out_repeated_colours(bool on);

void reset_output_state();

}  // namespace vane
