// The keys of the Windows console as the PC keyboard would have sent them.
//
// The console reports a key as an event with its virtual-key code, the
// character it types (0 for none) and the state of the modifier keys. The
// function, cursor and editing keys become the PC's extended keys, 0
// followed by the scan code, with the same codes as the terminal decoder
// gives (key_decoder.h): F1-F12 with Shift, Ctrl and Alt, the cursor keys
// plain, with Ctrl and with Alt, Shift-Tab. A key that types a character
// gives that character, once per repeat (127 is Backspace, 8); a NUL, the release of a key and
// keys of their own (Shift, Ctrl, Caps Lock...) give nothing.
#pragma once

#include <cstdint>
#include <deque>

namespace vane {

// A key event as ReadConsoleInput reports it (KEY_EVENT_RECORD).
struct ConsoleKeyEvent {
    bool key_down = true;
    std::uint16_t repeat = 1;
    std::uint16_t virtual_key = 0;
    unsigned char character = 0;  // in the console's code page
    std::uint32_t control_state = 0;
};

// The console's numbers for the keys and modifier states used here.
namespace console_key {
constexpr std::uint16_t kTab = 0x09;
constexpr std::uint16_t kClear = 0x0C;  // keypad 5 without Num Lock
constexpr std::uint16_t kPageUp = 0x21;
constexpr std::uint16_t kPageDown = 0x22;
constexpr std::uint16_t kEnd = 0x23;
constexpr std::uint16_t kHome = 0x24;
constexpr std::uint16_t kLeft = 0x25;
constexpr std::uint16_t kUp = 0x26;
constexpr std::uint16_t kRight = 0x27;
constexpr std::uint16_t kDown = 0x28;
constexpr std::uint16_t kInsert = 0x2D;
constexpr std::uint16_t kDelete = 0x2E;
constexpr std::uint16_t kF1 = 0x70;  // F1..F12: 0x70..0x7B
constexpr std::uint16_t kF12 = 0x7B;

constexpr std::uint32_t kRightAlt = 0x0001;
constexpr std::uint32_t kLeftAlt = 0x0002;
constexpr std::uint32_t kRightCtrl = 0x0004;
constexpr std::uint32_t kLeftCtrl = 0x0008;
constexpr std::uint32_t kShift = 0x0010;
}  // namespace console_key

// Appends the bytes of one key event to `keys`.
void console_key_bytes(const ConsoleKeyEvent& event, std::deque<unsigned char>& keys);

}  // namespace vane
