#include "bbsdata/network_lists.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "bbsdata/array_or_null.h"
#include "bbsdata/networks.h"
#include "door/output.h"
#include "platform/dos_files.h"

namespace vane {

namespace {

void show_no_memory(std::int32_t bytes) {
    new_line();
    door_printf("Not enough memory, needed %ld bytes.", static_cast<long>(bytes));
    new_line();
}

// A list that does not fit ends the run with exit code 1.
Ending no_memory_for_list(std::int32_t bytes) {
    show_no_memory(bytes);
    return end_with(1);
}

// A byte count for the message, held to what a 32-bit count can say.
std::int32_t message_count(std::size_t bytes) {
    return bytes > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<std::int32_t>(bytes);
}

}  // namespace

std::unique_ptr<std::uint8_t[]> alloc_with_message(std::int32_t bytes) {
    std::unique_ptr<std::uint8_t[]> block;
    if (bytes >= 0) block = array_or_null<std::uint8_t>(static_cast<std::size_t>(bytes));
    if (block == nullptr) show_no_memory(bytes);
    return block;
}

namespace {

// The block the network files are read into, kept from one read to the
// next. A block this large, freed after each read, went back to the system
// and came back as fresh pages to fault in on the next visit (the screen
// at 10,000 nodes took three times as long).
struct Block {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
};
struct KeptBlock {
    Block block;
    bool in_use = false;
};
KeptBlock kept_block;

// A block to read into for the length of one read of a file: the kept one
// when no other read holds it, else one of its own. Throws std::bad_alloc
// when memory runs short.
class ReadBlock {
public:
    explicit ReadBlock(std::size_t size) : use_(kept_block.in_use ? &own_ : &kept_block.block) {
        grow(size, 0);
        // Taken only once it is there: a block that could not be made is
        // not left marked as held.
        if (use_ == &kept_block.block) kept_block.in_use = true;
    }
    ~ReadBlock() {
        if (use_ == &kept_block.block) kept_block.in_use = false;
    }
    ReadBlock(const ReadBlock&) = delete;
    ReadBlock& operator=(const ReadBlock&) = delete;

    std::uint8_t* get() { return use_->bytes.get(); }

    // Makes the block at least `size` bytes long, keeping its first `held`.
    void grow(std::size_t size, std::size_t held) {
        if (use_->size >= size) return;
        // Read into without being cleared first: only bytes read are used.
        std::unique_ptr<std::uint8_t[]> larger = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        if (held > 0) std::memcpy(larger.get(), use_->bytes.get(), held);
        use_->bytes = std::move(larger);
        use_->size = size;
    }

private:
    Block own_;
    Block* use_;
};

// The entries kept by a scan, in file order, made one per node (the last
// in the file) and ordered by node number.
void one_per_node(std::vector<CalloutEntry>& entries) {
    const auto by_node = [](const CalloutEntry& a, const CalloutEntry& b) {
        return a.callout_node < b.callout_node;
    };
    // A file in the order of its nodes, as most are, needs no sorting (nor
    // the sort's memory).
    if (!std::is_sorted(entries.begin(), entries.end(), by_node))
        std::stable_sort(entries.begin(), entries.end(), by_node);
    std::size_t out = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i + 1 < entries.size() && entries[i + 1].callout_node == entries[i].callout_node) continue;
        entries[out++] = entries[i];
    }
    entries.resize(out);
}

enum class CalloutRead { kRead, kMissing, kTooLong };

// Reads the current network's CALLOUT.NET through scan_callout, a block at
// a time, keeping the entries of `wanted` (none when it is empty) in
// `kept`, one per node and ordered by node number. Throws std::bad_alloc
// when memory runs short.
CalloutRead read_callout(const NodeSet& wanted, CalloutScan& scan, std::vector<CalloutEntry>& kept,
                         std::size_t& length) {
    std::string path = dos_join(current_network.network_dir, "CALLOUT.NET");
    ReadFile f(path.c_str());
    if (!f.is_open()) return CalloutRead::kMissing;
    long size = f.length();
    length = size > 0 ? static_cast<std::size_t>(size) : 0;
    // The list was once sized with a 32-bit count of the file's length and
    // 512 bytes: a longer file is still more than the program takes.
    if (length + 512 > static_cast<std::size_t>(INT32_MAX)) return CalloutRead::kTooLong;
    std::size_t left = length;
    std::size_t block_size = std::min(left, kNetworkBlockSize);
    ReadBlock block(block_size);
    std::size_t held = 0;  // bytes at the front of the block still to scan
    while (true) {
        // A token whose number runs over the whole block: room for more.
        if (held == block_size && left > 0) {
            block.grow(block_size * 2, held);
            block_size *= 2;
        }
        std::size_t got = left > 0 ? f.read(block.get() + held, std::min(left, block_size - held)) : 0;
        left = got == 0 ? 0 : left - got;
        held += got;
        const bool final = left == 0;
        std::size_t done = scan_callout(block.get(), held, final, scan, &wanted, kept);
        // Many entries of the same nodes take no more room than one each
        // (and at most 65,536 new ones come between two of these).
        if (kept.size() > std::size_t{2} * 65536) one_per_node(kept);
        if (final) break;
        std::memmove(block.get(), block.get() + done, held - done);
        held -= done;
    }
    one_per_node(kept);
    return CalloutRead::kRead;
}

