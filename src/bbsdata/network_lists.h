// The CALLOUT and CONTACT lists of one message network, as kept in memory
// by its entry of the network list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "bbsdata/byte_fields.h"
#include "bbsdata/callout_text.h"
#include "bbsdata/node_set.h"
#include "door/ending.h"

namespace vane {

struct NetworkEntry;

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

// Looks up the nodes of `wanted` in the current network's CALLOUT.NET and
// adds the entry that counts for each one found (the last in the file) to
// the network's CALLOUT list; nodes looked up before are not looked up
// again, and nothing is read when none is left. A file that does not open
// leaves the nodes to be looked up the next time. CONTACT.NET is loaded
// whole, or, when it holds more than kMaxKeptContacts records, marked to
// be read again whenever its records are needed. A memory shortage is
// shown and ends the program with exit code 1. Both files are read in
// blocks, so memory follows the entries kept, never the file's size.
Ending load_callout_list(const NodeSet& wanted);
Ending load_contact_list();

// The number of entries of the current network's CALLOUT.NET (one per
// '@' outside quoted texts), or -1 when the file does not open.
long count_callout_entries();

// Forgets the network's lists, as if they had never been loaded.
void discard_network_lists(NetworkEntry& net);

// Frees the block that reads of the network files keep for the next read.
void forget_network_read_block();

// CALLOUT.NET and CONTACT.NET are read in blocks of this size, a multiple
// of the CONTACT.NET record size near 256 KiB: fewer system calls than
// 64 KiB blocks, and still a block the processor's cache holds while the
// records are looked at.
constexpr std::size_t kNetworkBlockSize = 7708 * ContactRecord::kSize;

// A CONTACT.NET of more records than this is not kept in memory; the file
// is read again whenever its records are needed.
constexpr std::size_t kMaxKeptContacts = 16384;

// The CALLOUT entry of `node` in `net` (looked up by load_callout_list):
// the last one in the file when several match. Returns false when the node
// is not in CALLOUT.NET or has not been looked up.
bool find_callout(const NetworkEntry& net, std::uint16_t node, std::size_t* index);

// Calls `visit` for each CONTACT.NET record of the current network (`net`),
// in file order: from the kept list, or from the file when it holds too
// many to keep. A list not loaded yet is loaded first, as by
// load_contact_list. A memory shortage is shown and ends the program with
// exit code 1.
Ending for_each_contact(NetworkEntry& net, const std::function<void(const ContactRecord&)>& visit);

// As for_each_contact, for the records with mail pending (bytes_pending
// not 0) only.
Ending for_each_pending_contact(NetworkEntry& net, const std::function<void(const ContactRecord&)>& visit);

// A block of `bytes` bytes, or nothing after "Not enough memory, needed %ld
// bytes." has been shown between line ends.
std::unique_ptr<std::uint8_t[]> alloc_with_message(std::int32_t bytes);

}  // namespace vane
