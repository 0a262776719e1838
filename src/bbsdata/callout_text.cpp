#include "bbsdata/callout_text.h"

#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bbsdata/byte_fields.h"

namespace vane {

namespace {

bool is_blank(std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(std::uint8_t c) { return static_cast<unsigned>(c - '0') < 10; }

// The standard decimal conversion of the text from `pos`, never reading at
// or past `length`: leading blanks, a sign, then digits up to the first
// non-digit; no digits give 0. Values beyond a long stop at its limits, as
// strtol's do. `*end` (when given) is where the reading stopped: at
// `length` when more text there could still have changed the value.
long read_decimal(const std::uint8_t* text, std::size_t length, std::size_t pos, std::size_t* end = nullptr) {
    while (pos < length && is_blank(text[pos])) ++pos;
    bool negative = false;
    if (pos < length && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const unsigned long limit = negative ? static_cast<unsigned long>(LONG_MAX) + 1 : LONG_MAX;
    unsigned long magnitude = 0;
    const unsigned long tenth = limit / 10;
    const unsigned last_digit = static_cast<unsigned>(limit % 10);
    for (; pos < length && is_digit(text[pos]); ++pos) {
        unsigned digit = text[pos] - '0';
        if (magnitude > tenth || (magnitude == tenth && digit > last_digit)) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (end != nullptr) *end = pos;
    if (!negative) return static_cast<long>(magnitude);
    return magnitude == 0 ? 0 : -static_cast<long>(magnitude - 1) - 1;
}

// The eight bytes from text[at], the first one lowest, each digit made its
// value (a digit byte XOR '0'), and the top bit of each byte from the first
// non-digit on (a carry can only move upwards, past that byte).
struct DigitWord {
    std::uint64_t values;
    std::uint64_t not_digit;
};

DigitWord digit_word(const std::uint8_t* text, std::size_t at) {
    std::uint64_t w = 0;
    std::memcpy(&w, text + at, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);  // the first byte lowest
    const std::uint64_t t = w ^ 0x3030303030303030u;
    return {t, (t | (t + 0x7676767676767676u)) & 0x8080808080808080u};
}

// The mark of a number's digits (one to seven of them, the first one lowest
// in `digits`, nothing above the last): 16 bits, the index of its bit in a
// CalloutScan's filter_marks.
std::uint32_t digits_mark(std::uint64_t digits) {
    return static_cast<std::uint32_t>((digits * 0x9E3779B97F4A7C15u) >> 48);
}

// The node number right after an '@' at text[at - 1], in its plain form:
// one to seven digits and then, within the text, a byte that is not one.
// Returns false for any other form, which read_decimal then reads. The
// digits are combined in three multiplications.
bool plain_node_number(const std::uint8_t* text, std::size_t length, std::size_t at, std::uint16_t& node) {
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

void set_bit(std::uint64_t* bits, std::uint32_t i) { bits[i >> 6] |= std::uint64_t{1} << (i & 63); }
bool bit(const std::uint64_t* bits, std::uint32_t i) { return ((bits[i >> 6] >> (i & 63)) & 1) != 0; }

// The key of the three bytes from text[at] in a filter: the first byte
// whole, then the low four bits of the second and of the third (a digit's
// value; other bytes share theirs with some digit).
std::uint32_t prefix_key(const std::uint8_t* text, std::size_t at) {
    const std::uint32_t w = le32(text, at);  // the first byte lowest
    return (w & 0x0FFF) | ((w >> 4) & 0xF000);
}

// The filter of the wanted nodes' numbers as written plainly: one to five
// digits, the first 1 to 9, each number that stands for the node (a number
// is taken in its low 16 bits, so 4464 and 70000 are one node). Its
// prefixes hold a 1 for each key (prefix_key) of the three bytes that may
// follow an '@': the keys a wanted number may start with, whatever follows
// a number of one or two digits, and every key whose first byte is not a
// digit 1 to 9 (a form the filter does not know). Its marks hold a bit for
// the mark of each number. Sets of many nodes are read exactly, without a
// filter.
void build_filter(CalloutScan& scan, const NodeSet& wanted) {
    scan.filter_built = true;
    if (wanted.size() > 4096) return;
    scan.filter_prefixes.assign(65536, 1);
    scan.filter_marks.assign(1024, 0);
    std::uint8_t* prefixes = scan.filter_prefixes.data();
    for (std::uint32_t rest = 0; rest < 256; ++rest) std::memset(&prefixes[(rest << 8) + '1'], 0, 9);
    wanted.for_each([&](std::uint16_t node) {
        for (std::uint32_t number = node; number <= 99999; number += 65536) {
            char text[8];
            const int n = std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(number));
            std::uint64_t digits = 0;
            for (int i = 0; i < n; ++i) digits |= static_cast<std::uint64_t>(text[i] - '0') << (8 * i);
            set_bit(scan.filter_marks.data(), digits_mark(digits));
            const auto first = static_cast<std::uint32_t>(static_cast<unsigned char>(text[0]));
            const std::uint32_t second = n >= 2 ? static_cast<std::uint32_t>(text[1] - '0') : 0;
            const std::uint32_t third = n >= 3 ? static_cast<std::uint32_t>(text[2] - '0') : 0;
            // Bytes past the number's end may be any, so any low bits there.
            const std::uint32_t seconds = n >= 2 ? 1 : 16;
            const std::uint32_t thirds = n >= 3 ? 1 : 16;
            for (std::uint32_t i = 0; i < seconds; ++i)
                for (std::uint32_t j = 0; j < thirds; ++j)
                    prefixes[first | ((second + i) << 8) | ((third + j) << 12)] = 1;
        }
    });
}

#if defined(__SSE2__)
// The '@' bytes among the 64 from text[pos], a bit each; `quotes` is set
// to the '"' bytes among them, or to 0 when there are none.
std::uint64_t at_bits(const std::uint8_t* text, std::size_t pos, std::uint64_t& quotes) {
    const __m128i at_sign = _mm_set1_epi8('@');
    const __m128i quote = _mm_set1_epi8('"');
    __m128i v[4];
    for (std::size_t k = 0; k < 4; ++k)
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos + 16 * k));
    std::uint64_t ats = 0;
    for (std::size_t k = 0; k < 4; ++k)
        ats |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], at_sign))))
               << (16 * k);
    const __m128i any_quote = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v[0], quote), _mm_cmpeq_epi8(v[1], quote)),
                                           _mm_or_si128(_mm_cmpeq_epi8(v[2], quote), _mm_cmpeq_epi8(v[3], quote)));
    quotes = 0;
    if (_mm_movemask_epi8(any_quote) == 0) return ats;  // the common case
    for (std::size_t k = 0; k < 4; ++k)
        quotes |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], quote))))
                  << (16 * k);
    return ats;
}

