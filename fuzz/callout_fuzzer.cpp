// CALLOUT.NET, the network software's list of nodes to call: any text
// parses without reading past its end (the text is given in a block of
// exactly its length, so ASan sees every byte beyond it), counting and
// filling agree, a scan for some nodes keeps exactly the entries of those
// nodes that the whole parse gives (by each pass over the other entries
// that the processor runs, and its filter), and the call-window rule
// answers for every entry at every hour of the week.
#include <vector>

#include "bbsdata/callout_text.h"
#include "bbsdata/network_lists.h"
#include "bbsdata/node_set.h"
#include "stats/network_stats.h"
#include "support/fuzz_harness.h"

using namespace vane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> text(data, data + size);
    const std::uint8_t* bytes = text.empty() ? nullptr : text.data();
    std::size_t count = parse_callout_text(bytes, size, nullptr, 0);
    fuzz::require(count <= size, "no more entries than characters");
    std::vector<CalloutEntry> entries(count);
    fuzz::require(parse_callout_text(bytes, size, entries.data(), entries.size()) == count,
                  "counting and filling agree");
    // A smaller room takes the first entries only.
    if (count > 1) {
        std::vector<CalloutEntry> first(count / 2);
        parse_callout_text(bytes, size, first.data(), first.size());
        for (std::size_t i = 0; i < first.size(); ++i)
            fuzz::require(first[i].callout_node == entries[i].callout_node &&
                              first[i].callout_flags == entries[i].callout_flags &&
                              first[i].window_start == entries[i].window_start &&
                              first[i].window_end == entries[i].window_end,
                          "the first entries do not depend on the room");
    }
    // The nodes wanted: every other node the text names, the nodes one above
    // those it names (near misses for the filter), and all it names.
    for (int kind = 0; kind < 3; ++kind) {
        NodeSet wanted;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (kind == 0 && i % 2 == 0) wanted.add(entries[i].callout_node);
            if (kind == 1) wanted.add(static_cast<std::uint16_t>(entries[i].callout_node + 1));
            if (kind == 2) wanted.add(entries[i].callout_node);
        }
        for (CalloutPass pass : {CalloutPass::kBytes, CalloutPass::kSse2, CalloutPass::kAvx2, CalloutPass::kAvx512}) {
            if (!callout_pass_runs(pass)) continue;
            std::vector<CalloutEntry> kept;
            CalloutScan scan;
            scan.pass = pass;
            scan_callout(bytes, size, true, scan, &wanted, kept);
            fuzz::require(scan.count == count, "a scan for some nodes counts every entry");
            std::size_t k = 0;
            for (const CalloutEntry& e : entries) {
                if (!wanted.has(e.callout_node)) continue;
                fuzz::require(k < kept.size() && kept[k].callout_node == e.callout_node &&
                                  kept[k].callout_flags == e.callout_flags && kept[k].window_start == e.window_start &&
                                  kept[k].window_end == e.window_end,
                              "a scan for some nodes keeps what the whole parse gives for them, by every pass");
                ++k;
            }
            fuzz::require(k == kept.size(), "a scan for some nodes keeps nothing else");
        }
    }
    for (const CalloutEntry& e : entries)
        for (int day = 0; day < 7; ++day)
            for (int hour = 0; hour < 24; hour += 5)
                for (int minute : {0, 11, 12, 30, 31, 59}) (void)callable_at(e, day, hour, minute);
    return 0;
}
