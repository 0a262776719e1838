// printf-style formatting into a buffer, as snprintf does, byte for byte.
// The conversions the screens use (%s, %c, %d, %i, %u and %% with the '-'
// and '0' flags, a width, a precision for %s, and 'l' for the integers) are
// formatted here, a few times faster than the C library formats them; a
// format with anything else goes to vsnprintf whole.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace vane {

// Formats into `buf` as vsnprintf(buf, size, format, ap) does: at most
// size - 1 bytes and a terminating NUL (nothing when size is 0). Returns
// the length the whole text has, or a negative number on an error of the
// C library's formatting.
[[gnu::format(printf, 3, 0)]] int format_text_v(char* buf, std::size_t size, const char* format, va_list ap);

// format_text_v with the arguments given in place.
[[gnu::format(printf, 3, 4)]] int format_text(char* buf, std::size_t size, const char* format, ...);

}  // namespace vane
