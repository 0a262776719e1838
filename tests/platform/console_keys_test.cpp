/*
 * Checks the bytes that console key events turn into: a typed character gives one byte, and an
 * extended key gives a zero byte followed by a scan code. Events are built by hand and passed to
 * console_key_bytes, which appends to a queue that the helpers turn into a string. Extended keys
 * are also compared with what KeyDecoder makes of the matching terminal sequence, so a difference
 * between the two ways of input fails a test.
 */
#include "platform/console_keys.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/key_decoder.h"

namespace vane {
namespace {

namespace ck = console_key;

std::string keys_of(const ConsoleKeyEvent& e) {
    std::deque<unsigned char> keys;
    console_key_bytes(e, keys);
    return std::string(keys.begin(), keys.end());
}

std::string terminal_keys(const std::string& bytes) {
    KeyDecoder decoder;
    std::deque<unsigned char> keys;
    for (char c : bytes) decoder.feed(static_cast<unsigned char>(c), keys);
    // Makes the decoder give up anything it still holds as a possible start of a longer sequence.
    decoder.flush(keys);
    return std::string(keys.begin(), keys.end());
}

// The zero byte is built by count because a "\0" literal would convert to an empty string.
std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

// Leaves key_down and repeat at their defaults, which the tables rely on to mean a single press.
ConsoleKeyEvent key(std::uint16_t vk, std::uint32_t state = 0, unsigned char ch = 0) {
    ConsoleKeyEvent e;
    e.virtual_key = vk;
    e.control_state = state;
    e.character = ch;
    return e;
}

// The console's keys give what the same keys give from a terminal.
TEST(ConsoleKeysTest, ExtendedKeysAsTheTerminalDecoderGivesThem) {
    // In the terminal sequences the number after the semicolon is the modifier: 2 is shift, 3 alt,
    // 5 ctrl and 6 ctrl with shift. Ctrl wins over shift, so ctrl-shift-F10 gives 0x67 like
    // ctrl-F10, and shift-up gives the same 0x48 as up alone.
    struct Case {
        const char* name;
        ConsoleKeyEvent event;
        const char* terminal;
        int scan;
    } cases[] = {
        {"F1", key(ck::kF1), "\x1bOP", 0x3B},
        {"F7", key(ck::kF1 + 6), "\x1b[18~", 0x41},
        {"F8", key(ck::kF1 + 7), "\x1b[19~", 0x42},
        {"F10", key(ck::kF1 + 9), "\x1b[21~", 0x44},
        {"F11", key(ck::kF1 + 10), "\x1b[23~", 0x85},
        {"F12", key(ck::kF12), "\x1b[24~", 0x86},
        {"shift-F7", key(ck::kF1 + 6, ck::kShift), "\x1b[18;2~", 0x5A},
        {"ctrl-F10", key(ck::kF1 + 9, ck::kLeftCtrl), "\x1b[21;5~", 0x67},
        {"right ctrl-F10", key(ck::kF1 + 9, ck::kRightCtrl), "\x1b[21;5~", 0x67},
        {"alt-F8", key(ck::kF1 + 7, ck::kLeftAlt), "\x1b[19;3~", 0x6F},
        {"ctrl-shift-F10", key(ck::kF1 + 9, ck::kLeftCtrl | ck::kShift), "\x1b[21;6~", 0x67},
        {"shift-F11", key(ck::kF1 + 10, ck::kShift), "\x1b[23;2~", 0x87},
        {"ctrl-F12", key(ck::kF12, ck::kRightCtrl), "\x1b[24;5~", 0x8A},
        {"up", key(ck::kUp), "\x1b[A", 0x48},
        {"down", key(ck::kDown), "\x1b[B", 0x50},
        {"right", key(ck::kRight), "\x1b[C", 0x4D},
        {"left", key(ck::kLeft), "\x1b[D", 0x4B},
        {"home", key(ck::kHome), "\x1b[H", 0x47},
        {"end", key(ck::kEnd), "\x1b[F", 0x4F},
        {"insert", key(ck::kInsert), "\x1b[2~", 0x52},
        {"delete", key(ck::kDelete), "\x1b[3~", 0x53},
        {"page up", key(ck::kPageUp), "\x1b[5~", 0x49},
        {"page down", key(ck::kPageDown), "\x1b[6~", 0x51},
        {"keypad 5", key(ck::kClear), "\x1b[E", 0x4C},
        {"ctrl-left", key(ck::kLeft, ck::kLeftCtrl), "\x1b[1;5D", 0x73},
        {"alt-up", key(ck::kUp, ck::kLeftAlt), "\x1b[1;3A", 0x98},
        {"shift-up", key(ck::kUp, ck::kShift), "\x1b[1;2A", 0x48},
        {"shift-tab", key(ck::kTab, ck::kShift, '\t'), "\x1b[Z", 0x0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keys_of(c.event), ext(c.scan));
        EXPECT_EQ(keys_of(c.event), terminal_keys(c.terminal));
    }
}

TEST(ConsoleKeysTest, CharactersAsTyped) {
    // The character decides the result, not the virtual key: keypad 7 gives "7", and 0x81 passes
    // through unchanged. Ctrl-backspace is the exception, arriving as 127 and leaving as a
    // backspace. Keys with no character, such as shift alone, give nothing.
    struct Case {
        const char* name;
        ConsoleKeyEvent event;
        std::string keys;
    } cases[] = {
        {"letter", key(0x41, 0, 'a'), "a"},
        {"shifted letter", key(0x41, ck::kShift, 'A'), "A"},
        {"enter", key(0x0D, 0, '\r'), "\r"},
        {"escape", key(0x1B, 0, 27), "\x1b"},
        {"backspace", key(0x08, 0, 8), "\b"},
        {"ctrl-backspace", key(0x08, ck::kLeftCtrl, 127), "\b"},
        {"tab", key(ck::kTab, 0, '\t'), "\t"},
        {"ctrl-c", key(0x43, ck::kLeftCtrl, 3), "\x03"},
        {"keypad 7 with num lock", key(0x67, 0, '7'), "7"},
        {"code page character", key(0xBA, 0, 0x81), "\x81"},
        {"shift alone", key(0x10, ck::kShift), ""},
        {"caps lock", key(0x14), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keys_of(c.event), c.keys);
    }
}

TEST(ConsoleKeysTest, ReleasesGiveNothingAndRepeatsGiveEachKey) {
    ConsoleKeyEvent up = key(ck::kF1 + 6);
    up.key_down = false;
    EXPECT_EQ(keys_of(up), "");
    ConsoleKeyEvent held = key(0x41, 0, 'x');
    held.repeat = 3;
    EXPECT_EQ(keys_of(held), "xxx");
    ConsoleKeyEvent f8 = key(ck::kF1 + 7);
    f8.repeat = 2;
    // A repeated extended key repeats the whole pair, zero byte included, so the reader never sees
    // a scan code without its prefix.
    EXPECT_EQ(keys_of(f8), ext(0x42) + ext(0x42));
}

}  // namespace
}  // namespace vane
