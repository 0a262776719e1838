#include "bbsdata/callout_text.h"

#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>

#include "bbsdata/callout_filter.h"

namespace vane {

namespace {

bool is_blank(std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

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

// Passes over the entries of nodes that are not wanted, from `pos`: only
// '@' and '"' matter there (the other tokens set fields of an entry that is
// not kept). Stops at a quote, at an '@' whose number is not in its plain
// form or whose node is wanted (or may be: the filter's few false alarms
// are settled by the exact reading), or at `length`, and returns where.
std::size_t pass_unwanted(const std::uint8_t* text, std::size_t length, std::size_t pos, CalloutScan& scan,
                          const NodeSet& wanted) {
    auto unwanted_entry = [&](std::size_t at) {
        if (may_be_wanted(text, length, at, wanted)) return false;
        ++scan.count;
        scan.in_entry = true;
        return true;
    };
    if (scan.pass != CalloutPass::kBytes) {
        // Building the filter costs more than reading a few entries a byte
        // at a time, as a text too short for a block is read.
        if (!scan.filter_built && filter_can_pass(length, pos)) build_callout_filter(scan, wanted);
        if (scan.filter_wanted != nullptr) {
            pos = pass_filtered(text, length, pos, scan);
            if (pos < length && (text[pos] == '"' || text[pos] == '@')) return pos;
        }
    }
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
