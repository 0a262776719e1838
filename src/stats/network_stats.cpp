#include "stats/network_stats.h"

#include <cstdio>
#include <string>
#include <vector>

#include "bbsdata/bbs_files.h"
#include "door/format_text.h"
#include "door/formatting.h"
#include "door/output.h"
#include "door/sysop_log.h"
#include "platform/dos_files.h"
#include "platform/platform.h"

namespace vane {

namespace {

// Rows of nodes with mail pending kept between finding their nodes in
// CALLOUT.NET and writing them; beyond this many CONTACT.NET is read again.
constexpr std::size_t kMaxRowsKept = 4096;

// A row of the table; `now` is the local time the table is made at.
void show_pending_row(const NetworkEntry& net, const ContactRecord& contact, const LocalTime& now, bool several,
                      bool& wrote) {
    std::size_t index = 0;
    if (!find_callout(net, static_cast<std::uint16_t>(contact.contact_node()), &index)) return;
    const char mark = callable_at(net.callout[index], now.weekday, now.hour, now.minute) ? '*' : ' ';
    char connect[48];
    char transfer[48];
    char attempt[48];
    time_since_text(connect, contact.last_connect());
    time_since_text(transfer, contact.last_transfer());
    time_since_text(attempt, contact.last_attempt());
    if (several) {
        door_println("%s%c %s%-10s %5d %s%8ld  %s%16s %s%16s %s%16s", ColorCode(12).text, mark, ColorCode(2).text,
                     current_network.network_name, static_cast<int>(contact.contact_node()), ColorCode(10).text,
                     static_cast<long>(contact.bytes_pending()), ColorCode(11).text, connect, ColorCode(14).text,
                     transfer, ColorCode(13).text, attempt);
    } else {
        door_println("%s%c%s%5d %s%8ld  %s%16s %s%16s %s%16s", ColorCode(12).text, mark, ColorCode(2).text,
                     static_cast<int>(contact.contact_node()), ColorCode(10).text,
                     static_cast<long>(contact.bytes_pending()), ColorCode(11).text, connect, ColorCode(14).text,
                     transfer, ColorCode(13).text, attempt);
    }
    wrote = true;
}

// Writes the rows of the current network's nodes with mail pending, in
// CONTACT.NET's order; sets `wrote` when any was written. Only the nodes
// with mail pending are looked up in CALLOUT.NET.
Ending show_pending_rows(NetworkEntry& net, bool several, bool& wrote) {
    struct Pending {
        NodeSet nodes;
        std::vector<ContactRecord> rows;
        bool all_rows_kept = true;
    } pending;
    pending.rows.reserve(64);
    // One reference taken, so that the visit is held within the function
    // object, not in memory of its own.
    if (Ending e = for_each_pending_contact(net, [&pending](const ContactRecord& contact) {
            pending.nodes.add(static_cast<std::uint16_t>(contact.contact_node()));
            if (pending.rows.size() < kMaxRowsKept)
                pending.rows.push_back(contact);
            else
                pending.all_rows_kept = false;
        }))
        return e;
    if (pending.nodes.empty()) return kGoOn;
    if (Ending e = load_callout_list(pending.nodes)) return e;
    // Every row is marked by the one time, read once.
    const LocalTime now = local_now();
    if (!pending.all_rows_kept) {
        return for_each_pending_contact(
            net, [&](const ContactRecord& contact) { show_pending_row(net, contact, now, several, wrote); });
    }
    for (const ContactRecord& contact : pending.rows) show_pending_row(net, contact, now, several, wrote);
    return kGoOn;
}

// Writes the size of the current network's DEAD.NET when it exists;
// returns whether a line was written. Looked at anew on every visit.
bool show_dead_mail(bool several) {
    const long length = regular_file_length(dos_join(current_network.network_dir, "DEAD.NET").c_str());
    if (length < 0) return false;
    if (several) {
        door_println("  %s%-10s  %sDEAD %s%8ld", ColorCode(2).text, current_network.network_name,
                     ColorCode(9).text, ColorCode(10).text, length);
    } else {
        door_println("  %sDEAD %s%8ld", ColorCode(9).text, ColorCode(10).text, length);
    }
    return true;
}

}  // namespace

namespace {

// The rule of the callout flags: 8 and 16 never call; 2 keeps off the
// weekday hours 7 to 23 and Sunday's 16 to 23, 4 the weekday hours 7 to 18.
bool allowed_by_flags(std::uint16_t flags, int weekday, int hour) {
    if ((flags & (8 | 16)) != 0) return false;
    const bool working_day = weekday >= 1 && weekday <= 5;
    if ((flags & 2) != 0) {
        if (working_day && hour >= 7 && hour < 23) return false;
        if (weekday == 0 && hour >= 16 && hour < 23) return false;
    }
    return !((flags & 4) != 0 && working_day && hour >= 7 && hour < 18);
}

// The rule of a window from `start` to `end`: from 12 minutes past hour
// start up to half past the last hour before end, across midnight when end
// < start. No window (a value of 128 or more, or start == end) allows all.
bool inside_window(int start, int end, int hour, int minute) {
    if (start >= 128 || end >= 128 || start == end) return true;  // 255 = not set
    const bool first_minutes = hour == start && minute < 12;
    const bool after_half_past = hour == end - 1 && minute > 30;
    if (end == 0 || end == 24) return !(hour < start || first_minutes || (hour == 23 && minute > 30));
    if (start == 0 || start == 24) return !(hour >= end || after_half_past || (hour == 0 && minute < 12));
    if (end > start) return !(hour < start || hour >= end || first_minutes || after_half_past);
    return !((hour >= end && hour < start) || first_minutes || after_half_past);  // across midnight
}

}  // namespace

bool callable_at(const CalloutEntry& entry, int weekday, int hour, int minute) {
    const bool flags_allow = allowed_by_flags(entry.callout_flags, weekday, hour);
    if (!inside_window(entry.window_start, entry.window_end, hour, minute)) return false;
    return flags_allow;
}

bool callable_now(std::size_t index) {
    const NetworkEntry* net = current_network_entry();
    if (net == nullptr || index >= net->callout.size()) return false;
    LocalTime now = local_now();
    return callable_at(net->callout[index], now.weekday, now.hour, now.minute);
}

Ending show_network_table() {
    const std::int16_t count = network_list.count;
    if (count == 1 && network_list.entries[0].network_node == 0) return kGoOn;
    const bool several = count > 1;

    new_line();
    if (several) {
        door_println("%s  Network   Net     Bytes              Time       Since       Last       ",
                     ColorCode(6).text);
        door_println("%s    Name    Node   Pending      Connect          Transfer         Attempt",
                     ColorCode(6).text);
    } else {
        door_println("%s Net     Bytes              Time       Since       Last       ", ColorCode(6).text);
        door_println("%s Node   Pending      Connect          Transfer         Attempt", ColorCode(6).text);
    }

    bool wrote = false;
    for (std::int16_t i = 0; i < count; ++i) {
        select_network(i);
        if (current_network.network_node == 0) continue;
        if (Ending e = show_pending_rows(network_list.entries[static_cast<std::size_t>(i)], several, wrote))
            return e;
    }
    for (std::int16_t i = 0; i < count; ++i) {
        select_network(i);
        if (current_network.network_node == 0) continue;
        if (show_dead_mail(several)) wrote = true;
    }
    if (!wrote) door_printf("--NONE--");
    new_line();
    return kGoOn;
}

Ending show_network_statistics() {
    sysop_log("   \x03"
              "1VANE\x03"
              "2: \x03"
              "5viewed Network Statistics");
    new_line();
    door_println("  %s-[ %s Network Statistics for %s ]-", ColorCode(79).text, bbs_config.system_name().text,
                 bbs_status.status_date().text);
    new_line();
    for (std::int16_t i = 0; i < network_list.count; ++i) {
        select_network(i);
        char label[32];
        (void)format_text(label, sizeof label, "%s Node", current_network.network_name);
        door_println("%s%-20s:%s @%u (NET%u)", ColorCode(11).text, label, ColorCode(10).text,
                     static_cast<unsigned>(current_network.network_node),
                     static_cast<unsigned>(bbs_status.net_version()));
    }
    new_line();
    return show_network_table();
}

}  // namespace vane
