#include "door/output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "door/control_bytes.h"
#include "door/door_session.h"
#include "door/format_text.h"
#include "platform/platform.h"

namespace vane {

CallerColors caller_colors;

namespace {

constexpr std::uint8_t kSlotAttributes[8] = {7, 14, 11, 13, 79, 2, 137, 4};
constexpr std::size_t kLineCapacity = sizeof(DoorSession::current_line) - 1;

// The colour sequence the caller's screen was last set to, while VANE
// knows it: after a sequence that starts from a reset (ESC [ 0 ; ... m or
// ESC [ 0 m), until any escape sequence it cannot follow.
struct ScreenColour {
    bool leave_out_repeats = false;
    char sequence[16] = {};
    std::size_t length = 0;  // 0: not known
};
ScreenColour screen_colour;

// Sends the bytes to the caller, leaving out each colour sequence that is
// the same as the one in force.
[[gnu::noinline]] void send_without_repeats(Console* console, const char* p, std::size_t n) {
    ScreenColour& sc = screen_colour;
    std::size_t from = 0;  // the bytes from here on are still to be sent
    std::size_t i = 0;
    while (i < n) {
        const void* esc = std::memchr(p + i, 27, n - i);
        if (esc == nullptr) break;
        i = static_cast<std::size_t>(static_cast<const char*>(esc) - p);
        std::size_t end = i + 1;  // past the sequence's final byte, once found
        bool complete = false;
        if (end < n && p[end] == '[') {
            for (++end; end < n; ++end) {
                unsigned char c = static_cast<unsigned char>(p[end]);
                if (c >= 0x40 && c <= 0x7e) {
                    complete = true;
                    ++end;
                    break;
                }
                if (c < 0x20 || c > 0x3f) break;  // not a sequence after all
            }
        }
        if (!complete) {
            sc.length = 0;
            i = i + 1;
            continue;
        }
        const std::size_t length = end - i;
        if (p[end - 1] == 'm') {
            if (sc.length == length && std::memcmp(sc.sequence, p + i, length) == 0) {
                if (i > from) console->write_caller(p + from, i - from);
                from = end;
            } else if (length < sizeof sc.sequence &&
                       (std::memcmp(p + i, "\x1b[0;", 4) == 0 || std::memcmp(p + i, "\x1b[0m", 4) == 0)) {
                std::memcpy(sc.sequence, p + i, length);
                sc.length = length;
            } else {
                sc.length = 0;
            }
        }
        i = end;
    }
    if (n > from) console->write_caller(p + from, n - from);
}

// Every byte for the caller goes out here.
void send(Console* console, const char* p, std::size_t n) {
    if (screen_colour.leave_out_repeats)
        send_without_repeats(console, p, n);
    else
        console->write_caller(p, n);
}

// Adds the `n` bytes, every one ESC or printable, to the line record, whose
// length is `len`. A line longer than the record keeps its first 511
// characters.
void keep_plain_in_line(const char* text, std::size_t n, std::size_t& len) {
    char* line = door_session.current_line;
    const std::size_t take = n < kLineCapacity - len ? n : kLineCapacity - len;
    std::memcpy(line + len, text, take);
    len += take;
    line[len] = '\0';
}

// keep_plain_in_line of a colour sequence, whose text is padded with NULs
// to its full size: while the record has room for all of it, one copy of
// that fixed size (the NUL after the sequence included).
template <std::size_t N>
void keep_sequence_in_line(const char (&text)[N], std::size_t n, std::size_t& len) {
    if (kLineCapacity - len < N) {
        keep_plain_in_line(text, n, len);
        return;
    }
    std::memcpy(door_session.current_line + len, text, N);
    len += n;
}

// Whether every one of the `n` bytes is ESC or printable (32 and above),
// so that the line record keeps them as they are: the control bytes are
// found as the display finds them, and each must be an ESC.
bool all_kept_as_they_are(const char* text, std::size_t n) {
    for (std::size_t i = ordinary_prefix(text, n); i < n; i += 1 + ordinary_prefix(text + i + 1, n - i - 1))
        if (text[i] != 27) return false;
    return true;
}

// Adds the `n` bytes (no CR among them) to the line record, whose length
// is `len`, as the caller's screen takes them: a backspace takes the last
// character back, ESC and printable bytes are kept, other control bytes
// are not. A line longer than the record keeps its first 511 characters.
// `plain`: every byte is ESC or printable, so they are kept in one copy.
void keep_in_line(const char* text, std::size_t n, bool plain, std::size_t& len) {
    if (plain) {
        keep_plain_in_line(text, n, len);
        return;
    }
    char* line = door_session.current_line;
    for (std::size_t i = 0; i < n; ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u == '\b') {
            if (len > 0) line[--len] = '\0';
        } else if ((u == 27 || u >= 32) && len < kLineCapacity) {
            line[len++] = text[i];
            line[len] = '\0';
        }
    }
}

// Formats into a 512-byte buffer, as the door kit's formatters do. Text
// beyond the buffer is cut.
[[gnu::format(printf, 2, 0)]] void format_into(char (&buf)[512], const char* format, va_list ap) {
    int n = format_text_v(buf, sizeof buf, format, ap);
    if (n < 0) buf[0] = '\0';
}

// The colour sequences of every attribute, from the standard map and from
// the caller's own (PC order), made once when the program is built:
// ESC "[0", ";1" for bold, ";5" for blink, ";3" f ";4" b "m", at most 15
// characters. Attributes 0 and 128 have none.
struct ColourSequences {
    struct Sequence {
        char text[16] = {};
        std::size_t length = 0;
    };
    Sequence of[2][256];  // [user_colours_active][attribute]
    constexpr ColourSequences() {
        const char* maps[2] = {"01234567", "04261537"};
        for (int user = 0; user < 2; ++user) {
            for (int attr = 0; attr < 256; ++attr) {
                if (attr == 0 || attr == 128) continue;
                Sequence& s = of[user][attr];
                const char* map = maps[user];
                std::size_t n = 0;
                s.text[n++] = '\x1b';
                s.text[n++] = '[';
                s.text[n++] = '0';
                if (attr & 8) {
                    s.text[n++] = ';';
                    s.text[n++] = '1';
                }
                if (attr & 128) {
                    s.text[n++] = ';';
                    s.text[n++] = '5';
                }
                s.text[n++] = ';';
                s.text[n++] = '3';
                s.text[n++] = map[attr & 7];
                s.text[n++] = ';';
                s.text[n++] = '4';
                s.text[n++] = map[(attr >> 4) & 7];
                s.text[n++] = 'm';
                s.length = n;
            }
        }
    }
};
constexpr ColourSequences kColourSequences;

// The sequence of colour attribute `attr` as color_code makes it (empty
// without ANSI).
const ColourSequences::Sequence& colour_sequence(std::uint8_t attr, bool user_colours_active) {
    static constexpr ColourSequences::Sequence kNone{};
    if (door_session.ansi == 0) return kNone;
    return kColourSequences.of[user_colours_active ? 1 : 0][attr];
}

// The sequence set_color sends for `slot`, or nullptr when it sends none.
const ColourSequences::Sequence* slot_colour(std::int16_t slot) {
    const ColourSequences::Sequence* s = nullptr;
    if (door_session.caller_record_loaded) {
        // Slots 0 to 9 exist in the record; any other slot has no colour.
        std::uint8_t attr = 0;
        if (slot >= 0 && slot < 10)
            attr = (caller_colors.status_flags & 2) ? caller_colors.color_table[slot]
                                                    : caller_colors.mono_table[slot];
        s = &colour_sequence(attr, true);
    } else if (slot >= 0 && slot <= 7) {
        s = &colour_sequence(kSlotAttributes[slot], false);
    }
    return s != nullptr && s->length != 0 ? s : nullptr;
}

// A few short parts put together, to be sent in one piece: a line end and
// the colour sequences that go with it.
struct Piece {
    char bytes[160];
    std::size_t n = 0;
    void add(char c) { bytes[n++] = c; }
    // One copy of the sequence's full, NUL-padded size.
    // REQUIRES: n + 16 <= sizeof bytes.
    void add(const ColourSequences::Sequence& s) {
        std::memcpy(bytes + n, s.text, sizeof s.text);
        n += s.length;
    }
};

// Slot 0's colour (`s`, which may be nullptr), as set_color(0) keeps it in
// the line record, added to `piece`.
void add_slot_0(Piece& piece, const ColourSequences::Sequence* s, std::size_t& line_length) {
    if (s == nullptr) return;
    keep_sequence_in_line(s->text, s->length, line_length);
    piece.add(*s);
}

}  // namespace

