#include "bbsdata/callout_filter.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bbsdata/byte_fields.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define VANE_WIDE_VECTORS 1
// The wide vectors are used only where the processor has them: these
// functions are built for them whatever the rest of the program is built
// for, and called only after asking the processor.
#define VANE_AVX2 __attribute__((target("avx2,popcnt,bmi")))
#define VANE_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,popcnt,bmi")))
#endif

namespace vane {

// The bytes of a block that pass the most is the text's end less 73: the
// 64 bytes and the eight after the last '@' of them, and one more.
bool filter_can_pass(std::size_t length, std::size_t pos) { return length >= 73 && pos <= length - 73; }

namespace {

void set_bit(std::uint64_t* bits, std::uint32_t i) { bits[i >> 6] |= std::uint64_t{1} << (i & 63); }
bool bit(const std::uint64_t* bits, std::uint32_t i) { return ((bits[i >> 6] >> (i & 63)) & 1) != 0; }

// The key of the three bytes from text[at] in a filter: the first byte
// whole, then the low four bits of the second and of the third (a digit's
// value; other bytes share theirs with some digit).
std::uint32_t prefix_key(const std::uint8_t* text, std::size_t at) {
    const std::uint32_t w = le32(text, at);  // the first byte lowest
    return (w & 0x0FFF) | ((w >> 4) & 0xF000);
}

// Buckets 0 to 6 hold the wanted numbers; bucket 7 stands for five digits
// of any value (a sixth digit after them makes a number the filter does
// not know).
constexpr std::size_t kNumberBuckets = 7;
constexpr std::uint8_t kFiveDigits = 0x80;

// A wanted number as written, one to five digits: the first digit's byte
// in the top byte, each next one in the byte below, NUL bytes past the
// end. Ordering these orders the texts.
using NumberText = std::uint64_t;

// The byte of the text at `place` (0 for the first digit), or 0 past its
// end.
unsigned text_byte(NumberText text, std::size_t place) {
    return static_cast<unsigned>((text >> (56 - 8 * place)) & 0xFF);
}

// How many digits each set of digits (a bit for each) holds.
struct DigitCounts {
    std::uint8_t of[1024] = {};
    constexpr DigitCounts() {
        for (unsigned set = 1; set < 1024; ++set) of[set] = static_cast<std::uint8_t>(of[set & (set - 1)] + 1);
    }
};
constexpr DigitCounts kDigitCounts;

// A choice of the cut below is a key: its sum of counts above the place
// its last bucket begins at (0: empty; i + 1: from number i).
constexpr int kBeginBits = 6;

// The least of `key` and the keys of a last bucket from number i up to
// number j - 1, for each i below j: `before[i]` the least sum for the
// numbers before i, `to_j[i]` the count of that bucket.
std::int32_t least_key(const std::int32_t* before, const std::int32_t* to_j, std::size_t j, std::int32_t key) {
    for (std::size_t i = 0; i < j; ++i)
        key = std::min(key, ((before[i] + to_j[i]) << kBeginBits) | static_cast<std::int32_t>(i + 1));
    return key;
}

#if defined(VANE_WIDE_VECTORS)
// The same, eight keys at a time (the cut's loop of keys is most of the
// filter's making, some 2 us a visit of the network screen one at a time),
// from i = 0: the keys from j on are left out, so `before` and `to_j` hold
// (initialised) values up to j rounded up to eight.
VANE_AVX2 std::int32_t least_key_avx2(const std::int32_t* before, const std::int32_t* to_j, std::size_t j,
                                      std::int32_t key) {
    __m256i least = _mm256_set1_epi32(key);
    __m256i begin = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8);  // i + 1 of each key
    const __m256i last = _mm256_set1_epi32(static_cast<std::int32_t>(j));
    for (std::size_t i = 0; i < j; i += 8) {
        const __m256i sum = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(before + i)),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to_j + i)));
        const __m256i keys = _mm256_or_si256(_mm256_slli_epi32(sum, kBeginBits), begin);
        const __m256i past = _mm256_cmpgt_epi32(begin, last);  // i + 1 > j: not a bucket before j
        least = _mm256_min_epi32(least, _mm256_or_si256(keys, _mm256_srli_epi32(past, 1)));
        begin = _mm256_add_epi32(begin, _mm256_set1_epi32(8));
    }
    __m128i half = _mm_min_epi32(_mm256_castsi256_si128(least), _mm256_extracti128_si256(least, 1));
    half = _mm_min_epi32(half, _mm_shuffle_epi32(half, 0x4E));
    half = _mm_min_epi32(half, _mm_shuffle_epi32(half, 0xB1));
    return _mm_cvtsi128_si32(half);
}
#endif