// Reads the records of CONTACT.NET (at most `length` bytes of it) and calls
// `visit` for each one that `take` accepts, given the record's bytes.
template <typename Take, typename Visit>
void read_contacts(ReadFile& f, long length, Take take, Visit visit) {
    std::size_t left =
        length > 0 ? static_cast<std::size_t>(length) / ContactRecord::kSize * ContactRecord::kSize : 0;
    const std::size_t block_size = std::min(left, kNetworkBlockSize);
    ReadBlock block(block_size);
    ContactRecord record;
    while (left > 0) {
        std::size_t got = f.read(block.get(), std::min(left, block_size));
        got -= got % ContactRecord::kSize;  // a file cut short while it was read
        if (got == 0) return;
        left -= got;
        const std::uint8_t* bytes = block.get();
        for (std::size_t at = take.next_taken(bytes, 0, got); at < got;
             at = take.next_taken(bytes, at + ContactRecord::kSize, got)) {
            std::memcpy(record.bytes, bytes + at, ContactRecord::kSize);
            visit(record);
        }
    }
}

// Which records a visit takes: next_taken gives the offset of the first
// record taken from offset `at` of the `got` bytes of records, or `got`.
struct AnyRecord {
    bool operator()(const std::uint8_t*) const { return true; }
    std::size_t next_taken(const std::uint8_t*, std::size_t at, std::size_t) const { return at; }
};
struct MailPending {
    bool operator()(const std::uint8_t* record) const { return le32(record, 30) != 0; }
    // Most nodes of a large network have nothing pending: their records
    // are passed over eight at a time, in a loop of loads alone.
    std::size_t next_taken(const std::uint8_t* bytes, std::size_t at, std::size_t got) const {
        constexpr std::size_t n = ContactRecord::kSize;
        while (got - at >= 8 * n) {
            const std::uint8_t* p = bytes + at + 30;
            if ((le32(p, 0) | le32(p, n) | le32(p, 2 * n) | le32(p, 3 * n) | le32(p, 4 * n) | le32(p, 5 * n) |
                 le32(p, 6 * n) | le32(p, 7 * n)) != 0)
                break;
            at += 8 * n;
        }
        for (; at < got; at += n)
            if (le32(bytes, at + 30) != 0) return at;
        return got;
    }
};
constexpr AnyRecord any_record;
constexpr MailPending mail_pending;

// Loads the records of `f`, the current network's CONTACT.NET just opened,
// into the network's list, or marks the list to be read again when needed
// when the file holds too many records to keep.
Ending load_contacts_from(NetworkEntry& net, ReadFile& f) {
    long length = f.length();
    if (length > 0 && static_cast<std::size_t>(length) / ContactRecord::kSize > kMaxKeptContacts) {
        net.contact_streamed = true;  // read when needed, not kept
        net.contact_loaded = true;
        return kGoOn;
    }
    try {
        // Reads end at the length the file had when it was opened.
        net.contact.reserve(length > 0 ? static_cast<std::size_t>(length) / ContactRecord::kSize : 0);
        read_contacts(f, length, any_record, [&](const ContactRecord& r) { net.contact.push_back(r); });
    } catch (const std::bad_alloc&) {
        return no_memory_for_list(message_count(kMaxKeptContacts * sizeof(ContactRecord)));
    }
    net.contact_loaded = true;
    return kGoOn;
}

void forget_contacts(NetworkEntry& net) {
    net.contact.clear();
    net.contact.shrink_to_fit();
    net.contact_loaded = false;
    net.contact_streamed = false;
}

// Visits the records that `take` accepts, from the kept list or the file;
// a list not loaded yet is loaded first, from the same opening of the file.
template <typename Take>
Ending visit_contacts(NetworkEntry& net, Take take, const std::function<void(const ContactRecord&)>& visit) {
    auto from_list = [&] {
        for (const ContactRecord& r : net.contact)
            if (take(r.bytes)) visit(r);
        return kGoOn;
    };
    if (net.contact_loaded && !net.contact_streamed) return from_list();
    std::string path = dos_join(current_network.network_dir, "CONTACT.NET");
    ReadFile f(path.c_str());
    if (!f.is_open()) return kGoOn;
    if (!net.contact_loaded) {
        if (Ending e = load_contacts_from(net, f)) return e;
        if (!net.contact_streamed) return from_list();
    }
    try {
        read_contacts(f, f.length(), take, visit);
    } catch (const std::bad_alloc&) {
        return no_memory_for_list(static_cast<std::int32_t>(kNetworkBlockSize));
    }
    return kGoOn;
}