char* color_code(std::uint8_t attr, char* buf, bool user_colours_active) {
    const ColourSequences::Sequence& s = colour_sequence(attr, user_colours_active);
    std::memcpy(buf, s.text, s.length + 1);
    return buf;
}

namespace {

// door_put of the `n` bytes of `text`.
void put_text(const char* text, std::size_t n) {
    if (door_session.session_ended) return;
    Console* console = platform.console;
    char* line = door_session.current_line;
    std::size_t len = std::strlen(line);
    const char* p = text;
    const char* const end = text + n;
    while (p < end) {
        // The bytes up to the next CR go to the console in one piece (the
        // console collects them until the next wait) and into the line
        // record in one copy when every one of them is kept as it is.
        const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(end - p));
        const char* q = cr != nullptr ? static_cast<const char*>(cr) : end;
        const auto n = static_cast<std::size_t>(q - p);
        keep_in_line(p, n, all_kept_as_they_are(p, n), len);
        if (q == end) {
            send(console, p, n);
            return;
        }
        send(console, p, n + 1);
        line[0] = '\0';
        len = 0;
        set_color(0, len);
        p = q + 1;
    }
}

}  // namespace

void door_put(const char* text) { put_text(text, std::strlen(text)); }

void door_put_char(char c, std::size_t& line_length) {
    if (door_session.session_ended) return;
    char* line = door_session.current_line;
    if (c == '\r') {
        door_put_cr(false, false, line_length);
        return;
    }
    platform.console->write_caller(&c, 1);
    unsigned char u = static_cast<unsigned char>(c);
    if (u == 27) screen_colour.length = 0;  // a sequence of the text's own
    if (u == '\b') {
        if (line_length > 0) line[--line_length] = '\0';
    } else if ((u == 27 || u >= 32) && line_length < kLineCapacity) {
        line[line_length++] = c;
        line[line_length] = '\0';
    }
}

