#include "bbsdata/node_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vane {
namespace {

std::vector<std::uint16_t> visited(const NodeSet& set) {
    std::vector<std::uint16_t> nodes;
    set.for_each([&](std::uint16_t node) { nodes.push_back(node); });
    return nodes;
}

// The visits pass over empty words and end with the last node: sets whose
// nodes lie at the edges of a word and of the whole range, added more than
// once and out of order, are visited once each, from the lowest up.
TEST(NodeSetTest, VisitsEachNodeOnceInOrder) {
    struct Case {
        std::vector<std::uint16_t> added;
        std::vector<std::uint16_t> expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{0}, {0}},
        {{65535}, {65535}},
        {{64, 63, 0, 65535, 64, 63}, {0, 63, 64, 65535}},
        {{4096, 61440, 4096, 127, 128}, {127, 128, 4096, 61440}},
    };
    for (const Case& c : cases) {
        NodeSet set;
        for (std::uint16_t node : c.added) set.add(node);
        EXPECT_EQ(visited(set), c.expected);
        EXPECT_EQ(set.size(), c.expected.size());
        for (std::uint16_t node : c.expected) EXPECT_TRUE(set.has(node));
    }
    NodeSet every;
    for (std::uint32_t node = 0; node <= 65535; ++node) every.add(static_cast<std::uint16_t>(node));
    const std::vector<std::uint16_t> all = visited(every);
    ASSERT_EQ(all.size(), 65536u);
    for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], i);
    every.clear();
    EXPECT_TRUE(visited(every).empty());
}

}  // namespace
}  // namespace vane
