// A set of 16-bit node numbers, one bit per node (8 KiB whatever it holds,
// and a bit for each of its 1,024 words that holds one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vane {

class NodeSet {
public:
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }

    bool has(std::uint16_t node) const { return !words_.empty() && ((words_[node >> 6] >> (node & 63)) & 1) != 0; }

    void add(std::uint16_t node) {
        if (words_.empty()) words_.assign(kWords, 0);
        std::uint64_t& w = words_[node >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (node & 63);
        if ((w & bit) == 0) ++count_;
        w |= bit;
        used_[node >> 12] |= std::uint64_t{1} << ((node >> 6) & 63);
    }

    // Calls `visit` with each node of the set, from the lowest up: only the
    // words that hold a node are looked at (a set of a few nodes among
    // 65,536 is visited in a few steps, not 1,024).
    template <typename Visit>
    void for_each(Visit visit) const {
        if (words_.empty()) return;
        const std::uint64_t* words = words_.data();
        for (std::size_t group = 0; group < kGroups; ++group) {
            for (std::uint64_t used = used_[group]; used != 0; used &= used - 1) {
                const std::size_t word = group * 64 + static_cast<std::size_t>(__builtin_ctzll(used));
                for (std::uint64_t bits = words[word]; bits != 0; bits &= bits - 1)
                    visit(static_cast<std::uint16_t>(word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits))));
            }
        }
    }

    void clear() {
        words_.clear();
        for (std::uint64_t& u : used_) u = 0;
        count_ = 0;
    }

private:
    static constexpr std::size_t kWords = 65536 / 64;
    static constexpr std::size_t kGroups = kWords / 64;
    std::vector<std::uint64_t> words_;  // empty while the set is
    std::uint64_t used_[kGroups] = {};  // a bit for each word that holds a node
    std::size_t count_ = 0;
};

}  // namespace vane