// Merges the ordered `more` into the ordered `list`; into an empty list
// `more` is taken as it is, holding no more than twice the room of its
// entries (however many entries of the same nodes a file held).
template <typename T, typename Less>
void merge_into(std::vector<T>& list, std::vector<T>&& more, Less less) {
    if (list.empty()) {
        if (more.capacity() > 2 * more.size()) more.shrink_to_fit();
        list = std::move(more);
        return;
    }
    std::vector<T> merged;
    merged.reserve(list.size() + more.size());
    std::merge(list.begin(), list.end(), more.begin(), more.end(), std::back_inserter(merged), less);
    list = std::move(merged);
}

}  // namespace

// The host's network files are only read, so they are opened read-only: a
// board whose network directory the door may not write still shows its
// nodes.
Ending load_callout_list(const NodeSet& wanted) {
    NetworkEntry* net = current_network_entry();
    if (net == nullptr) return kGoOn;
    const std::vector<std::uint16_t>& looked_up = net->callout_looked_up;
    // The nodes not looked up before: all the wanted ones the first time.
    NodeSet not_looked_up;
    std::vector<std::uint16_t> fresh_nodes;  // the same, in ascending order
    fresh_nodes.reserve(wanted.size());
    wanted.for_each([&](std::uint16_t node) {
        if (std::binary_search(looked_up.begin(), looked_up.end(), node)) return;
        if (!looked_up.empty()) not_looked_up.add(node);
        fresh_nodes.push_back(node);
    });
    if (fresh_nodes.empty()) return kGoOn;
    const NodeSet& fresh = looked_up.empty() ? wanted : not_looked_up;
    std::size_t length = 0;
    try {
        CalloutScan scan;
        std::vector<CalloutEntry> found;
        found.reserve(fresh_nodes.size());  // an entry for each, as most files have
        CalloutRead read = read_callout(fresh, scan, found, length);
        if (read == CalloutRead::kMissing) return kGoOn;
        if (read == CalloutRead::kTooLong) return no_memory_for_list(INT32_MAX);
        merge_into(net->callout, std::move(found),
                   [](const CalloutEntry& a, const CalloutEntry& b) { return a.callout_node < b.callout_node; });
        merge_into(net->callout_looked_up, std::move(fresh_nodes), std::less<std::uint16_t>());
    } catch (const std::bad_alloc&) {
        return no_memory_for_list(message_count(length + 512));
    }
    net->callout_loaded = true;
    return kGoOn;
}

long count_callout_entries() {
    CalloutScan scan;
    std::vector<CalloutEntry> none;
    std::size_t length = 0;
    try {
        if (read_callout(NodeSet{}, scan, none, length) != CalloutRead::kRead) return -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return static_cast<long>(scan.count);
}

bool find_callout(const NetworkEntry& net, std::uint16_t node, std::size_t* index) {
    auto at = std::lower_bound(net.callout.begin(), net.callout.end(), node,
                               [](const CalloutEntry& e, std::uint16_t n) { return e.callout_node < n; });
    if (at == net.callout.end() || at->callout_node != node) return false;
    *index = static_cast<std::size_t>(at - net.callout.begin());
    return true;
}

void forget_network_read_block() { kept_block = {}; }

void discard_network_lists(NetworkEntry& net) {
    net.callout.clear();
    net.callout.shrink_to_fit();
    net.callout_looked_up.clear();
    net.callout_looked_up.shrink_to_fit();
    net.callout_loaded = false;
    forget_contacts(net);
}

Ending load_contact_list() {
    NetworkEntry* net = current_network_entry();
    if (net == nullptr) return kGoOn;
    forget_contacts(*net);
    std::string path = dos_join(current_network.network_dir, "CONTACT.NET");
    ReadFile f(path.c_str());
    if (!f.is_open()) return kGoOn;
    return load_contacts_from(*net, f);
}

Ending for_each_contact(NetworkEntry& net, const std::function<void(const ContactRecord&)>& visit) {
    return visit_contacts(net, any_record, visit);
}

Ending for_each_pending_contact(NetworkEntry& net, const std::function<void(const ContactRecord&)>& visit) {
    return visit_contacts(net, mail_pending, visit);
}

}  // namespace vane
