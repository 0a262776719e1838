#include "platform/key_decoder.h"

namespace vane {

namespace {

enum Modifier { kShift = 1, kAlt = 2, kCtrl = 4 };

// The keys a sequence can name, apart from the function keys.
enum Cursor { kHome, kUp, kPageUp, kLeft, kCenter, kRight, kEnd, kDown, kPageDown, kInsert, kDelete };

struct CursorCodes {
    std::uint8_t plain, ctrl, alt;
};

constexpr CursorCodes kCursorCodes[] = {
    {0x47, 0x77, 0x97},  // Home
    {0x48, 0x8D, 0x98},  // Up
    {0x49, 0x84, 0x99},  // Page Up
    {0x4B, 0x73, 0x9B},  // Left
    {0x4C, 0x8F, 0x4C},  // keypad 5
    {0x4D, 0x74, 0x9D},  // Right
    {0x4F, 0x75, 0x9F},  // End
    {0x50, 0x91, 0xA0},  // Down
    {0x51, 0x76, 0xA1},  // Page Down
    {0x52, 0x92, 0xA2},  // Insert
    {0x53, 0x93, 0xA3},  // Delete
};

// The PC's precedence: Alt over Ctrl over Shift.
std::uint8_t function_key(int number, int modifiers) {
    if (number >= 1 && number <= 10) {
        int i = number - 1;
        if (modifiers & kAlt) return static_cast<std::uint8_t>(scan::kAltF1 + i);
        if (modifiers & kCtrl) return static_cast<std::uint8_t>(scan::kCtrlF1 + i);
        if (modifiers & kShift) return static_cast<std::uint8_t>(scan::kShiftF1 + i);
        return static_cast<std::uint8_t>(scan::kF1 + i);
    }
    if (number == 11 || number == 12) {
        int i = number - 11;
        if (modifiers & kAlt) return static_cast<std::uint8_t>(scan::kAltF11 + i);
        if (modifiers & kCtrl) return static_cast<std::uint8_t>(scan::kCtrlF11 + i);
        if (modifiers & kShift) return static_cast<std::uint8_t>(scan::kShiftF11 + i);
        return static_cast<std::uint8_t>(scan::kF11 + i);
    }
    return 0;
}

std::uint8_t cursor_key(Cursor key, int modifiers) {
    const CursorCodes& c = kCursorCodes[key];
    if (modifiers & kAlt) return c.alt;
    if (modifiers & kCtrl) return c.ctrl;
    return c.plain;
}

// The xterm modifier parameter: 1 + (shift 1, alt 2, ctrl 4).
int xterm_modifiers(int parameter) { return parameter > 1 ? (parameter - 1) & 7 : 0; }

// Number keys of the "ESC [ n ~" family.
std::uint8_t tilde_key(int n, int modifiers) {
    switch (n) {
        case 1:
        case 7: return cursor_key(kHome, modifiers);
        case 2: return cursor_key(kInsert, modifiers);
        case 3: return cursor_key(kDelete, modifiers);
        case 4:
        case 8: return cursor_key(kEnd, modifiers);
        case 5: return cursor_key(kPageUp, modifiers);
        case 6: return cursor_key(kPageDown, modifiers);
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return function_key(n - 10, modifiers);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return function_key(n - 11, modifiers);
        case 23:
        case 24: return function_key(n - 12, modifiers);
        // The Linux console and rxvt send shifted F3 to F10 as F13 to F20.
        case 25:
        case 26: return function_key(n - 22, modifiers | kShift);
        case 28:
        case 29: return function_key(n - 23, modifiers | kShift);
        case 31:
        case 32:
        case 33:
        case 34: return function_key(n - 24, modifiers | kShift);
        default: return 0;
    }
}

// Keys named by a final letter, shared by "ESC [" and "ESC O".
std::uint8_t letter_key(unsigned char final, int modifiers) {
    switch (final) {
        case 'A': return cursor_key(kUp, modifiers);
        case 'B': return cursor_key(kDown, modifiers);
        case 'C': return cursor_key(kRight, modifiers);
        case 'D': return cursor_key(kLeft, modifiers);
        case 'E':
        case 'G': return cursor_key(kCenter, modifiers);
        case 'F': return cursor_key(kEnd, modifiers);
        case 'H': return cursor_key(kHome, modifiers);
        case 'P': return function_key(1, modifiers);
        case 'Q': return function_key(2, modifiers);
        case 'R': return function_key(3, modifiers);
        case 'S': return function_key(4, modifiers);
        default: return 0;
    }
}

void push_extended(std::deque<unsigned char>& keys, std::uint8_t code) {
    if (code == 0) return;  // a sequence with no key of its own
    keys.push_back(0);
    keys.push_back(code);
}

bool is_parameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool is_intermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool is_final(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// Up to two numeric parameters ("n;m"); false for private forms ("?", ">").
bool parse_parameters(const unsigned char* p, std::size_t n, int values[2], int& count) {
    values[0] = values[1] = 0;
    count = 0;
    int current = 0;
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = p[i];
        if (c >= '0' && c <= '9') {
            if (current < 10000) current = current * 10 + (c - '0');
            any = true;
        } else if (c == ';') {
            if (count < 2) values[count] = current;
            ++count;
            current = 0;
            any = true;
        } else {
            return false;
        }
    }
    if (any) {
        if (count < 2) values[count] = current;
        ++count;
    }
    return true;
}

}  // namespace

static_assert(int{kShiftModifier} == int{kShift} && int{kAltModifier} == int{kAlt} &&
              int{kCtrlModifier} == int{kCtrl});
static_assert(static_cast<int>(CursorKey::kDelete) == kDelete && static_cast<int>(CursorKey::kHome) == kHome);

std::uint8_t function_key_code(int number, int modifiers) { return function_key(number, modifiers); }

std::uint8_t cursor_key_code(CursorKey key, int modifiers) {
    return cursor_key(static_cast<Cursor>(key), modifiers);
}

void KeyDecoder::feed(unsigned char byte, std::deque<unsigned char>& keys) {
    if (discarding_) {
        // The rest of an overlong sequence goes up to its final byte.
        if (is_final(byte) || byte == '$') {
            discarding_ = false;
        } else if (!is_parameter(byte) && !is_intermediate(byte)) {
            discarding_ = false;
            feed(byte, keys);
        }
        return;
    }
    if (length_ == 0) {
        if (byte == 27) {
            length_ = 1;
        } else if (byte == 0) {
            // dropped: only the decoder itself makes a 0
        } else if (byte == 127) {
            keys.push_back(8);
        } else {
            keys.push_back(byte);
        }
        return;
    }

    std::size_t n = length_ - 1;  // bytes after the ESC so far
    if (n == 0) {
        if (byte == '[' || byte == 'O') {
            sequence_[length_++ - 1] = byte;
            return;
        }
        // ESC and a key that starts no sequence: both are keys.
        keys.push_back(27);
        length_ = 0;
        feed(byte, keys);
        return;
    }

    bool csi = sequence_[0] == '[';
    bool complete = false;
    bool fits = false;
    // NOLINTNEXTLINE(bugprone-branch-clone): the order of the tests matters
    if (csi && n == 1 && byte == '[') {
        fits = true;  // the Linux console's "ESC [ [ A"
    } else if (csi && n == 2 && sequence_[1] == '[') {
        fits = complete = is_final(byte);
    } else if (is_parameter(byte)) {
        fits = true;
    } else if (byte == '$' && csi && n >= 2 && sequence_[n - 1] >= '0' &&
               sequence_[n - 1] <= '9') {  // NOLINT(bugprone-branch-clone)
        fits = complete = true;            // rxvt's shifted keys end in '$'
    } else if (is_intermediate(byte) && csi) {
        fits = true;
    } else if (is_final(byte)) {
        fits = complete = true;
    }

    if (!fits) {
        // Not a sequence after all: what was collected is typed text.
        flush(keys);
        feed(byte, keys);
        return;
    }
    if (length_ >= kMaxSequence) {
        // Far too long for any key: drop it all, up to its final byte.
        length_ = 0;
        discarding_ = !complete;
        return;
    }
    sequence_[length_++ - 1] = byte;
    if (complete) finish(keys);
}

void KeyDecoder::flush(std::deque<unsigned char>& keys) {
    discarding_ = false;
    if (length_ == 0) return;
    keys.push_back(27);
    for (std::size_t i = 0; i + 1 < length_; ++i) keys.push_back(sequence_[i]);
    length_ = 0;
}

void KeyDecoder::finish(std::deque<unsigned char>& keys) {
    const unsigned char* s = sequence_;
    std::size_t n = length_ - 1;
    length_ = 0;
    unsigned char final = s[n - 1];

    if (s[0] == '[' && n == 3 && s[1] == '[') {
        if (final >= 'A' && final <= 'E') push_extended(keys, function_key(final - 'A' + 1, 0));
        return;
    }

    int values[2];
    int count;
    if (!parse_parameters(s + 1, n - 2, values, count)) return;  // private or odd: no key

    if (s[0] == 'O') {
        // Application keypad and cursor keys; a lone parameter is the
        // modifier (old xterm: ESC O 2 P).
        int modifiers = xterm_modifiers(count >= 2 ? values[1] : values[0]);
        if (final == 'M') {
            keys.push_back(13);
        } else if (final >= 'j' && final <= 'y') {
            keys.push_back(static_cast<unsigned char>("*+,-./0123456789"[final - 'j']));
        } else if (final == 'X') {
            keys.push_back('=');
        } else if (final >= 'a' && final <= 'd') {
            static constexpr Cursor kCtrlArrows[] = {kUp, kDown, kRight, kLeft};
            push_extended(keys, cursor_key(kCtrlArrows[final - 'a'], kCtrl));
        } else {
            push_extended(keys, letter_key(final, modifiers));
        }
        return;
    }

    int modifiers = xterm_modifiers(count >= 2 ? values[1] : 0);
    switch (final) {
        case '~': push_extended(keys, tilde_key(values[0], modifiers)); return;
        case '$': push_extended(keys, tilde_key(values[0], modifiers | kShift)); return;
        case '^': push_extended(keys, tilde_key(values[0], modifiers | kCtrl)); return;
        case '@': push_extended(keys, tilde_key(values[0], modifiers | kCtrl | kShift)); return;
        case 'Z': push_extended(keys, scan::kShiftTab); return;
        case 'a': push_extended(keys, cursor_key(kUp, kShift)); return;
        case 'b': push_extended(keys, cursor_key(kDown, kShift)); return;
        case 'c': push_extended(keys, cursor_key(kRight, kShift)); return;
        case 'd': push_extended(keys, cursor_key(kLeft, kShift)); return;
        default: push_extended(keys, letter_key(final, modifiers)); return;
    }
}

}  // namespace vane
