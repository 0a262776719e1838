// The message networks the host runs (NETWORKS.DAT) and the one selected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "bbsdata/network_lists.h"

namespace vane {

// One network of NETWORKS.DAT (a 100-byte record), with the network's
// CALLOUT and CONTACT lists once they have been loaded.
struct NetworkEntry {
    static constexpr std::size_t kSize = 100;

    // Cut at its first space on loading; at most 16 characters.
    char network_name[17] = {};
    // Ends in a path separator as the host writes it; at most 80
    // characters (the default network copies the configured data_dir).
    char network_dir[81] = {};
    std::uint16_t network_node = 0;

    // The CALLOUT entries looked up so far: for each node asked for and
    // found in CALLOUT.NET, the entry that counts (the last in the file),
    // ordered by node number.
    std::vector<CalloutEntry> callout;
    // The nodes asked for, found or not, in ascending order; CALLOUT.NET
    // was read for them. Kept as numbers: a board may run many networks,
    // each with a few nodes looked up.
    std::vector<std::uint16_t> callout_looked_up;
    bool callout_loaded = false;
    // The CONTACT.NET records in file order. When the file holds more than
    // kMaxKeptContacts of them the list stays empty, contact_streamed is
    // set, and every visit reads the file anew.
    std::vector<ContactRecord> contact;
    bool contact_loaded = false;
    bool contact_streamed = false;
};

// Entries beyond this many are not loaded: the count is a signed 16-bit
// number.
constexpr std::int32_t kMaxNetworks = 32767;

struct NetworkList {
    std::unique_ptr<NetworkEntry[]> entries;
    std::int16_t count = 0;
};
extern NetworkList network_list;

// The selected network. Before any selection the node is 0 and the name
// and directory are empty.
struct CurrentNetwork {
    std::int16_t index = -1;
    char network_name[17] = {};
    char network_dir[81] = {};
    std::uint16_t network_node = 0;
};
extern CurrentNetwork current_network;

// Loads the list from NETWORKS.DAT in `data_dir`, or, when that holds no
// whole entry, makes a list of the one default network "WWIVnet" in
// `data_dir` with node `wwivnet_node`; then selects network 0. A list that
// does not fit in memory stays empty after "Insufficient memory (%ld bytes)
// for networks.dat.".
void load_network_list(const char* data_dir, std::uint16_t wwivnet_node);

// Makes entry `index` the current network; an index outside the list
// changes nothing.
void select_network(std::int16_t index);

// The list's entry of the current network, or null before any selection.
NetworkEntry* current_network_entry();

void reset_network_list();

}  // namespace vane
