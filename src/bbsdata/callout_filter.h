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

// The node number right after an '@' at text[at - 1], in its plain form:
// one to seven digits and then, within the text, a byte that is not one.
// Returns false for any other form, which read_decimal then reads. The
// digits are combined in three multiplications.
inline bool plain_node_number(const std::uint8_t* text, std::size_t length, std::size_t at, std::uint16_t& node) {
    if (length < 8 || at > length - 8) return false;
    const DigitWord d = digit_word(text, at);
    if (d.not_digit == 0) return false;
    const unsigned digits = static_cast<unsigned>(__builtin_ctzll(d.not_digit)) >> 3;
    if (digits == 0) return false;
    std::uint64_t t = d.values << (8 * (8 - digits));  // leading zeros in the low bytes
    t = ((t & 0x0F0F0F0F0F0F0F0Fu) * 2561) >> 8;
    t = ((t & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
    t = ((t & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32;
    node = static_cast<std::uint16_t>(t);
    return true;
}

// Whether the entry of the '@' at text[at] may be one of `wanted`'s: its
// number is not in its plain form (and is read exactly), or its node is
// wanted.
inline bool may_be_wanted(const std::uint8_t* text, std::size_t length, std::size_t at, const NodeSet& wanted) {
    std::uint16_t node = 0;
    return !plain_node_number(text, length, at + 1, node) || wanted.has(node);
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