// More numbers than this are cut into equal runs.
constexpr std::size_t kMostCut = 32;

// through[j][i]: how many of the 100,000 strings of five digits a bucket of
// the sorted `numbers` i to j lets through (a bucket lets through the
// numbers whose digit at each place is one of its numbers' digits there,
// any past a number's end: the product of the digits it lets through at
// each place). Each row is made from its end, so that it is written in
// order; the rest of `through` is left as it is.
void bucket_counts(const std::vector<NumberText>& numbers, std::int32_t (&through)[kMostCut][kMostCut]) {
    const std::size_t n = numbers.size();
    // The digits each number lets through at each place: its own, or any
    // past its end.
    std::uint16_t digit_bits[kMostCut][5];
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t place = 0; place < 5; ++place) {
            const unsigned byte = text_byte(numbers[j], place);
            digit_bits[j][place] =
                byte != 0 ? static_cast<std::uint16_t>(1u << (byte - '0')) : std::uint16_t{0x3FF};
        }
    }
    for (std::size_t j = 0; j < n; ++j) {
        unsigned d0 = 0, d1 = 0, d2 = 0, d3 = 0, d4 = 0;
        for (std::size_t i = j + 1; i-- > 0;) {
            d0 |= digit_bits[i][0];
            d1 |= digit_bits[i][1];
            d2 |= digit_bits[i][2];
            d3 |= digit_bits[i][3];
            d4 |= digit_bits[i][4];
            through[j][i] = std::int32_t{kDigitCounts.of[d0]} * kDigitCounts.of[d1] *
                            (std::int32_t{kDigitCounts.of[d2]} * kDigitCounts.of[d3]) * kDigitCounts.of[d4];
        }
    }
}

// The bucket of each of the sorted `numbers`, in runs: for a few numbers,
// the runs whose buckets let the fewest other numbers through (see
// bucket_counts); for many, runs of equal length. With `eight_at_a_time`
// (the processor has AVX2) the cut's keys are compared eight at a time.
std::vector<std::size_t> bucket_runs(const std::vector<NumberText>& numbers, bool eight_at_a_time) {
    const std::size_t n = numbers.size();
    std::vector<std::size_t> bucket_of(n, 0);
    if (n > kMostCut) {
        for (std::size_t i = 0; i < n; ++i) bucket_of[i] = i * kNumberBuckets / n;
        return bucket_of;
    }
    std::int32_t through[kMostCut][kMostCut] = {};
    bucket_counts(numbers, through);
    // least[k][j]: the least sum of those counts for the first j numbers in
    // k buckets (at most 700,000), the last of them beginning at first[k][j]
    // (at j when it is empty, the first begin of the least sum otherwise).
    // Each choice is a key, the sum above the begin's place in that order,
    // so the least key is the choice. One bucket takes them all.
    std::int32_t least[kNumberBuckets + 1][kMostCut + 1] = {};
    std::uint8_t first[kNumberBuckets + 1][kMostCut + 1];
    least[1][0] = 0;
    first[1][0] = 0;
    for (std::size_t j = 1; j <= n; ++j) {
        least[1][j] = through[j - 1][0];
        first[1][j] = 0;
    }
    for (std::size_t k = 2; k <= kNumberBuckets; ++k) {
        const std::int32_t* before = least[k - 1];
        for (std::size_t j = 0; j <= n; ++j) {
            const std::int32_t empty = before[j] << kBeginBits;
            const std::int32_t* to_j = j > 0 ? through[j - 1] : nullptr;
#if defined(VANE_WIDE_VECTORS)
            const std::int32_t key =
                eight_at_a_time ? least_key_avx2(before, to_j, j, empty) : least_key(before, to_j, j, empty);
#else
            (void)eight_at_a_time;
            const std::int32_t key = least_key(before, to_j, j, empty);
#endif
            least[k][j] = key >> kBeginBits;
            const std::int32_t begin = key & ((1 << kBeginBits) - 1);
            first[k][j] = static_cast<std::uint8_t>(begin == 0 ? j : static_cast<std::size_t>(begin - 1));
        }
    }
    for (std::size_t k = kNumberBuckets, j = n; k > 0; --k) {
        const std::size_t i = first[k][j];
        for (std::size_t m = i; m < j; ++m) bucket_of[m] = k - 1;
        j = i;
    }
    return bucket_of;
}

