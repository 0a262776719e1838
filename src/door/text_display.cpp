#include "door/text_display.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "door/control_bytes.h"
#include "door/door_session.h"
#include "door/key_input.h"
#include "door/output.h"
#include "door/text.h"
#include "platform/dos_files.h"
#include "platform/platform.h"

namespace vane {

namespace {

// A line as read, the spaces center_text may put in front (at most 41), the
// CR and LF made sure of, and the terminator.
constexpr std::size_t kFileLineSize = kTextReadLimit + 41 + 2 + 1;
// The copy print_text_line works on: up to 511 characters, CR, LF, NUL.
constexpr std::size_t kTextLineSize = 511 + 2 + 1;

bool session_over() { return door_session.session_ended; }

// A CR when the text holds none, then an LF when it holds none.
// REQUIRES: the buffer has room for two more characters.
void end_with_cr_lf(char* text) {
    const bool has_cr = std::strchr(text, '\r') != nullptr;
    const bool has_lf = std::strchr(text, '\n') != nullptr;
    if (has_cr && has_lf) return;
    std::size_t n = std::strlen(text);
    if (!has_cr) text[n++] = '\r';
    if (!has_lf) text[n++] = '\n';
    text[n] = '\0';
}

// end_with_cr_lf of a line as ReadFile::read_line gives it, `n` bytes
// long, `has_cr` when a CR is among them: an LF there can only be its last
// byte. Returns the new length.
std::size_t end_file_line(char* line, std::size_t n, bool has_cr) {
    const bool has_lf = n > 0 && line[n - 1] == '\n';
    if (!has_cr) line[n++] = '\r';
    if (!has_lf) line[n++] = '\n';
    line[n] = '\0';
    return n;
}

// Removes every 0x01 from the `n` bytes of `text`; returns the new length.
std::size_t remove_ctrl_a(char* text, std::size_t n) {
    char* const end = text + n;
    char* out = static_cast<char*>(std::memchr(text, 0x01, n));
    if (out == nullptr) return n;
    for (const char* in = out; in < end; ++in)
        if (*in != 0x01) *out++ = *in;
    *out = '\0';
    return static_cast<std::size_t>(out - text);
}

// The bytes that take no ordinary column of a row, and the end of the text.
struct RowBytes {
    bool special[256] = {};
    constexpr RowBytes() {
        for (unsigned char c : {0, 3, 8, 10, 13, 27}) special[c] = true;
    }
};
constexpr RowBytes kRowBytes;

// What each byte is to a run of print_coded_text: kEndsRun, or kControl
// for the other control bytes (all but ESC), which the line record does
// not keep as they are.
constexpr std::uint8_t kEndsRun = 1;
constexpr std::uint8_t kControl = 2;
struct RunBytes {
    std::uint8_t kind[256] = {};
    constexpr RunBytes() {
        for (int c = 0; c < 32; ++c) kind[c] = kControl;
        kind[27] = 0;
        for (unsigned char c : {0, 3, 10, 13}) kind[c] = kEndsRun | kControl;
    }
};
constexpr RunBytes kRunBytes;

// Where the first screen row of `text` (`length` bytes before its NUL)
// ends. Columns are counted as the caller's terminal shows them: a colour
// code (0x03 and the next byte), an ESC sequence up to its "m", CR and LF
// take none, a backspace takes one back. When the text is wider than W - 1
// columns, the cut goes to the last break (space, backspace or LF not part
// of a colour code) before the first column too many, if that break is
// less than W / 2 back; otherwise to that column itself. The cut is never
// 0, so every row makes progress, however narrow the screen.
// `ordinary` is set to how many bytes at the start of the text are found to
// be 0x20 or above on the way (perhaps more than the row holds); when it
// is not kNotCounted on the way in, it is that count already, and the
// text's start is not looked at again for it.
constexpr std::size_t kNotCounted = SIZE_MAX;
std::size_t row_end(const char* text, std::size_t length, int width, std::size_t& ordinary) {
    const std::ptrdiff_t max_col = width - 1;
    const bool counted = ordinary != kNotCounted;
    // No byte takes more than one column: a text no longer than the row
    // fits whatever it holds.
    if (static_cast<std::ptrdiff_t>(length) <= max_col) {
        if (!counted) ordinary = ordinary_prefix(text, length);
        return length;
    }
    std::ptrdiff_t count = 0;
    std::size_t i = 0;
    for (;;) {
        // The ordinary bytes before the next control byte take a column
        // each; the first of them with no column left is where the row is
        // too wide.
        const std::size_t n = i == 0 && counted ? ordinary : ordinary_prefix(text + i, length - i);
        if (i == 0) ordinary = n;
        const std::ptrdiff_t room = max_col - count;
        if (n > 0 && static_cast<std::ptrdiff_t>(n) > room) {
            i += room > 0 ? static_cast<std::size_t>(room) : 0;
            break;
        }
        count += static_cast<std::ptrdiff_t>(n);
        i += n;
        const auto c = static_cast<unsigned char>(text[i]);
        if (!kRowBytes.special[c]) {
            if (++count > max_col) break;
            ++i;
            continue;
        }
        if (c == '\0') return i;  // the whole text fits
        if (c == 0x03) {
            if (text[i + 1] != '\0') ++i;
        } else if (c == '\b') {
            --count;
        } else if (c == 27) {
            while (text[i + 1] != '\0' && text[i] != 'm') ++i;
        }
        // CR and LF take no column.
        ++i;
    }
    const std::size_t hard = i;
    for (std::size_t b = hard; b >= 1; --b) {
        char c = text[b];
        if ((c == ' ' || c == '\b' || c == '\n') && text[b - 1] != 0x03) {
            if (static_cast<int>(hard - b) < width / 2) return b;
            break;
        }
    }
    return hard == 0 ? 1 : hard;
}

// Whether slot 0's colour follows a step of print_coded that is followed by
// `next`: before a line end and at the end of the text.
bool ends_row_piece(char next) { return next == '\0' || next == '\r' || next == '\n'; }

// print_coded_text of the `length` bytes at `text` (NUL after them), the
// first `ordinary` of which are known to be 0x20 or above.
void print_coded(const char* text, std::size_t length, int& abort_flag, std::size_t ordinary = 0) {
    if (session_over()) {
        abort_flag = 1;
        return;
    }
    abort_flag = 0;
    if (key_waiting()) check_abort(abort_flag);
    const bool ansi = door_session.ansi != 0;
    // Plain bytes go out in runs: one write and one copy into the line
    // record each, a key test after each run. A run ends before a line end,
    // a colour code or the end of the text, and after as many bytes as the
    // console lets pass between key tests.
    std::size_t every = platform.console->output_between_key_tests();
    if (every == 0) every = 1;
    // The length of current_line, measured again after anything but
    // door_put_char and door_put_run has written.
    std::size_t line_length = std::strlen(door_session.current_line);
    const char* p = text;
    const char* const text_end = text + length;
    while (*p != '\0' && abort_flag == 0 && !session_over()) {
        const char* last = p;  // the last byte handled in this step
        if (*p == 0x03) {
            if (p[1] >= '0' && p[1] <= '7' && ansi) set_color(static_cast<std::int16_t>(p[1] - '0'), line_length);
            // The byte after the code is skipped; a code at the very end
            // ends the text.
            if (p[1] != '\0') last = p + 1;
        } else if (*p == '\r') {
            door_put_cr(false, ends_row_piece(p[1]) && ansi, line_length);
        } else if (*p == '\n' && p[1] == '\r' && every > 1) {
            // A file line's end, LF then CR, is one step where runs are let
            // pass: one piece and one key test after it.
            door_put_cr(true, ends_row_piece(p[2]) && ansi, line_length);
            last = p + 1;
        } else {
            std::uint8_t seen = kRunBytes.kind[static_cast<unsigned char>(*p)] & kControl;  // the first may be LF
            const std::size_t left = static_cast<std::size_t>(text_end - p);
            const char* const limit = p + (every < left ? every : left);
            const char* end = p + 1;
            // The bytes the row's cut found ordinary need no second look.
            const std::size_t run_room = static_cast<std::size_t>(limit - p);
            if (p == text && ordinary > 1) end = p + (ordinary < run_room ? ordinary : run_room);
            for (;;) {
                end += ordinary_prefix(end, static_cast<std::size_t>(limit - end));
                if (end == limit) break;
                const std::uint8_t kind = kRunBytes.kind[static_cast<unsigned char>(*end)];
                if (kind & kEndsRun) break;
                seen |= kind;
                ++end;
            }
            door_put_run(p, static_cast<std::size_t>(end - p), seen == 0, ends_row_piece(*end) && ansi,
                         line_length);
            last = end - 1;
        }
        // A colour code followed by a line end or the end is followed by slot
        // 0's colour; the other steps have sent it with their own bytes.
        if (*p == 0x03 && ends_row_piece(last[1]) && ansi) set_color(0, line_length);
        if (key_waiting()) {
            check_abort(abort_flag);
            line_length = std::strlen(door_session.current_line);
        }
        p = last + 1;
    }
}
// Prints the rows of one prepared line. In a paged display the abort flag
// only cuts a row short (print_coded_text clears it for every row), and a
// row is followed by a line end only when text remains. `length` is
// strlen(text); `ordinary`, when not kNotCounted, the number of bytes at
// its start that are 0x20 or above.
void print_rows(char* text, std::size_t length, int& abort_flag, bool paged, std::size_t ordinary = kNotCounted) {
    char* rest = text;
    std::size_t left = length;  // the bytes from rest on
    while (*rest != '\0' && !session_over() && (paged || abort_flag == 0)) {
        std::size_t cut = row_end(rest, left, door_session.screen_width, ordinary);
        char saved = rest[cut];
        rest[cut] = '\0';
        std::size_t row_length = cut;
        if (rest[cut - 1] == ' ') rest[--row_length] = '\0';
        print_coded(rest, row_length, abort_flag, ordinary < row_length ? ordinary : row_length);
        rest[cut] = saved;
        rest += cut;
        left -= cut;
        ordinary = kNotCounted;
        if (*rest != '\0' || (!paged && abort_flag != 0)) new_line();
    }
}

// The [C]ontinuous or [N]ext Page prompt; erases itself. Returns true for C.
bool ask_continuous() { return two_key_prompt("[C]ontinuous or [N]ext Page: ", 'C', 'N') == 'C'; }

// Whether `f` is open; says so when it is not.
bool opened_or_reported(const ReadFile& f, const char* path) {
    if (!f.is_open()) {
        door_println("%s not found!", path);
        new_line();
    }
    return f.is_open();
}

// print_wrapped_line of the `length` bytes of `line`, which hold no 0x01,
// `ordinary` of them at its start 0x20 or above (or kNotCounted).
void print_wrapped_as_is(char* line, std::size_t length, int& abort_flag, std::size_t ordinary) {
    abort_flag = 0;
    if (key_waiting()) check_abort(abort_flag);
    if (line[0] == '\0') {
        new_line();
        return;
    }
    print_rows(line, length, abort_flag, false, ordinary);
}

// print_wrapped_line of the `length` bytes of `line`.
void print_wrapped(char* line, std::size_t length, int& abort_flag) {
    length = remove_ctrl_a(line, length);
    print_wrapped_as_is(line, length, abort_flag, kNotCounted);
}

// A line as read from a text file (`n` bytes) made ready to show: centred
// when it asks for it, with its line end made sure of and its 0x01 bytes
// removed. Returns its length, and sets `ordinary` to the number of bytes
// at its start that are 0x20 or above, or to kNotCounted. A line of
// ordinary bytes (the LF at its end aside), as most are, takes one look:
// it holds no CR, no 0x01 and no centring mark.
// REQUIRES: the buffer has room for the spaces and the line end.
std::size_t ready_file_line(char* line, std::size_t n, std::size_t& ordinary) {
    const std::size_t plain = ordinary_prefix(line, n);
    if (plain == n || (plain + 1 == n && line[plain] == '\n')) {
        ordinary = plain;
        return end_file_line(line, n, false);
    }
    if (line[0] == 0x02) {
        center_text(line);
        n = std::strlen(line);
    }
    ordinary = kNotCounted;
    return remove_ctrl_a(line, end_file_line(line, n, std::memchr(line, '\r', n) != nullptr));
}

}  // namespace

void print_coded_text(const char* text, int& abort_flag) { print_coded(text, std::strlen(text), abort_flag); }

void print_wrapped_line(char* line, int& abort_flag) { print_wrapped(line, std::strlen(line), abort_flag); }

void print_text_line(const char* line, int& abort_flag) {
    if (abort_flag != 0) return;
    char copy[kTextLineSize];
    copy_text(copy, line, kTextLineSize - 3);
    end_with_cr_lf(copy);
    print_wrapped(copy, std::strlen(copy), abort_flag);
}

void type_text_file(const char* path) {
    if (session_over()) return;
    ReadFile f(path);
    if (!opened_or_reported(f, path)) return;
    int abort_flag = 0;
    char line[kFileLineSize];
    std::size_t length = 0;
    while (abort_flag == 0 && !session_over() && f.read_line(line, kTextReadLimit, length)) {
        // As print_text_line, on the line itself: it is this reader's own,
        // with room for the line end and never longer than that copy.
        std::size_t ordinary = 0;
        length = ready_file_line(line, length, ordinary);
        print_wrapped_as_is(line, length, abort_flag, ordinary);
    }
    new_line();
}

void show_text_file(const char* path) {
    if (session_over()) return;
    ReadFile f(path);
    if (!opened_or_reported(f, path)) return;
    int page_count = 0;
    bool continuous = false;
    int abort_flag = 0;
    char line[kFileLineSize];
    std::size_t length = 0;
    while (!session_over() && f.read_line(line, kTextReadLimit, length)) {
        std::size_t ordinary = 0;
        length = ready_file_line(line, length, ordinary);
        print_rows(line, length, abort_flag, true, ordinary);
        if (continuous) continue;
        // One count per file line, however many rows it took.
        if (++page_count == door_session.screen_lines && !session_over()) {
            continuous = ask_continuous();
            page_count = 0;
        }
    }
    new_line();
}

}  // namespace vane
