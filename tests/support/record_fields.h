// Building host records byte by byte, for tests and tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vane {

// Writes `text` into a field of `room` bytes, cut to room - 1 characters
// and NUL-terminated.
inline void put_field_text(std::uint8_t* bytes, std::size_t offset, std::size_t room, const char* text) {
    std::size_t n = std::strlen(text);
    if (n > room - 1) n = room - 1;
    std::memcpy(bytes + offset, text, n);
    bytes[offset + n] = 0;
}

}  // namespace vane
