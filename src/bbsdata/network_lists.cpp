#include "bbsdata/network_lists.h"

#include <climits>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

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

// A byte count for the message, held to what a 32-bit count can say.
std::int32_t message_count(std::size_t bytes) {
    return bytes > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<std::int32_t>(bytes);
}

// Gives `list` room for `count` elements. The lists live in standard
// vectors, which report a shortage by throwing; it is caught here, at the
// one place the lists grow, and turned into the program's own shortage
// path: the message, then false (the program ends with exit code 1).
template <typename T>
bool size_list(std::vector<T>& list, std::size_t count) {
    try {
        list.assign(count, T{});
        return true;
    } catch (const std::bad_alloc&) {
        show_no_memory(message_count(count * sizeof(T)));
        return false;
    }
}

bool is_blank(std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The standard decimal conversion of the text from `pos`, never reading at
// or past `length`: leading blanks, a sign, then digits up to the first
// non-digit; no digits give 0. Values beyond a long stop at its limits, as
// strtol's do.
long read_decimal(const std::uint8_t* text, std::size_t length, std::size_t pos) {
    while (pos < length && is_blank(text[pos])) ++pos;
    bool negative = false;
    if (pos < length && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const unsigned long limit = negative ? static_cast<unsigned long>(LONG_MAX) + 1 : LONG_MAX;
    unsigned long magnitude = 0;
    for (; pos < length && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        unsigned digit = text[pos] - '0';
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) return static_cast<long>(magnitude);
    return magnitude == 0 ? 0 : -static_cast<long>(magnitude - 1) - 1;
}

}  // namespace

std::unique_ptr<std::uint8_t[]> alloc_with_message(std::int32_t bytes) {
    std::unique_ptr<std::uint8_t[]> block;
    if (bytes >= 0) block.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]);
    if (block == nullptr) show_no_memory(bytes);
    return block;
}

// Tokens are single characters; everything else between them is skipped.
// Numbers are read right after '@', '(' and ')' without moving the scan,
// so their characters are looked at again (a '-' sign also sets flag 2).
// A quoted text (passwords and the like) is skipped whole when its closing
// quote lies within the next 19 characters, else the scan moves on by 20.
std::size_t parse_callout_text(const std::uint8_t* text, std::size_t length, CalloutEntry* entries,
                               std::size_t room) {
    std::size_t count = 0;
    bool in_entry = false;
    CalloutEntry* entry = nullptr;  // the entry being filled, if it has room
    std::size_t pos = 0;
    while (pos < length) {
        const std::uint8_t c = text[pos];
        if (c == '"') {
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
        if (c == '@') {
            in_entry = true;
            entry = entries != nullptr && count < room ? &entries[count] : nullptr;
            ++count;
            if (entry != nullptr) {
                *entry = CalloutEntry{};
                entry->callout_node = static_cast<std::uint16_t>(read_decimal(text, length, pos + 1));
            }
        } else if (in_entry && entry != nullptr) {
            switch (c) {
                case '-': entry->callout_flags |= 2; break;
                case '=': entry->callout_flags |= 4; break;
                case '+': entry->callout_flags |= 8; break;
                case '~': entry->callout_flags |= 16; break;
                case '(':
                    entry->window_start = static_cast<std::uint8_t>(read_decimal(text, length, pos + 1));
                    break;
                case ')':
                    entry->window_end = static_cast<std::uint8_t>(read_decimal(text, length, pos + 1));
                    break;
                default: break;  // '&', ';', '^', '!', '%', '/': settings not used here
            }
        }
        ++pos;
    }
    return count;
}

// The host's network files are only read, so they are opened read-only: a
// board whose network directory the door may not write still shows its
// nodes. Files are read whole, whatever their size.
Ending load_callout_list() {
    NetworkEntry* net = current_network_entry();
    if (net == nullptr) return kGoOn;
    net->callout.clear();
    net->callout_loaded = false;

    std::string path = dos_join(current_network.network_dir, "CALLOUT.NET");
    ReadFile f(path.c_str());
    if (!f.is_open()) return kGoOn;
    long length = f.length();
    if (length < 0) length = 0;
    const std::size_t wanted = static_cast<std::size_t>(length) + 512;
    std::unique_ptr<std::uint8_t[]> text;
    if (wanted <= static_cast<std::size_t>(INT32_MAX)) {
        text = alloc_with_message(static_cast<std::int32_t>(wanted));
    } else {
        show_no_memory(INT32_MAX);  // more than a 32-bit count can ask for
    }
    if (text == nullptr) return end_with(1);
    std::size_t got = f.read(text.get(), static_cast<std::size_t>(length));

    std::size_t count = parse_callout_text(text.get(), got, nullptr, 0);
    if (!size_list(net->callout, count)) return end_with(1);
    parse_callout_text(text.get(), got, net->callout.data(), count);
    net->callout_loaded = true;
    return kGoOn;
}

Ending load_contact_list() {
    NetworkEntry* net = current_network_entry();
    if (net == nullptr) return kGoOn;
    net->contact.clear();
    net->contact_loaded = false;

    std::string path = dos_join(current_network.network_dir, "CONTACT.NET");
    ReadFile f(path.c_str());
    if (!f.is_open()) return kGoOn;
    long length = f.length();
    std::size_t count = length > 0 ? static_cast<std::size_t>(length) / ContactRecord::kSize : 0;
    if (!size_list(net->contact, count)) return end_with(1);
    std::size_t read = 0;
    while (read < count && f.read(net->contact[read].bytes, ContactRecord::kSize) == ContactRecord::kSize) {
        ++read;
    }
    net->contact.resize(read);  // a file cut short while it was read
    net->contact_loaded = true;
    return kGoOn;
}

}  // namespace vane
