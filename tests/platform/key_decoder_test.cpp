/*
 * Feeds terminal byte sequences to KeyDecoder one byte at a time and checks the keys it queues.
 * The table tests go through decode(), which builds a new decoder for each row, so no half-read
 * sequence carries over from one row to the next. The last test drives a decoder by hand to watch
 * pending() between bytes. An extended key is expected as two bytes, a NUL and then a scan code,
 * and ext() builds that pair.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace vane {
namespace {

// The keys the decoder makes of `bytes`, with a flush at the end when
// `flush` is set (the quiet moment after the last byte).
std::string decode(const std::string& bytes, bool flush = false) {
    KeyDecoder decoder;
    std::deque<unsigned char> keys;
    for (char c : bytes) decoder.feed(static_cast<unsigned char>(c), keys);
    // Without this, bytes of an unfinished sequence stay in the decoder and are missing from the
    // result: a lone ESC gives an empty string.
    if (flush) decoder.flush(keys);
    return std::string(keys.begin(), keys.end());
}

// The NUL is made by count because a "\0" literal would convert to an empty string. ext(0x44) is
// the two bytes 00 44.
std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

// Different spellings of one key must meet in one scan code. xterm's parameter is 1 plus shift 1,
// alt 2 and ctrl 4, so "21;6" is F10 with ctrl and shift; it gives 0x67, the same as ctrl alone,
// because ctrl wins over shift.
TEST(KeyDecoderTest, FunctionKeysOfTheCommonTerminals) {
    struct Case {
        const char* terminal;
        const char* bytes;
        int scan;
    } cases[] = {
        {"xterm F1", "\x1bOP", 0x3B},     {"xterm F2", "\x1bOQ", 0x3C},     {"xterm F3", "\x1bOR", 0x3D},
        {"xterm F4", "\x1bOS", 0x3E},     {"vt220 F1", "\x1b[11~", 0x3B},   {"vt220 F4", "\x1b[14~", 0x3E},
        {"F5", "\x1b[15~", 0x3F},         {"F6", "\x1b[17~", 0x40},         {"F7", "\x1b[18~", 0x41},
        {"F8", "\x1b[19~", 0x42},         {"F9", "\x1b[20~", 0x43},         {"F10", "\x1b[21~", 0x44},
        {"F11", "\x1b[23~", 0x85},        {"F12", "\x1b[24~", 0x86},
        {"linux F1", "\x1b[[A", 0x3B},    {"linux F3", "\x1b[[C", 0x3D},    {"linux F5", "\x1b[[E", 0x3F},
        {"old xterm F1", "\x1b[P", 0x3B},
        // Modifiers: xterm's parameter, rxvt's final byte.
        {"xterm ctrl-F10", "\x1b[21;5~", 0x67}, {"rxvt ctrl-F10", "\x1b[21^", 0x67},
        {"xterm shift-F7", "\x1b[18;2~", 0x5A}, {"rxvt shift-F7", "\x1b[18$", 0x5A},
        {"linux shift-F7", "\x1b[31~", 0x5A},   {"linux shift-F3", "\x1b[25~", 0x56},
        {"linux shift-F10", "\x1b[34~", 0x5D},  {"xterm alt-F8", "\x1b[19;3~", 0x6F},
        {"xterm ctrl-F1", "\x1b[1;5P", 0x5E},   {"old xterm shift-F1", "\x1bO2P", 0x54},
        {"ctrl-shift-F10", "\x1b[21;6~", 0x67}, {"rxvt ctrl-shift-F10", "\x1b[21@", 0x67},
        {"ctrl-F12", "\x1b[24;5~", 0x8A},       {"shift-F11", "\x1b[23;2~", 0x87},
    };
    for (const Case& c : cases) {
        // Names the row in a failure; EXPECT_EQ then lets the rows after it run.
        SCOPED_TRACE(c.terminal);
        EXPECT_EQ(decode(c.bytes), ext(c.scan));
    }
}

// Shift makes no difference to an arrow: "\x1b[a" and "\x1b[1;2A" both give plain Up, 0x48. Ctrl
// does: Left goes from 0x4B to 0x73.
TEST(KeyDecoderTest, CursorAndEditingKeys) {
    struct Case {
        const char* bytes;
        int scan;
    } cases[] = {
        {"\x1b[A", 0x48},    {"\x1b[B", 0x50},    {"\x1b[C", 0x4D},     {"\x1b[D", 0x4B},
        {"\x1bOA", 0x48},    {"\x1bOD", 0x4B},    {"\x1b[H", 0x47},     {"\x1b[F", 0x4F},
        {"\x1bOH", 0x47},    {"\x1bOF", 0x4F},    {"\x1b[1~", 0x47},    {"\x1b[4~", 0x4F},
        {"\x1b[7~", 0x47},   {"\x1b[8~", 0x4F},   {"\x1b[2~", 0x52},    {"\x1b[3~", 0x53},
        {"\x1b[5~", 0x49},   {"\x1b[6~", 0x51},   {"\x1b[E", 0x4C},     {"\x1b[G", 0x4C},
        {"\x1b[Z", 0x0F},    {"\x1b[1;5D", 0x73}, {"\x1b[1;5C", 0x74},  {"\x1bOd", 0x73},
        {"\x1b[a", 0x48},    {"\x1b[5;5~", 0x84}, {"\x1b[3;3~", 0xA3},  {"\x1b[1;2A", 0x48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(decode(c.bytes), ext(c.scan));
    }
}

TEST(KeyDecoderTest, PlainKeysAndTheApplicationKeypad) {
    struct Case {
        // A std::string, since a row with a NUL inside needs its length given; as a plain literal
        // "a\0b" would end after the a.
        std::string bytes;
        std::string keys;
    } cases[] = {
        {"hello\r", "hello\r"},
        {"\x7f", "\b"},                  // the terminal's Backspace is the PC's
        {"\b", "\b"},
        {std::string("a\0b", 3), "ab"},  // a lone NUL is never the start of a key
        {"\x1bOM", "\r"},
        {"\x1bOp\x1bOy\x1bOj\x1bOX", "09*="},
        {"\xe9\x80", "\xe9\x80"},
        {"\x03\x18", "\x03\x18"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(decode(c.bytes), c.keys);
    }
}

// ESC is both a key and the start of sequences, so it is held until the next byte or a flush
// settles it. In "\x1b\x1b[A" the second ESC releases the first as a key and starts the sequence
// for Up.
TEST(KeyDecoderTest, EscapeAloneAndEscapeBeforeText) {
    struct Case {
        std::string bytes;
        bool flush;
        std::string keys;
    } cases[] = {
        {"\x1b", false, ""},                       // may still be a sequence
        {"\x1b", true, "\x1b"},                    // after the quiet moment: ESC
        {"\x1bx", false, "\x1bx"},                 // ESC and a letter: two keys
        {"\x1b\x1b[A", false, "\x1b" + ext(0x48)},
        {"\x1b[", true, "\x1b["},                  // an unfinished sequence is text
        {"\x1b[1", true, "\x1b[1"},
        {"\x1b[1\r", false, "\x1b[1\r"},           // a control byte ends it too
        {"\x1b\r", false, "\x1b\r"},
        {"\x1b\x7f", false, "\x1b\b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(decode(c.bytes, c.flush), c.keys);
    }
}

// A finished sequence that means no key is swallowed whole, unlike an unfinished one, which comes
// out as text. The x after it shows that decoding is back to plain text at once.
TEST(KeyDecoderTest, SequencesWithoutAKeyAreDropped) {
    struct Case {
        std::string bytes;
        std::string keys;
    } cases[] = {
        {"\x1b[200~paste\x1b[201~", "paste"},  // bracketed paste markers
        {"\x1b[99~x", "x"},
        {"\x1b[?1;2cx", "x"},                  // a terminal's reply
        {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12~x", "x"},  // far too long: dropped
        {"\x1b[[Fx", "x"},
        {"\x1bO" "zx", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(decode(c.bytes), c.keys);
    }
}

TEST(KeyDecoderTest, PendingUntilTheSequenceIsComplete) {
    KeyDecoder decoder;
    std::deque<unsigned char> keys;
    for (char c : std::string("\x1b[21")) {
        decoder.feed(static_cast<unsigned char>(c), keys);
        EXPECT_TRUE(decoder.pending());
    }
    // Nothing may leak out early, or the start of F10 would be taken for typed text.
    EXPECT_TRUE(keys.empty());
    decoder.feed('~', keys);
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(std::string(keys.begin(), keys.end()), ext(0x44));
    // A flush with nothing pending adds nothing.
    decoder.flush(keys);
    // Still the NUL and 0x44 of the one F10.
    EXPECT_EQ(keys.size(), 2u);
}

}  // namespace
}  // namespace vane