// The buckets of the wide vectors' passes: for each of the five digit
// places after an '@', the bit of each bucket with a number whose digit
// there is the one a byte stands for, or that is shorter (any byte may
// follow its end), looked up by the byte's low four bits (filter_nibbles)
// or low six bits (filter_bytes). A number meets all five places of its
// bucket, and five digits meet those of bucket 7.
void build_buckets(CalloutScan& scan, std::vector<NumberText>& numbers) {
    std::sort(numbers.begin(), numbers.end());
    const std::vector<std::size_t> bucket_of = bucket_runs(numbers, callout_pass_runs(CalloutPass::kAvx2));
    std::memset(scan.filter_nibbles, 0, sizeof scan.filter_nibbles);
    std::memset(scan.filter_bytes, 0, sizeof scan.filter_bytes);
    auto add = [&](std::size_t place, unsigned byte, std::uint8_t bucket) {
        scan.filter_nibbles[place][byte & 15] |= bucket;
        scan.filter_bytes[place][byte & 63] |= bucket;
    };
    for (std::size_t place = 0; place < 5; ++place)
        for (unsigned digit = '0'; digit <= '9'; ++digit) add(place, digit, kFiveDigits);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const auto bucket = static_cast<std::uint8_t>(1u << bucket_of[i]);
        for (std::size_t place = 0; place < 5; ++place) {
            if (const unsigned byte = text_byte(numbers[i], place); byte != 0) {
                add(place, byte, bucket);
            } else {
                for (unsigned any = 0; any < 64; ++any) add(place, any, bucket);
            }
        }
    }
}

}  // namespace

// The filter of the wanted nodes' numbers as written plainly: one to five
// digits, the first 1 to 9, each number that stands for the node (a number
// is taken in its low 16 bits, so 4464 and 70000 are one node). For the
// 16-byte vectors' pass its prefixes hold a 1 for each key (prefix_key) of
// the three bytes that may follow an '@': the keys a wanted number may
// start with, whatever follows a number of one or two digits, and every
// key whose first byte is not a digit 1 to 9 (a form the filter does not
// know); the wider passes take buckets instead. Sets of many nodes are read
// exactly, without a filter.
void build_callout_filter(CalloutScan& scan, const NodeSet& wanted) {
    scan.filter_built = true;
    if (wanted.size() > 4096) return;
    scan.filter_wanted = &wanted;
    const bool wide = scan.pass == CalloutPass::kAvx2 || scan.pass == CalloutPass::kAvx512;
    std::uint64_t* prefixes = nullptr;
    if (!wide) {
        // Every key at first, but those whose first byte is a digit 1 to 9
        // (keys 0x31 to 0x39 of each 256, bits 49 to 57 of every fourth word).
        scan.filter_prefixes.resize(1024);
        prefixes = scan.filter_prefixes.data();
        for (std::size_t word = 0; word < 1024; word += 4) {
            prefixes[word] = ~(std::uint64_t{0x1FF} << ('1' & 63));
            prefixes[word + 1] = prefixes[word + 2] = prefixes[word + 3] = ~std::uint64_t{0};
        }
    }
    std::vector<NumberText> numbers;
    numbers.reserve(wanted.size() * 2);
    wanted.for_each([&](std::uint16_t node) {
        for (std::uint32_t number = node; number <= 99999; number += 65536) {
            // The digits, the last one first.
            std::uint32_t backwards[5];
            std::size_t n = 0;
            std::uint32_t rest = number;
            do {
                backwards[n++] = rest % 10;
                rest /= 10;
            } while (rest != 0);
            NumberText text = 0;
            for (std::size_t i = 0; i < n; ++i) text |= std::uint64_t{'0' + backwards[n - 1 - i]} << (56 - 8 * i);
            numbers.push_back(text);
            if (prefixes == nullptr) continue;
            const std::uint32_t first = '0' + backwards[n - 1];
            const std::uint32_t second = n >= 2 ? backwards[n - 2] : 0;
            const std::uint32_t third = n >= 3 ? backwards[n - 3] : 0;
            // Bytes past the number's end may be any, so any low bits there.
            const std::uint32_t seconds = n >= 2 ? 1 : 16;
            const std::uint32_t thirds = n >= 3 ? 1 : 16;
            for (std::uint32_t i = 0; i < seconds; ++i)
                for (std::uint32_t j = 0; j < thirds; ++j)
                    set_bit(prefixes, first | ((second + i) << 8) | ((third + j) << 12));
        }
    });
    // Only the wide vectors' passes look at the buckets.
    if (wide) build_buckets(scan, numbers);
}

