/*
 * Turns the 100-byte records of NETWORKS.DAT into an array of entries and keeps a separate copy of
 * the selected one's name, directory and node. Loading fills the global list first and then
 * selects entry 0, since a selection is checked against the list's count. Other code reaches the
 * selected entry's CALLOUT and CONTACT lists through a pointer looked up by the stored index.
 */
#include "bbsdata/networks.h"

#include <cstring>
#include <string>

#include "bbsdata/array_or_null.h"
#include "bbsdata/byte_fields.h"
#include "door/output.h"
#include "door/text.h"
#include "platform/dos_files.h"

namespace vane {

NetworkList network_list;
CurrentNetwork current_network;

namespace {

void report_no_memory(std::uint32_t bytes, const char* purpose) {
    door_println("Insufficient memory (%ld bytes) for %s.", static_cast<long>(bytes), purpose);
}

// The fields adjoin: name in bytes 1 to 16, directory in 17 to 85, node number in 86 and 87. The
// other bytes of the record are not kept.
void fill_entry(NetworkEntry& entry, const std::uint8_t* record) {
    FieldText<16> name = field_text<16>(record, 1);
    if (char* space = std::strchr(name.text, ' ')) *space = '\0';
    copy_text(entry.network_name, name.text, sizeof entry.network_name - 1);
    copy_text(entry.network_dir, field_text<69>(record, 17).text, sizeof entry.network_dir - 1);
    entry.network_node = le16(record, 86);
}

// The list of NETWORKS.DAT; stays empty when the file does not open, holds
// no whole entry, or the memory for it is short.
void read_network_list(const std::string& path) {
    ReadFile f(path.c_str());
    if (!f.is_open()) return;
    long length = f.length();
    // Whole records only: 250 bytes give 2 entries, and the last 50 bytes are ignored.
    long count = length > 0 ? length / static_cast<long>(NetworkEntry::kSize) : 0;
    if (count > kMaxNetworks) count = kMaxNetworks;
    if (count > 0) {
        auto bytes = static_cast<std::uint32_t>(count) * static_cast<std::uint32_t>(NetworkEntry::kSize);
        std::unique_ptr<NetworkEntry[]> entries = array_or_null<NetworkEntry>(static_cast<std::size_t>(count));
        if (entries == nullptr) {
            report_no_memory(bytes, "networks.dat");
        } else {
            long read = 0;
            std::uint8_t record[NetworkEntry::kSize];
            // A short read ends the loop; the entries filled before it are still used, and the
            // count published below is the number read.
            while (read < count && f.read(record, sizeof record) == sizeof record) {
                fill_entry(entries[static_cast<std::size_t>(read)], record);
                ++read;
            }
            if (read > 0) {
                network_list.entries = std::move(entries);
                network_list.count = static_cast<std::int16_t>(read);
            }
        }
    }
}

}  // namespace

void load_network_list(const char* data_dir, std::uint16_t wwivnet_node) {
    bool file_opened = false;
    {
        std::string path = dos_join(data_dir, "NETWORKS.DAT");
        // Tests for one whole record, not mere existence: a 99-byte file leads to the default
        // network. Once this holds, a later failure to read leaves the list empty, with no default
        // made.
        file_opened = file_size(path.c_str()) >= static_cast<long>(NetworkEntry::kSize);
        if (file_opened) read_network_list(path);
    }
    if (!file_opened) {
        std::unique_ptr<NetworkEntry[]> entries = array_or_null<NetworkEntry>(1);
        if (entries == nullptr) {
            report_no_memory(NetworkEntry::kSize, "networks.dat");
        } else {
            copy_text(entries[0].network_name, "WWIVnet", sizeof entries[0].network_name - 1);
            copy_text(entries[0].network_dir, data_dir, sizeof entries[0].network_dir - 1);
            entries[0].network_node = wwivnet_node;
            network_list.entries = std::move(entries);
            network_list.count = 1;
        }
    }
    // Does nothing when the list is empty.
    select_network(0);
}

void select_network(std::int16_t index) {
    if (index < 0 || index >= network_list.count) return;
    const NetworkEntry& entry = network_list.entries[static_cast<std::size_t>(index)];
    current_network.index = index;
    copy_text(current_network.network_name, entry.network_name, sizeof current_network.network_name - 1);
    copy_text(current_network.network_dir, entry.network_dir, sizeof current_network.network_dir - 1);
    current_network.network_node = entry.network_node;
}

NetworkEntry* current_network_entry() {
    if (current_network.index < 0 || current_network.index >= network_list.count) return nullptr;
    // Points into the array the list owns, so it must not be used after a reload replaces the list
    // or a reset frees it.
    return &network_list.entries[static_cast<std::size_t>(current_network.index)];
}

void reset_network_list() {
    // Frees the entries along with their loaded CALLOUT and CONTACT lists.
    network_list = {};
    current_network = {};
}

}  // namespace vane
