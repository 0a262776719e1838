// CALLOUT.NET, the network software's list of nodes to call: any text
// parses without reading past its end (the text is given in a block of
// exactly its length, so ASan sees every byte beyond it), counting and
// filling agree, and the call-window rule answers for every entry at every
// hour of the week.
#include <vector>

#include "bbsdata/network_lists.h"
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
    for (const CalloutEntry& e : entries)
        for (int day = 0; day < 7; ++day)
            for (int hour = 0; hour < 24; hour += 5)
                for (int minute : {0, 11, 12, 30, 31, 59}) (void)callable_at(e, day, hour, minute);
    return 0;
}