namespace {

// Whether the entry of an '@' at text[at] (with its eight bytes after it
// within the text) may be a wanted node's, as the exact reading sees it.
bool closer_look(const std::uint8_t* text, std::size_t length, std::size_t at, const CalloutScan& scan) {
    return may_be_wanted(text, length, at, *scan.filter_wanted);
}

// The end of a block of 64 bytes from text[pos], given its '@' bytes, those
// of them that the vectors could not settle (`open`) and its quotes, a bit
// each: the '@' bytes before the first quote that the exact filter lets
// through stop the pass, and so does the quote; the others are counted in
// `passed`. Returns whether the pass stops here, and then `stopped` is
// where.
__attribute__((always_inline)) inline bool stops_in_block(const std::uint8_t* text, std::size_t length,
                                                          std::size_t pos, const CalloutScan& scan,
                                                          std::uint64_t ats, std::uint64_t open,
                                                          std::uint64_t quotes, std::size_t& passed,
                                                          std::size_t& stopped) {
    if (quotes != 0) {
        const std::uint64_t before = (quotes & (0 - quotes)) - 1;
        ats &= before;
        open &= before;
    }
    for (; open != 0; open &= open - 1) {
        const std::size_t at = pos + static_cast<std::size_t>(std::countr_zero(open));
        if (closer_look(text, length, at, scan)) {
            passed += static_cast<std::size_t>(std::popcount(ats & ((open & (0 - open)) - 1)));
            stopped = at;
            return true;
        }
    }
    passed += static_cast<std::size_t>(std::popcount(ats));
    if (quotes == 0) return false;
    stopped = pos + static_cast<std::size_t>(std::countr_zero(quotes));
    return true;
}

// The entries passed by a pass are counted, and the scan is then inside
// the last of them.
std::size_t end_pass(CalloutScan& scan, std::size_t passed, std::size_t stopped) {
    if (passed != 0) {
        scan.count += passed;
        scan.in_entry = true;
    }
    return stopped;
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

// With 16-byte vectors only the '@' bytes are found 64 at a time; each
// number is then settled by its first three bytes and the sixth byte after
// the '@' (a digit there: six digits or more).
std::size_t pass_sse2(const std::uint8_t* text, std::size_t length, std::size_t pos, CalloutScan& scan) {
    const std::uint64_t* prefixes = scan.filter_prefixes.data();
    std::size_t passed = 0;
    for (; filter_can_pass(length, pos); pos += 64) {
        std::uint64_t quotes = 0;
        std::uint64_t ats = at_bits(text, pos, quotes);
        // Only the bytes before the first quote are passed here.
        if (quotes != 0) ats &= (quotes & (0 - quotes)) - 1;
        for (; ats != 0; ats &= ats - 1) {
            const std::size_t at = pos + static_cast<std::size_t>(__builtin_ctzll(ats));
            if ((bit(prefixes, prefix_key(text, at + 1)) || is_digit(text[at + 6])) &&
                closer_look(text, length, at, scan))
                return end_pass(scan, passed, at);
            ++passed;
        }
        if (quotes != 0) return end_pass(scan, passed, pos + static_cast<std::size_t>(__builtin_ctzll(quotes)));
    }
    return end_pass(scan, passed, pos);
}
#endif

#if defined(VANE_WIDE_VECTORS)
VANE_AVX2 inline __m256i load32(const std::uint8_t* text, std::size_t at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at));
}

