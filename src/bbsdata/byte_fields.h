// Fields of the host's binary records: little-endian numbers and texts that
// may lack their terminating NUL.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vane {

// The bytes are copied out whole and put in order where the machine's own
// is not little-endian: a load each, however the fields are combined.
inline std::uint16_t le16(const std::uint8_t* bytes, std::size_t offset) {
    std::uint16_t value;
    std::memcpy(&value, bytes + offset, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap16(value);
    return value;
}

inline std::uint32_t le32(const std::uint8_t* bytes, std::size_t offset) {
    std::uint32_t value;
    std::memcpy(&value, bytes + offset, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
    return value;
}

// A single-precision number stored in the host's (IEEE, little-endian)
// form.
inline float le_float(const std::uint8_t* bytes, std::size_t offset) {
    std::uint32_t raw = le32(bytes, offset);
    float value;
    static_assert(sizeof value == sizeof raw);
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

inline void put_le16(std::uint8_t* bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void put_le32(std::uint8_t* bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void put_le_float(std::uint8_t* bytes, std::size_t offset, float value) {
    std::uint32_t raw;
    std::memcpy(&raw, &value, sizeof raw);
    put_le32(bytes, offset, raw);
}

// A text field of `Room` bytes copied out with its terminating NUL: the
// text ends at the first NUL or at the end of its room, whichever comes
// first, so a field without a NUL never runs into the next one. Usable as
// a "%s" argument: door_println("%s", record.handle().text).
template <std::size_t Room>
struct FieldText {
    char text[Room + 1] = {};
};

template <std::size_t Room>
FieldText<Room> field_text(const std::uint8_t* bytes, std::size_t offset) {
    FieldText<Room> t;
    std::size_t n = 0;
    while (n < Room && bytes[offset + n] != 0) {
        t.text[n] = static_cast<char>(bytes[offset + n]);
        ++n;
    }
    t.text[n] = '\0';
    return t;
}

}  // namespace vane
