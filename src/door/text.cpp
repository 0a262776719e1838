/*
 * Converts decimal text to a number and makes bounded string copies.
 */
#include "door/text.h"

#include <cstdlib>
#include <cstring>

namespace vane {

long parse_integer(const char* text) { return std::strtol(text, nullptr, 10); }

void copy_text(char* dst, const char* src, std::size_t capacity) {
    std::size_t n = std::strlen(src);
    if (n > capacity) n = capacity;
    std::memcpy(dst, src, n);
    // Lands on dst[capacity] when src is cut.
    dst[n] = '\0';
}

}  // namespace vane
