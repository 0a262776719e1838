#include "bbsdata/network_lists.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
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
    for (; pos < length && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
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

}  // namespace

std::unique_ptr<std::uint8_t[]> alloc_with_message(std::int32_t bytes) {
    std::unique_ptr<std::uint8_t[]> block;
    if (bytes >= 0) block = array_or_null<std::uint8_t>(static_cast<std::size_t>(bytes));
    if (block == nullptr) show_no_memory(bytes);
    return block;
}

namespace {

// What a scan of CALLOUT.NET carries from one block to the next.
struct CalloutScan {
    bool in_entry = false;
    CalloutEntry entry;  // the entry being filled
};

// The bytes the scan acts on; every other byte is passed over.
struct CalloutTokens {
    bool acts[256] = {};
    constexpr CalloutTokens() {
        for (unsigned char c : {'"', '@', '-', '=', '+', '~', '(', ')'}) acts[c] = true;
    }
};
constexpr CalloutTokens kCalloutTokens;

// Scans text[0, length) and calls `done` for each finished entry. With
// `final` the text ends at `length`, and the entry being filled is finished
// too; otherwise the scan stops before a token whose reading could need
// bytes past `length`, and returns where, so the caller can go on from
// there once more text has come.
//
// Tokens are single characters; everything else between them is skipped
// ('&', ';', '^', '!', '%' and '/' carry settings not used here).
// Numbers are read right after '@', '(' and ')' without moving the scan,
// so their characters are looked at again (a '-' sign also sets flag 2).
// A quoted text (passwords and the like) is skipped whole when its closing
// quote lies within the next 19 characters, else the scan moves on by 20.
template <typename Done>
std::size_t scan_callout(const std::uint8_t* text, std::size_t length, bool final, CalloutScan& scan, Done done) {
    std::size_t pos = 0;
    while (true) {
        while (pos < length && !kCalloutTokens.acts[text[pos]]) ++pos;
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
            long node = read_decimal(text, length, pos + 1, &end);
            if (!final && end >= length) return pos;  // the number may go on
            if (scan.in_entry) done(scan.entry);
            scan.in_entry = true;
            scan.entry = CalloutEntry{};
            scan.entry.callout_node = static_cast<std::uint16_t>(node);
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
        done(scan.entry);
        scan.in_entry = false;
    }
    return final ? length : pos;
}

// Reads the records of CONTACT.NET (at most `length` bytes of it) and calls
// `visit` for each one.
template <typename Visit>
void read_contacts(ReadFile& f, long length, Visit visit) {
    std::size_t left =
        length > 0 ? static_cast<std::size_t>(length) / ContactRecord::kSize * ContactRecord::kSize : 0;
    std::vector<std::uint8_t> block(std::min(left, kNetworkBlockSize));
    ContactRecord record;
    while (left > 0) {
        std::size_t got = f.read(block.data(), std::min(left, block.size()));
        got -= got % ContactRecord::kSize;  // a file cut short while it was read
        if (got == 0) return;
        left -= got;
        for (std::size_t at = 0; at < got; at += ContactRecord::kSize) {
            std::memcpy(record.bytes, block.data() + at, ContactRecord::kSize);
            visit(record);
        }
    }
}

}  // namespace

std::size_t parse_callout_text(const std::uint8_t* text, std::size_t length, CalloutEntry* entries,
                               std::size_t room) {
    std::size_t count = 0;
    CalloutScan scan;
    scan_callout(text, length, true, scan, [&](const CalloutEntry& e) {
        if (entries != nullptr && count < room) entries[count] = e;
        ++count;
    });
    return count;
}