// The buckets met at place `place` by the 32 bytes from text[at].
VANE_AVX2 inline __m256i place32(const __m256i* places, std::size_t place, const std::uint8_t* text,
                                 std::size_t at) {
    return _mm256_shuffle_epi8(places[place], _mm256_and_si256(load32(text, at), _mm256_set1_epi8(0x0F)));
}

// The bytes from `bytes` from `low` to `low` + `span`, 0xFF each.
VANE_AVX2 inline __m256i within32(__m256i bytes, char low, char span) {
    const __m256i above = _mm256_sub_epi8(bytes, _mm256_set1_epi8(low));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(above, _mm256_set1_epi8(span)), above);
}

// For the 32 bytes from text[at]: the '@' bytes and the quotes, a bit each,
// and, returned, the '@' bytes the buckets do not settle: the first byte
// after it is not a digit 1 to 9, or its next five bytes meet a bucket of
// wanted numbers, or they meet bucket 7 and a sixth digit follows.
VANE_AVX2 inline std::uint32_t look32(const std::uint8_t* text, std::size_t at, const __m256i* places,
                                      std::uint32_t& ats, std::uint32_t& quotes) {
    __m256i buckets = _mm256_and_si256(place32(places, 0, text, at + 1), place32(places, 1, text, at + 2));
    buckets = _mm256_and_si256(
        buckets, _mm256_and_si256(place32(places, 2, text, at + 3), place32(places, 3, text, at + 4)));
    buckets = _mm256_and_si256(buckets, place32(places, 4, text, at + 5));
    const __m256i no_number =
        _mm256_cmpeq_epi8(_mm256_and_si256(buckets, _mm256_set1_epi8(0x7F)), _mm256_setzero_si256());
    const __m256i five_digits =
        _mm256_cmpgt_epi8(_mm256_setzero_si256(), buckets);  // bucket 7's bit is the top one
    const __m256i six_digits = _mm256_and_si256(five_digits, within32(load32(text, at + 6), '0', 9));
    const __m256i settled =
        _mm256_andnot_si256(six_digits, _mm256_and_si256(no_number, within32(load32(text, at + 1), '1', 8)));
    const __m256i v = load32(text, at);
    const __m256i is_at = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('@'));
    ats = static_cast<std::uint32_t>(_mm256_movemask_epi8(is_at));
    quotes = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"'))));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(settled, is_at)));
}

// With 32-byte vectors each place's buckets are looked up by the low four
// bits of its byte, 32 places at once.
VANE_AVX2 std::size_t pass_avx2(const std::uint8_t* text, std::size_t length, std::size_t pos, CalloutScan& scan) {
    __m256i places[5];
    for (std::size_t place = 0; place < 5; ++place)
        places[place] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(scan.filter_nibbles[place])));
    std::size_t passed = 0;
    std::size_t stopped = 0;
    for (; filter_can_pass(length, pos); pos += 64) {
        std::uint32_t ats_low = 0, ats_high = 0, quotes_low = 0, quotes_high = 0;
        const std::uint32_t open_low = look32(text, pos, places, ats_low, quotes_low);
        const std::uint32_t open_high = look32(text, pos + 32, places, ats_high, quotes_high);
        if (stops_in_block(text, length, pos, scan, ats_low | (std::uint64_t{ats_high} << 32),
                           open_low | (std::uint64_t{open_high} << 32),
                           quotes_low | (std::uint64_t{quotes_high} << 32), passed, stopped))
            return end_pass(scan, passed, stopped);
    }
    return end_pass(scan, passed, pos);
}

