// The filter that lets a scan of CALLOUT.NET pass over the entries of the
// nodes it does not want without reading them: only an '@' whose number
// may stand for a wanted node (or is in a form the filter does not know)
// stops it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bbsdata/callout_text.h"
#include "bbsdata/node_set.h"

namespace vane {

inline bool is_digit(std::uint8_t c) { return static_cast<unsigned>(c - '0') < 10; }

// The eight bytes from text[at], the first one lowest, each digit made its
// value (a digit byte XOR '0'), and the top bit of each byte from the first
// non-digit on (a carry can only move upwards, past that byte).
struct DigitWord {
    std::uint64_t values;
    std::uint64_t not_digit;
};

inline DigitWord digit_word(const std::uint8_t* text, std::size_t at) {
    std::uint64_t w = 0;
    std::memcpy(&w, text + at, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);  // the first byte lowest
    const std::uint64_t t = w ^ 0x3030303030303030u;
    return {t, (t | (t + 0x7676767676767676u)) & 0x8080808080808080u};
}

// Whether the text from `pos` to `length` holds a block of 64 bytes that
// the filtered passes take (with the eight bytes after it); a shorter text
// is read a byte at a time, without building a filter.
bool filter_can_pass(std::size_t length, std::size_t pos);

// Builds the filter of `wanted` into `scan` (marked built; left empty for
// sets too large to filter).
void build_callout_filter(CalloutScan& scan, const NodeSet& wanted);

// Passes over the entries of unwanted nodes from `pos` through the filter
// of `scan`, by its pass (not kBytes), 64 bytes at a time while the eight
// bytes after any '@' in them lie within the text; counts the entries
// passed. Returns where it stopped: at a quote, at an '@' the filter lets
// through, or where the rest of the text is too short for it.
std::size_t pass_filtered(const std::uint8_t* text, std::size_t length, std::size_t pos, CalloutScan& scan);

}  // namespace vane
