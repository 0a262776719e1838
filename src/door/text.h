// Small text helpers every layer uses.
#pragma once

#include <cstddef>

namespace vane {

// The standard decimal conversion of the text files: leading blanks and a
// sign allowed, stops at the first non-digit, 0 without digits.
long parse_integer(const char* text);

// Copies at most `capacity` characters of `src` into `dst` and terminates
// it. REQUIRES: dst holds capacity + 1 bytes.
void copy_text(char* dst, const char* src, std::size_t capacity);

// A short text held by value, for use as a "%s" argument:
// door_printf("%s", time_text(seconds).text).
struct ShortText {
    char text[48] = {};
};

}  // namespace vane
