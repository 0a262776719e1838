// The CALLOUT and CONTACT lists of one message network, as kept in memory
// by its entry of the network list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "bbsdata/byte_fields.h"
#include "door/ending.h"

namespace vane {

// One '@' entry of CALLOUT.NET: a node this system calls, and when.
struct CalloutEntry {
    std::uint16_t callout_node = 0;
    std::uint16_t callout_flags = 0;
    std::uint8_t window_start = 255;
    std::uint8_t window_end = 255;
};

// One 34-byte record of CONTACT.NET, kept as its byte image.
struct ContactRecord {
    static constexpr std::size_t kSize = 34;
    std::uint8_t bytes[kSize] = {};

    // Times are seconds since 1970; 0 or less means never.
    std::int16_t contact_node() const { return static_cast<std::int16_t>(le16(bytes, 0)); }
    std::int32_t last_connect() const { return static_cast<std::int32_t>(le32(bytes, 10)); }
    std::int32_t last_transfer() const { return static_cast<std::int32_t>(le32(bytes, 14)); }
    std::int32_t last_attempt() const { return static_cast<std::int32_t>(le32(bytes, 18)); }
    std::int32_t bytes_pending() const { return static_cast<std::int32_t>(le32(bytes, 30)); }
};

// Parses the text of CALLOUT.NET, never reading at or past `length`.
// Returns the number of entries (one per '@' outside quoted texts) and
// fills the first `room` of them into `entries` (which may be null when
// `room` is 0), so a first call counts and a second one fills.
std::size_t parse_callout_text(const std::uint8_t* text, std::size_t length, CalloutEntry* entries,
                               std::size_t room);

// Loads the current network's CALLOUT.NET or CONTACT.NET into its entry of
// the network list, replacing what it held. A file that does not open
// leaves the list unloaded, to be tried again; a memory shortage is shown
// and ends the program with exit code 1. Both files are read in blocks, so
// memory follows the entries kept, never the file's size: a CONTACT.NET of
// more than kMaxKeptContacts records is not kept but read again when
// needed.
Ending load_callout_list();
Ending load_contact_list();

// CALLOUT.NET and CONTACT.NET are read in blocks of this size (a multiple
// of the CONTACT.NET record size).
constexpr std::size_t kNetworkBlockSize = 1927 * ContactRecord::kSize;

// A CONTACT.NET of more records than this is not kept in memory; the file
// is read again whenever its records are needed.
constexpr std::size_t kMaxKeptContacts = 16384;

struct NetworkEntry;

// The CALLOUT entry of `node` in `net`; the last one in the file when
// several match. Returns false when the node is not in CALLOUT.NET.
bool find_callout(const NetworkEntry& net, std::uint16_t node, std::size_t* index);

// Calls `visit` for each CONTACT.NET record of the current network, in file
// order: from the kept list, or from the file when it holds too many to
// keep. A memory shortage is shown and ends the program with exit code 1.
Ending for_each_contact(const NetworkEntry& net, const std::function<void(const ContactRecord&)>& visit);

// A block of `bytes` bytes, or nothing after "Not enough memory, needed %ld
// bytes." has been shown between line ends.
std::unique_ptr<std::uint8_t[]> alloc_with_message(std::int32_t bytes);

}  // namespace vane
