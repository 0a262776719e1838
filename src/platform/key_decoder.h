// The local keyboard as the PC keyboard would have sent it.
//
// A terminal sends its function, cursor and editing keys as escape
// sequences; VANE expects the PC keyboard's extended keys, the byte 0
// followed by the scan code. The decoder knows the sequences of the common
// terminals:
//
//   ESC O P .. ESC O S            F1-F4 (xterm, VT100 application mode)
//   ESC [ 1 1 ~ .. ESC [ 1 5 ~    F1-F5 (VT220, rxvt)
//   ESC [ [ A .. ESC [ [ E        F1-F5 (Linux console)
//   ESC [ 1 7 ~ .. ESC [ 2 1 ~    F6-F10; ESC [ 2 3 ~, ESC [ 2 4 ~ F11, F12
//   ESC [ 2 5 ~ .. ESC [ 3 4 ~    shifted F3-F10 (Linux console, rxvt)
//   ESC [ n ; m ~, ESC [ 1 ; m P  xterm keys with modifiers (m - 1: bit 1
//                                 shift, 2 alt, 4 ctrl)
//   ESC [ n $, ESC [ n ^, ESC [ n @
//                                 rxvt shift, ctrl, ctrl-shift variants
//   ESC [ A .. D, ESC O A .. D    cursor keys (rxvt ESC [ a .. d shifted,
//                                 ESC O a .. d with ctrl)
//   ESC [ H, ESC [ F, ESC O H, ESC O F, ESC [ 1 ~ .. ESC [ 8 ~
//                                 home, end, insert, delete, page up/down
//   ESC [ E, ESC [ G              keypad 5; ESC [ Z shift-tab
//   ESC O M, ESC O j .. ESC O y   application keypad: Enter and its
//                                 characters
//
// F1 to F10 become scan codes 0x3B to 0x44 (shift 0x54-0x5D, ctrl
// 0x5E-0x67, alt 0x68-0x71), F11 and F12 0x85 and 0x86; the cursor and
// editing keys get their PC scan codes too. A complete sequence the
// decoder does not know is dropped. An ESC that no sequence follows is the
// key 27 once `flush` is called (the console does so after a short quiet
// moment). The terminal's Backspace (127) is the PC's Backspace (8), and a
// NUL byte, which a PC keyboard never sends alone, is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace vane {

class KeyDecoder {
public:
    // Feeds one byte from the terminal; complete keys are appended to keys.
    void feed(unsigned char byte, std::deque<unsigned char>& keys);
    // True while the bytes fed so far may still be the start of a sequence.
    bool pending() const { return length_ > 0 || discarding_; }
    // Gives up waiting for the rest of a sequence: a lone ESC is the key
    // 27, and the bytes of an unfinished sequence are keys of their own.
    void flush(std::deque<unsigned char>& keys);
    void reset() {
        length_ = 0;
        discarding_ = false;
    }

private:
    void finish(std::deque<unsigned char>& keys);

    static constexpr std::size_t kMaxSequence = 16;
    unsigned char sequence_[kMaxSequence] = {};  // the bytes after ESC
    std::size_t length_ = 0;                     // 0: none; else ESC + length_ - 1 bytes
    bool discarding_ = false;                    // inside a sequence too long to be a key
};

// PC scan codes of the keys the decoder produces.
namespace scan {
constexpr std::uint8_t kF1 = 0x3B;        // F1..F10: 0x3B..0x44
constexpr std::uint8_t kShiftF1 = 0x54;   // ..0x5D
constexpr std::uint8_t kCtrlF1 = 0x5E;    // ..0x67
constexpr std::uint8_t kAltF1 = 0x68;     // ..0x71
constexpr std::uint8_t kF11 = 0x85;       // F12 0x86
constexpr std::uint8_t kShiftF11 = 0x87;  // F12 0x88
constexpr std::uint8_t kCtrlF11 = 0x89;   // F12 0x8A
constexpr std::uint8_t kAltF11 = 0x8B;    // F12 0x8C
constexpr std::uint8_t kShiftTab = 0x0F;
}  // namespace scan

// The modifier bits of an extended key.
enum KeyModifier { kShiftModifier = 1, kAltModifier = 2, kCtrlModifier = 4 };

// The cursor and editing keys, in the order of their scan-code table.
enum class CursorKey { kHome, kUp, kPageUp, kLeft, kCenter, kRight, kEnd, kDown, kPageDown, kInsert, kDelete };

// The scan code of F1-F12 with modifiers (the PC's precedence: Alt over
// Ctrl over Shift); 0 for another number.
std::uint8_t function_key_code(int number, int modifiers);
// The scan code of a cursor or editing key: plain, with Ctrl or with Alt
// (Shift does not change them).
std::uint8_t cursor_key_code(CursorKey key, int modifiers);

}  // namespace vane
