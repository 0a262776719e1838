// Finding the control bytes (those below 0x20) in text quickly: every byte
// that changes how text is shown or cut into rows is one of them, so the
// ordinary bytes between them can be taken in one piece.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vane {

// How many of the `n` bytes at `p` come before the first byte below 0x20
// (`n` when none does). Reads those `n` bytes and no others.
inline std::size_t ordinary_prefix(const char* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a byte below 0x20 is its own minimum with
    // 0x1F.
    const __m128i below = _mm_set1_epi8(0x1f);
    for (; n - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, below), v)));
        if (found != 0) return i + static_cast<std::size_t>(std::countr_zero(found));
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: a byte below 0x20 borrows into its own top
        // bit, which its inverse has set; a byte of 0x20 or more does
        // neither. A borrow only runs upwards, from a byte below 0x20, so
        // the lowest flagged byte is always the first control byte.
        for (; n - i >= 8; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, sizeof w);
            const std::uint64_t found = (w - 0x2020202020202020u) & ~w & 0x8080808080808080u;
            if (found != 0) return i + static_cast<std::size_t>(std::countr_zero(found)) / 8;
        }
    }
    while (i < n && static_cast<unsigned char>(p[i]) >= 0x20) ++i;
    return i;
}

}  // namespace vane
