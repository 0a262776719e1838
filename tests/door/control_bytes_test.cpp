#include "door/control_bytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vane {
namespace {

// Every length up to five words (two blocks of sixteen bytes, a word and
// a tail, as the fastest ways of looking take them), with one byte at
// every position: the bytes either side of 0x20, the highest bytes (whose
// top bit is set) and NUL. The text sits in a buffer of exactly its
// length, so a read past it is caught under AddressSanitizer.
TEST(ControlBytesTest, FindsTheFirstByteBelowSpaceAtEveryPosition) {
    const unsigned char probes[] = {0x00, 0x01, 0x03, 0x08, 0x0a, 0x0d, 0x1b, 0x1f,
                                    0x20, 0x21, 0x7f, 0x80, 0x9f, 0xa0, 0xff};
    for (std::size_t length = 0; length <= 40; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            for (unsigned char probe : probes) {
                std::unique_ptr<char[]> text(new char[length]);
                for (std::size_t i = 0; i < length; ++i) text[i] = 'a';
                text[at] = static_cast<char>(probe);
                const std::size_t want = probe < 0x20 ? at : length;
                EXPECT_EQ(ordinary_prefix(text.get(), length), want)
                    << "length " << length << ", byte " << int(probe) << " at " << at;
            }
        }
    }
}

// A control byte after another one, and high bytes before it: the first
// one counts, whatever follows or comes before.
TEST(ControlBytesTest, TheFirstOfSeveralCounts) {
    struct Case {
        std::string text;
        std::size_t want;
    } cases[] = {
        {"", 0},
        {"plain text, no control byte at all", 34},
        {"\x1b[0;37;40m", 0},
        {"words\r\n", 5},
        {"\xff\xff\xff\xff\xff\xff\xff\x1f", 7},
        {"\x80\x80\x80\x80\x80\x80\x80\x80\x01\x02", 8},
        {"twelve bytes\x03\x01" "after", 12},
        {std::string("sixteen chars..") + '\0' + "hidden", 15},
    };
    for (const Case& c : cases) EXPECT_EQ(ordinary_prefix(c.text.data(), c.text.size()), c.want) << c.text;
}

}  // namespace
}  // namespace vane
