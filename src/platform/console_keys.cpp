/*
 * Translates one console key event into bytes at the end of a queue. console_key_bytes() decides
 * whether a key is looked up as an extended key or goes by its character. extended_code() picks
 * the scan code, using the modifier bits that modifiers_of() folds from the console's separate
 * left and right flags. A code of 0 means there is no extended key, and the character then
 * decides.
 */
#include "platform/console_keys.h"

#include "platform/key_decoder.h"

namespace vane {

namespace {

int modifiers_of(std::uint32_t state) {
    int m = 0;
    if (state & console_key::kShift) m |= kShiftModifier;
    if (state & (console_key::kLeftAlt | console_key::kRightAlt)) m |= kAltModifier;
    if (state & (console_key::kLeftCtrl | console_key::kRightCtrl)) m |= kCtrlModifier;
    return m;
}

// The scan code of a key that types no character, or 0.
std::uint8_t extended_code(std::uint16_t vk, int modifiers) {
    // The function keys are numbered from 1, so 0x72 gives 0x72 - 0x70 + 1 = 3, F3.
    if (vk >= console_key::kF1 && vk <= console_key::kF12)
        return function_key_code(vk - console_key::kF1 + 1, modifiers);
    switch (vk) {
        case console_key::kHome: return cursor_key_code(CursorKey::kHome, modifiers);
        case console_key::kUp: return cursor_key_code(CursorKey::kUp, modifiers);
        case console_key::kPageUp: return cursor_key_code(CursorKey::kPageUp, modifiers);
        case console_key::kLeft: return cursor_key_code(CursorKey::kLeft, modifiers);
        case console_key::kClear: return cursor_key_code(CursorKey::kCenter, modifiers);
        case console_key::kRight: return cursor_key_code(CursorKey::kRight, modifiers);
        case console_key::kEnd: return cursor_key_code(CursorKey::kEnd, modifiers);
        case console_key::kDown: return cursor_key_code(CursorKey::kDown, modifiers);
        case console_key::kPageDown: return cursor_key_code(CursorKey::kPageDown, modifiers);
        case console_key::kInsert: return cursor_key_code(CursorKey::kInsert, modifiers);
        case console_key::kDelete: return cursor_key_code(CursorKey::kDelete, modifiers);
        // Without Shift the 0 makes the caller fall back to the tab character itself.
        case console_key::kTab: return (modifiers & kShiftModifier) ? scan::kShiftTab : 0;
        default: return 0;
    }
}

}  // namespace

void console_key_bytes(const ConsoleKeyEvent& event, std::deque<unsigned char>& keys) {
    if (!event.key_down) return;
    // A repeat count of 0 still counts as one press.
    int repeat = event.repeat == 0 ? 1 : event.repeat;
    std::uint8_t code = 0;
    // Shift-Tab types a tab on the console; the PC keyboard sends 0, 15.
    if (event.character == 0 || event.virtual_key == console_key::kTab)
        code = extended_code(event.virtual_key, modifiers_of(event.control_state));
    // Each repeat adds the whole pair, so every scan code keeps its leading 0: three repeats of F1
    // append six bytes.
    for (int i = 0; i < repeat; ++i) {
        if (code != 0) {
            keys.push_back(0);
            keys.push_back(code);
        } else if (event.character == 127) {
            keys.push_back(8);  // Ctrl-Backspace: Backspace, as from a terminal
        } else if (event.character != 0) {
            keys.push_back(event.character);
        }
    }
}

}  // namespace vane