// Whether the number after an '@' at text[at], whose first three bytes
// are in the filter or whose sixth byte is a digit, may stand for a wanted
// node: its form is not the plain one the filter knows (no digits, a first
// digit 0, six digits or more), or its first three bytes and its mark are
// in the filter.
bool closer_look(const std::uint8_t* text, std::size_t at, const CalloutScan& scan) {
    if (!is_digit(text[at + 1]) || text[at + 1] == '0') return true;
    const DigitWord d = digit_word(text, at + 1);
    if ((d.not_digit & 0x0000808080808080u) == 0) return true;
    if (scan.filter_prefixes[prefix_key(text, at + 1)] == 0) return false;
    const std::uint64_t below = (d.not_digit ^ (d.not_digit - 1)) >> 8;  // the bytes before the first non-digit
    return bit(scan.filter_marks.data(), digits_mark(d.values & below));
}

// pass_unwanted 64 bytes at a time, through the filter, while the eight
// bytes after any '@' in them lie within the text. Returns where it
// stopped: at a byte the scan must look at, or where the rest of the text
// is too short for this. Most numbers are settled by their first three
// bytes and the sixth byte after the '@'.
std::size_t pass_filtered(const std::uint8_t* text, std::size_t length, std::size_t pos, CalloutScan& scan) {
    const std::uint8_t* prefixes = scan.filter_prefixes.data();
    std::size_t passed = 0;
    auto stop = [&](std::size_t at) {
        if (passed != 0) {
            scan.count += passed;
            scan.in_entry = true;
        }
        return at;
    };
    for (; length >= 73 && pos <= length - 73; pos += 64) {
        std::uint64_t quotes = 0;
        std::uint64_t ats = at_bits(text, pos, quotes);
        // Only the bytes before the first quote are passed here.
        if (quotes != 0) ats &= (quotes & (0 - quotes)) - 1;
        for (; ats != 0; ats &= ats - 1) {
            const std::size_t at = pos + static_cast<std::size_t>(__builtin_ctzll(ats));
            if ((prefixes[prefix_key(text, at + 1)] != 0 || is_digit(text[at + 6])) && closer_look(text, at, scan))
                return stop(at);
            ++passed;
        }
        if (quotes != 0) return stop(pos + static_cast<std::size_t>(__builtin_ctzll(quotes)));
    }
    return stop(pos);
}
#endif