// A vector the compiler cannot see through. GCC would build each constant
// of the pass anew in every round of its loop (a byte broadcast from a
// general register each time); held ones are built once, before it.
VANE_AVX512 inline __m512i held(__m512i v) {
    __asm__("" : "+v"(v));
    return v;
}

// The buckets met by each of the 64 `bytes` in a table of places. (The
// zero mask, all ones, keeps GCC from taking an undefined vector as the
// source of bytes not written.)
VANE_AVX512 inline __m512i lookup64(__m512i bytes, __m512i table) {
    return _mm512_maskz_permutexvar_epi8(~std::uint64_t{0}, bytes, table);
}

VANE_AVX512 inline __m512i place64(const __m512i* places, std::size_t place, const std::uint8_t* text,
                                   std::size_t at) {
    return lookup64(_mm512_loadu_si512(text + at), places[place]);
}

// The sixth place after an '@', by the low six bits of its byte: every
// bucket of wanted numbers, and bucket 7 (five digits before it) only where
// the byte may be a digit, so that a sixth digit keeps the '@' open.
struct SixthPlace {
    std::uint8_t buckets[64] = {};
    constexpr SixthPlace() {
        for (unsigned byte = 0; byte < 64; ++byte)
            buckets[byte] = static_cast<std::uint8_t>(
                (kFiveDigits - 1) | (byte >= ('0' & 63) && byte <= ('9' & 63) ? kFiveDigits : 0));
    }
};
constexpr SixthPlace kSixthPlace;

// Whether the sixth byte after an '@' may be a digit, by the low six bits
// of its byte: 0x80 where it may, 0 elsewhere. A byte that only shares its
// low bits with a digit keeps the '@' open too, which costs a closer look
// and nothing else.
struct SixthDigit {
    std::uint8_t marks[64] = {};
    constexpr SixthDigit() {
        for (unsigned byte = ('0' & 63); byte <= ('9' & 63); ++byte) marks[byte] = 0x80;
    }
};
constexpr SixthDigit kSixthDigit;

// With 64-byte vectors each place's buckets are looked up by the low six
// bits of its byte (so fewer other bytes stand for a digit), 64 places at
// once; otherwise as pass_avx2, with the sixth digit looked up as a sixth
// place. The first three places and whether the sixth byte may be a digit
// settle most blocks (a bucket of wanted numbers needs all five places,
// bucket 7 a sixth digit): only the others load and look up the rest. The
// tests that settle a block are made on the bytes and end in one mask, with
// the '@' bytes and the quotes two more: a test that ends in a mask costs
// more than a lookup, and on a busy processor most.
VANE_AVX512 std::size_t pass_avx512(const std::uint8_t* text, std::size_t length, std::size_t pos,
                                    CalloutScan& scan) {
    __m512i places[5];
    for (std::size_t place = 0; place < 5; ++place) places[place] = _mm512_loadu_si512(scan.filter_bytes[place]);
    const __m512i sixth = _mm512_loadu_si512(kSixthPlace.buckets);
    const __m512i sixth_digit = _mm512_loadu_si512(kSixthDigit.marks);
    // The first place's buckets of wanted numbers alone, without bucket 7.
    const __m512i wanted_first = _mm512_and_si512(places[0], _mm512_set1_epi8(kFiveDigits - 1));
    const __m512i at_sign = held(_mm512_set1_epi8('@'));
    const __m512i quote = held(_mm512_set1_epi8('"'));
    const __m512i one = held(_mm512_set1_epi8('1'));
    const __m512i eight = held(_mm512_set1_epi8(8));
    std::size_t passed = 0;
    std::size_t stopped = 0;
    for (; filter_can_pass(length, pos); pos += 64) {
        const __m512i v = _mm512_loadu_si512(text + pos);
        const std::uint64_t ats = _mm512_cmpeq_epi8_mask(v, at_sign);
        const std::uint64_t quotes = _mm512_cmpeq_epi8_mask(v, quote);
        // Held, so that GCC does not load these bytes a second time for the
        // test of the first digit.
        const __m512i first = held(_mm512_loadu_si512(text + pos + 1));
        const __m512i second = place64(places, 1, text, pos + 2);
        const __m512i third = place64(places, 2, text, pos + 3);
        const __m512i sixth_bytes = _mm512_loadu_si512(text + pos + 6);
        // Nonzero where the first byte is not a digit 1 to 9 (its distance
        // from '1' more than 8).
        const __m512i not_plain = _mm512_subs_epu8(_mm512_sub_epi8(first, one), eight);
        const __m512i wanted =
            _mm512_ternarylogic_epi32(lookup64(first, wanted_first), second, third, 0x80);  // a AND b AND c
        const __m512i open_bytes = _mm512_ternarylogic_epi32(wanted, lookup64(sixth_bytes, sixth_digit), not_plain,
                                                             0xFE);  // a OR b OR c
        const std::uint64_t may_be_open = ats & _mm512_test_epi8_mask(open_bytes, open_bytes);
        if ((may_be_open | quotes) == 0) {
            passed += static_cast<std::size_t>(std::popcount(ats));
            continue;
        }
        const std::uint64_t first_plain = _mm512_cmple_epu8_mask(_mm512_sub_epi8(first, one), eight);
        __m512i buckets = _mm512_ternarylogic_epi32(lookup64(first, places[0]), second, third, 0x80);
        buckets = _mm512_ternarylogic_epi32(buckets, place64(places, 3, text, pos + 4),
                                            place64(places, 4, text, pos + 5), 0x80);
        // A bucket of wanted numbers met, or five digits and a sixth.
        const std::uint64_t met = _mm512_test_epi8_mask(buckets, lookup64(sixth_bytes, sixth));
        const std::uint64_t open = ats & (met | ~first_plain);
        if (stops_in_block(text, length, pos, scan, ats, open, quotes, passed, stopped))
            return end_pass(scan, passed, stopped);
    }
    return end_pass(scan, passed, pos);
}