// The host's network files are only read, so they are opened read-only: a
// board whose network directory the door may not write still shows its
// nodes. Files are read whole, whatever their size, a block at a time.
Ending load_callout_list() {
    NetworkEntry* net = current_network_entry();
    if (net == nullptr) return kGoOn;
    net->callout.clear();
    net->callout_by_node.clear();
    net->callout_loaded = false;

    std::string path = dos_join(current_network.network_dir, "CALLOUT.NET");
    ReadFile f(path.c_str());
    if (!f.is_open()) return kGoOn;
    long length = f.length();
    std::size_t left = length > 0 ? static_cast<std::size_t>(length) : 0;
    // The list is sized with a 32-bit count of the file's length and 512
    // bytes: a longer file is more than the program can take.
    if (left + 512 > static_cast<std::size_t>(INT32_MAX)) {
        return no_memory_for_list(INT32_MAX);
    }
    std::vector<CalloutEntry> entries;
    std::vector<std::uint8_t> block;
    try {
        block.resize(std::min(left, kNetworkBlockSize));
        CalloutScan scan;
        auto keep = [&](const CalloutEntry& e) { entries.push_back(e); };
        std::size_t held = 0;  // bytes at the front of the block still to scan
        while (true) {
            // A token whose number runs over the whole block: room for more.
            if (held == block.size() && left > 0) block.resize(block.size() * 2);
            std::size_t got = left > 0 ? f.read(block.data() + held, std::min(left, block.size() - held)) : 0;
            left = got == 0 ? 0 : left - got;
            held += got;
            const bool final = left == 0;
            std::size_t done = scan_callout(block.data(), held, final, scan, keep);
            if (final) break;
            std::memmove(block.data(), block.data() + done, held - done);
            held -= done;
        }
        block = {};
        entries.shrink_to_fit();
        net->callout_by_node.resize(entries.size());
        // A counting sort on the 16-bit node numbers: one pass to count, one to
        // place, file order kept within a node.
        std::vector<std::uint32_t> start(65537, 0);
        for (const CalloutEntry& e : entries) ++start[e.callout_node + 1u];
        for (std::size_t n = 1; n < start.size(); ++n) start[n] += start[n - 1];
        for (std::size_t i = 0; i < entries.size(); ++i)
            net->callout_by_node[start[entries[i].callout_node]++] = static_cast<std::uint32_t>(i);
    } catch (const std::bad_alloc&) {
        return no_memory_for_list(message_count(left + 512));
    }
    net->callout = std::move(entries);
    net->callout_loaded = true;
    return kGoOn;
}

bool find_callout(const NetworkEntry& net, std::uint16_t node, std::size_t* index) {
    const std::vector<std::uint32_t>& order = net.callout_by_node;
    // The first position past the entries of `node`; the one before it is
    // the last of them in the file.
    auto after = std::upper_bound(order.begin(), order.end(), node, [&](std::uint16_t n, std::uint32_t i) {
        return n < net.callout[i].callout_node;
    });
    if (after == order.begin() || net.callout[*(after - 1)].callout_node != node) return false;
    *index = *(after - 1);
    return true;
}

Ending load_contact_list() {
    NetworkEntry* net = current_network_entry();
    if (net == nullptr) return kGoOn;
    net->contact.clear();
    net->contact.shrink_to_fit();
    net->contact_loaded = false;
    net->contact_streamed = false;

    std::string path = dos_join(current_network.network_dir, "CONTACT.NET");
    ReadFile f(path.c_str());
    if (!f.is_open()) return kGoOn;
    long length = f.length();
    if (length > 0 && static_cast<std::size_t>(length) / ContactRecord::kSize > kMaxKeptContacts) {
        net->contact_streamed = true;  // read when needed, not kept
        net->contact_loaded = true;
        return kGoOn;
    }
    try {
        // Reads end at the length the file had when it was opened.
        net->contact.reserve(length > 0 ? static_cast<std::size_t>(length) / ContactRecord::kSize : 0);
        read_contacts(f, length, [&](const ContactRecord& r) { net->contact.push_back(r); });
    } catch (const std::bad_alloc&) {
        return no_memory_for_list(message_count(kMaxKeptContacts * sizeof(ContactRecord)));
    }
    net->contact_loaded = true;
    return kGoOn;
}

Ending for_each_contact(const NetworkEntry& net, const std::function<void(const ContactRecord&)>& visit) {
    if (!net.contact_streamed) {
        for (const ContactRecord& r : net.contact) visit(r);
        return kGoOn;
    }
    std::string path = dos_join(current_network.network_dir, "CONTACT.NET");
    ReadFile f(path.c_str());
    if (!f.is_open()) return kGoOn;
    try {
        read_contacts(f, f.length(), visit);
    } catch (const std::bad_alloc&) {
        return no_memory_for_list(static_cast<std::int32_t>(kNetworkBlockSize));
    }
    return kGoOn;
}

}  // namespace vane