void door_put_cr(bool lf_first, bool colour_after, std::size_t& line_length) {
    if (door_session.session_ended) return;
    Piece piece;
    const ColourSequences::Sequence* s = slot_colour(0);
    if (lf_first) {
        // The LF, which the record does not keep, and slot 0's colour.
        piece.add('\n');
        add_slot_0(piece, s, line_length);
    }
    // As door_put("\r"): the CR, an empty line record, slot 0's colour.
    door_session.current_line[0] = '\0';
    line_length = 0;
    piece.add('\r');
    add_slot_0(piece, s, line_length);
    if (colour_after) add_slot_0(piece, s, line_length);
    send(platform.console, piece.bytes, piece.n);
}

void door_put_run(const char* text, std::size_t n, bool plain, bool colour_after, std::size_t& line_length) {
    if (door_session.session_ended || n == 0) return;
    keep_in_line(text, n, plain, line_length);
    const ColourSequences::Sequence* s = colour_after ? slot_colour(0) : nullptr;
    Console* console = platform.console;
    if (screen_colour.leave_out_repeats) {
        // The run's own bytes are sent as they are; a sequence among them
        // leaves the screen's colour unknown.
        if (std::memchr(text, 27, n) != nullptr) screen_colour.length = 0;
        console->write_caller(text, n);
        if (s != nullptr) {
            keep_sequence_in_line(s->text, s->length, line_length);
            send_without_repeats(console, s->text, s->length);
        }
        return;
    }
    if (s == nullptr) {
        console->write_caller(text, n);
        return;
    }
    // A short run and the colour after it go in one piece.
    Piece piece;
    if (n > sizeof piece.bytes - sizeof s->text) {
        console->write_caller(text, n);
    } else {
        std::memcpy(piece.bytes, text, n);
        piece.n = n;
    }
    add_slot_0(piece, s, line_length);
    console->write_caller(piece.bytes, piece.n);
}

