// The text of CALLOUT.NET: the nodes this system calls, and when.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bbsdata/node_set.h"

namespace vane {

// One '@' entry of CALLOUT.NET.
struct CalloutEntry {
    std::uint16_t callout_node = 0;
    std::uint16_t callout_flags = 0;
    std::uint8_t window_start = 255;
    std::uint8_t window_end = 255;
};

// How a scan passes over the entries of the nodes it does not want: a byte
// at a time, or 64 bytes at a time with the processor's 16-, 32- or 64-byte
// vectors. Every pass keeps the same entries; the fastest one this
// processor runs is the one a scan takes unless told otherwise.
enum class CalloutPass { kBytes, kSse2, kAvx2, kAvx512 };

bool callout_pass_runs(CalloutPass pass);
CalloutPass fastest_callout_pass();

// What a scan of CALLOUT.NET carries from one piece of the text to the
// next.
struct CalloutScan {
    CalloutPass pass = fastest_callout_pass();
    std::size_t count = 0;  // the entries begun so far, kept or not
    bool in_entry = false;
    bool keeping = false;  // the entry being read is wanted
    CalloutEntry entry;    // the entry being read
    // The filter of the wanted nodes' numbers, built on the first use of
    // the scan: the set it filters (null without a filter, as for sets too
    // large to filter; the set outlives the scan), for the 16-byte vectors'
    // pass a bit for each key of the bytes that may follow an '@', and for
    // the wider ones, for each of the five digit places, a bit of its
    // buckets for each low half of a byte (16) and for each low six bits of
    // one (64).
    const NodeSet* filter_wanted = nullptr;
    std::vector<std::uint64_t> filter_prefixes;
    std::uint8_t filter_nibbles[5][16] = {};
    std::uint8_t filter_bytes[5][64] = {};
    bool filter_built = false;
};

// Scans text[0, length), a piece of CALLOUT.NET, and appends to `kept` each
// finished entry whose node is in `wanted` (every entry when `wanted` is
// null), in file order. With `final` the text ends at `length` and the
// entry being read is finished too; otherwise the scan stops before a token
// whose reading could need bytes past `length` and returns where, so that
// it can go on from there once more text has come.
std::size_t scan_callout(const std::uint8_t* text, std::size_t length, bool final, CalloutScan& scan,
                         const NodeSet* wanted, std::vector<CalloutEntry>& kept);

// Parses the whole text of CALLOUT.NET, never reading at or past `length`.
// Returns the number of entries (one per '@' outside quoted texts) and
// fills the first `room` of them into `entries` (which may be null when
// `room` is 0), so a first call counts and a second one fills.
std::size_t parse_callout_text(const std::uint8_t* text, std::size_t length, CalloutEntry* entries,
                               std::size_t room);

}  // namespace vane