// What the processor and the system offer of the wide vectors, asked once,
// when a scan first needs it (asking costs more than a whole start on some
// virtual machines, so nothing asks at start).
struct WideVectors {
    bool avx2 = false;
    bool avx512 = false;
};

WideVectors ask_processor() {
    WideVectors wide;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return wide;
    if ((c & bit_OSXSAVE) == 0 || (c & bit_POPCNT) == 0) return wide;
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));  // the register state the system saves
    const bool ymm_saved = (low & 0x06) == 0x06;
    const bool zmm_saved = (low & 0xE6) == 0xE6;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return wide;
    const bool bmi = (b & bit_BMI) != 0;
    wide.avx2 = ymm_saved && bmi && (b & bit_AVX2) != 0;
    wide.avx512 =
        zmm_saved && bmi && (b & bit_AVX512F) != 0 && (b & bit_AVX512BW) != 0 && (c & bit_AVX512VBMI) != 0;
    return wide;
}

const WideVectors& wide_vectors() {
    static const WideVectors wide = ask_processor();
    return wide;
}
#endif

}  // namespace

bool callout_pass_runs(CalloutPass pass) {
    switch (pass) {
#if defined(__SSE2__)
        case CalloutPass::kBytes:
        case CalloutPass::kSse2: return true;
#else
        case CalloutPass::kBytes: return true;
#endif
#if defined(VANE_WIDE_VECTORS)
        case CalloutPass::kAvx2: return wide_vectors().avx2;
        case CalloutPass::kAvx512: return wide_vectors().avx512;
#endif
        default: return false;
    }
}

CalloutPass fastest_callout_pass() {
    for (CalloutPass pass : {CalloutPass::kAvx512, CalloutPass::kAvx2, CalloutPass::kSse2})
        if (callout_pass_runs(pass)) return pass;
    return CalloutPass::kBytes;
}

std::size_t pass_filtered(const std::uint8_t* text, std::size_t length, std::size_t pos, CalloutScan& scan) {
    switch (scan.pass) {
#if defined(VANE_WIDE_VECTORS)
        case CalloutPass::kAvx512: return pass_avx512(text, length, pos, scan);
        case CalloutPass::kAvx2: return pass_avx2(text, length, pos, scan);
#endif
#if defined(__SSE2__)
        case CalloutPass::kSse2: return pass_sse2(text, length, pos, scan);
#endif
        default: return pos;
    }
}

}  // namespace vane
