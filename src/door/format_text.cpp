#include "door/format_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace vane {

namespace {

// The `n` bytes (one to two words of them) as their first word and their
// last, which may overlap.
template <typename Word>
void copy_ends(char* to, const char* from, std::size_t n) {
    Word first, last;
    std::memcpy(&first, from, sizeof first);
    std::memcpy(&last, from + n - sizeof last, sizeof last);
    std::memcpy(to, &first, sizeof first);
    std::memcpy(to + n - sizeof last, &last, sizeof last);
}

// Most pieces of a screen's line are a few bytes long (a colour sequence,
// a number, the spaces before one): these are copied and filled without a
// call into the C library, in two stores that may overlap.
void copy_bytes(char* to, const char* from, std::size_t n) {
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        copy_ends<std::uint64_t>(to, from, n);
    } else if (n >= 4) {
        copy_ends<std::uint32_t>(to, from, n);
    } else {
        for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

void fill_bytes(char* to, char c, std::size_t n) {
    if (n > 16) {
        std::memset(to, c, n);
        return;
    }
    const std::uint64_t bytes = 0x0101010101010101u * static_cast<unsigned char>(c);
    if (n >= 8) {
        std::memcpy(to, &bytes, 8);
        std::memcpy(to + n - 8, &bytes, 8);
    } else if (n >= 4) {
        std::memcpy(to, &bytes, 4);
        std::memcpy(to + n - 4, &bytes, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) to[i] = c;
    }
}

// The text being made: bytes beyond the buffer are counted, not kept.
struct Out {
    char* buf;
    std::size_t room;  // bytes that may still be kept (the NUL's excluded)
    std::size_t length = 0;

    void put(const char* p, std::size_t n) {
        const std::size_t k = n < room ? n : room;
        if (k > 0) copy_bytes(buf + length, p, k);
        room -= k;
        length += n;
    }
    void fill(char c, std::size_t n) {
        const std::size_t k = n < room ? n : room;
        if (k > 0) fill_bytes(buf + length, c, k);
        room -= k;
        length += n;
    }
};

// One conversion: flags, width and precision as written.
struct Conversion {
    bool left = false;  // '-'
    bool zero = false;  // '0'
    std::size_t width = 0;
    bool has_precision = false;
    std::size_t precision = 0;
    bool is_long = false;  // 'l'
};

void put_padded(Out& out, const Conversion& c, const char* p, std::size_t n) {
    const std::size_t pad = c.width > n ? c.width - n : 0;
    if (!c.left) out.fill(' ', pad);
    out.put(p, n);
    if (c.left) out.fill(' ', pad);
}

void put_number(Out& out, const Conversion& c, bool negative, unsigned long magnitude) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const std::size_t n = static_cast<std::size_t>(end - p) + (negative ? 1 : 0);
    const std::size_t pad = c.width > n ? c.width - n : 0;
    if (c.left) {
        if (negative) out.put("-", 1);
        out.put(p, static_cast<std::size_t>(end - p));
        out.fill(' ', pad);
    } else if (c.zero) {
        if (negative) out.put("-", 1);
        out.fill('0', pad);
        out.put(p, static_cast<std::size_t>(end - p));
    } else {
        out.fill(' ', pad);
        if (negative) out.put("-", 1);
        out.put(p, static_cast<std::size_t>(end - p));
    }
}

std::size_t read_count(const char*& f) {
    std::size_t n = 0;
    while (*f >= '0' && *f <= '9') {
        n = n * 10 + static_cast<std::size_t>(*f - '0');
        if (n > 100000) return n;  // the C library has its own limits; left to it
        ++f;
    }
    return n;
}

// Formats what this file knows; false, with `out` half made, at the first
// conversion it does not know.
bool format_known(Out& out, const char* f, va_list ap) {
    for (;;) {
        const char* plain = f;
        while (*f != '\0' && *f != '%') ++f;
        out.put(plain, static_cast<std::size_t>(f - plain));
        if (*f == '\0') return true;
        ++f;  // the '%'
        // The commonest conversion, without flags, width or precision.
        if (*f == 's') {
            ++f;
            const char* s = va_arg(ap, const char*);
            if (s == nullptr) return false;
            out.put(s, std::strlen(s));
            continue;
        }
        if (*f == '%') {
            out.put("%", 1);
            ++f;
            continue;
        }
        Conversion c;
        for (; *f == '-' || *f == '0'; ++f) (*f == '-' ? c.left : c.zero) = true;
        c.width = read_count(f);
        if (*f == '.') {
            ++f;
            c.has_precision = true;
            c.precision = read_count(f);
        }
        if (c.width > 100000 || c.precision > 100000) return false;
        if (*f == 'l') {
            c.is_long = true;
            ++f;
        }
        const char type = *f;
        if (type == '\0') return false;
        ++f;
        switch (type) {
            case 's': {
                if (c.zero || c.is_long) return false;
                const char* s = va_arg(ap, const char*);
                if (s == nullptr) return false;
                const std::size_t n = c.has_precision ? strnlen(s, c.precision) : std::strlen(s);
                put_padded(out, c, s, n);
                break;
            }
            case 'c': {
                if (c.zero || c.is_long || c.has_precision) return false;
                const char byte = static_cast<char>(static_cast<unsigned char>(va_arg(ap, int)));
                put_padded(out, c, &byte, 1);
                break;
            }
            case 'd':
            case 'i': {
                if (c.has_precision) return false;
                const long v = c.is_long ? va_arg(ap, long) : va_arg(ap, int);
                const unsigned long magnitude =
                    v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
                put_number(out, c, v < 0, magnitude);
                break;
            }
            case 'u': {
                if (c.has_precision) return false;
                const unsigned long v = c.is_long ? va_arg(ap, unsigned long) : va_arg(ap, unsigned);
                put_number(out, c, false, v);
                break;
            }
            default: return false;
        }
    }
}

}  // namespace

int format_text_v(char* buf, std::size_t size, const char* format, va_list ap) {
    va_list again;
    va_copy(again, ap);
    Out out{buf, size > 0 ? size - 1 : 0};
    int result;
    if (format_known(out, format, ap) && out.length <= 0x7fffffff) {
        if (size > 0) buf[out.length < size ? out.length : size - 1] = '\0';
        result = static_cast<int>(out.length);
    } else {
        result = std::vsnprintf(buf, size, format, again);
    }
    va_end(again);
    return result;
}

int format_text(char* buf, std::size_t size, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int n = format_text_v(buf, size, format, ap);
    va_end(ap);
    return n;
}

}  // namespace vane