void door_printf(const char* format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    format_into(buf, format, ap);
    va_end(ap);
    door_put(buf);
}

void door_println(const char* format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    format_into(buf, format, ap);
    va_end(ap);
    // The text (cut where it would leave no room), attribute 7's colour
    // and CR LF, put together where the text ends.
    const ColourSequences::Sequence& colour = colour_sequence(7, false);
    std::size_t len = std::strlen(buf);
    const std::size_t room = sizeof buf - 1 - colour.length - 2;
    if (len > room) len = room;
    std::memcpy(buf + len, colour.text, colour.length);
    len += colour.length;
    buf[len++] = '\r';
    buf[len++] = '\n';
    buf[len] = '\0';
    put_text(buf, len);
}

// As door_put("\r\n"): the CR, an empty line record, the colour of slot
// 0, then the LF, which the record does not keep.
void new_line() {
    if (door_session.session_ended) return;
    door_session.current_line[0] = '\0';
    std::size_t len = 0;
    Piece piece;
    piece.add('\r');
    add_slot_0(piece, slot_colour(0), len);
    piece.add('\n');
    send(platform.console, piece.bytes, piece.n);
}

// Erasing the display homes the cursor only on ANSI-BBS terminals; xterm
// and its kin leave it where it was, so the home sequence follows.
void clear_screen() {
    if (door_session.ansi != 0)
        door_printf("\x1b[2J\x1b[H");
    else
        door_printf("\x0c");
}

void draw_input_field(unsigned width) {
    if (door_session.ansi == 0) return;
    unsigned n = width > 79 ? 79 : width;
    char spaces[80];
    std::memset(spaces, ' ', n);
    spaces[n] = '\0';
    door_printf("%s%s\x1b[%uD", ColorCode(79).text, spaces, n);
    if (std::strlen(door_session.current_line) > n) door_session.current_line[n] = '\0';
}

void set_color(std::int16_t slot) {
    std::size_t len = std::strlen(door_session.current_line);
    set_color(slot, len);
}

void set_color(std::int16_t slot, std::size_t& line_length) {
    if (door_session.session_ended) return;
    const ColourSequences::Sequence* s = slot_colour(slot);
    if (s == nullptr) return;
    // As door_put of the sequence: ESC and printable bytes only, no CR.
    keep_sequence_in_line(s->text, s->length, line_length);
    send(platform.console, s->text, s->length);
}

char* center_text(char* text) {
    if (text[0] == 0x02) std::memmove(text, text + 1, std::strlen(text));
    int len = static_cast<int>(std::strlen(text));
    int visible = len;
    for (int i = 0; i < len; ++i) {
        if (text[i] == 0x03) {
            visible -= 2;
            ++i;
        } else if (text[i] == 27) {
            int j = i;
            while (j < len && text[j] != 'm') ++j;
            int seq = (j < len ? j + 1 : len) - i;
            visible -= seq;
            i = i + seq - 1;
        }
    }
    int width = door_session.screen_width;
    if (visible < width) {
        int pad = (width - visible) / 2;
        if (pad > 41) pad = 41;
        std::memmove(text + pad, text, static_cast<std::size_t>(len) + 1);
        std::memset(text, ' ', static_cast<std::size_t>(pad));
    }
    return text;
}

void leave_out_repeated_colours(bool on) {
    screen_colour = {};
    screen_colour.leave_out_repeats = on;
}

void reset_output_state() {
    caller_colors = {};
    screen_colour = {};
}

}  // namespace vane