// Passes over the entries of nodes that are not wanted, from `pos`: only
// '@' and '"' matter there (the other tokens set fields of an entry that is
// not kept). Stops at a quote, at an '@' whose number is not in its plain
// form or whose node is wanted (or may be: the filter's few false alarms
// are settled by the exact reading), or at `length`, and returns where.
std::size_t pass_unwanted(const std::uint8_t* text, std::size_t length, std::size_t pos, CalloutScan& scan,
                          const NodeSet& wanted) {
    auto unwanted_entry = [&](std::size_t at) {
        std::uint16_t node = 0;
        if (!plain_node_number(text, length, at + 1, node) || wanted.has(node)) return false;
        ++scan.count;
        scan.in_entry = true;
        return true;
    };
#if defined(__SSE2__)
    if (!scan.filter_built) build_filter(scan, wanted);
    if (!scan.filter_prefixes.empty()) {
        pos = pass_filtered(text, length, pos, scan);
        if (pos < length && (text[pos] == '"' || text[pos] == '@')) return pos;
    }
#endif
    // The rest, and every entry when there is no filter, a byte at a time.
    for (; pos < length; ++pos) {
        if (text[pos] == '"') return pos;
        if (text[pos] == '@' && !unwanted_entry(pos)) return pos;
    }
    return pos;
}

// The bytes the scan acts on inside a kept entry; every other byte is
// passed over.
struct CalloutTokens {
    bool acts[256] = {};
    constexpr CalloutTokens() {
        for (unsigned char c : {'"', '@', '-', '=', '+', '~', '(', ')'}) acts[c] = true;
    }
};
constexpr CalloutTokens kCalloutTokens;

}  // namespace

// Tokens are single characters; everything else between them is skipped
// ('&', ';', '^', '!', '%' and '/' carry settings not used here).
// Numbers are read right after '@', '(' and ')' without moving the scan,
// so their characters are looked at again (a '-' sign also sets flag 2).
// A quoted text (passwords and the like) is skipped whole when its closing
// quote lies within the next 19 characters, else the scan moves on by 20.
std::size_t scan_callout(const std::uint8_t* text, std::size_t length, bool final, CalloutScan& scan,
                         const NodeSet* wanted, std::vector<CalloutEntry>& kept) {
    std::size_t pos = 0;
    while (true) {
        if (wanted != nullptr && !scan.keeping) {
            pos = pass_unwanted(text, length, pos, scan, *wanted);
        } else {
            while (pos < length && !kCalloutTokens.acts[text[pos]]) ++pos;
        }
        if (pos >= length) break;
        const std::uint8_t c = text[pos];
        if (c == '"') {
            if (!final && pos + 20 > length) return pos;
            std::size_t next = pos + 20;
            for (std::size_t k = 1; k < 20 && pos + k < length; ++k) {
                if (text[pos + k] == '"') {
                    next = pos + k + 1;
                    break;
                }
            }
            pos = next;
            continue;
        }
        std::size_t end = 0;
        if (c == '@') {
            std::uint16_t node = 0;
            if (!plain_node_number(text, length, pos + 1, node)) {
                long number = read_decimal(text, length, pos + 1, &end);
                if (!final && end >= length) return pos;  // the number may go on
                node = static_cast<std::uint16_t>(number);
            }
            if (scan.in_entry && scan.keeping) kept.push_back(scan.entry);
            ++scan.count;
            scan.in_entry = true;
            scan.keeping = wanted == nullptr || wanted->has(node);
            scan.entry = CalloutEntry{};
            scan.entry.callout_node = node;
        } else if (scan.in_entry) {
            switch (c) {
                case '-': scan.entry.callout_flags |= 2; break;
                case '=': scan.entry.callout_flags |= 4; break;
                case '+': scan.entry.callout_flags |= 8; break;
                case '~': scan.entry.callout_flags |= 16; break;
                default: {  // '(' or ')'
                    long hour = read_decimal(text, length, pos + 1, &end);
                    if (!final && end >= length) return pos;
                    (c == '(' ? scan.entry.window_start : scan.entry.window_end) = static_cast<std::uint8_t>(hour);
                    break;
                }
            }
        }
        ++pos;
    }
    if (final && scan.in_entry) {
        if (scan.keeping) kept.push_back(scan.entry);
        scan.in_entry = false;
        scan.keeping = false;
    }
    return final ? length : pos;
}

std::size_t parse_callout_text(const std::uint8_t* text, std::size_t length, CalloutEntry* entries,
                               std::size_t room) {
    CalloutScan scan;
    std::vector<CalloutEntry> all;
    scan_callout(text, length, true, scan, nullptr, all);
    for (std::size_t i = 0; i < all.size() && i < room && entries != nullptr; ++i) entries[i] = all[i];
    return scan.count;
}

}  // namespace vane
