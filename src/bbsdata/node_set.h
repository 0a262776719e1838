// A set of 16-bit node numbers, one bit per node (8 KiB whatever it holds).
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
    }

    // Calls `visit` with each node of the set, from the lowest up. The
    // empty words between are passed over in a loop of their own, and the
    // visits end with the last node.
    template <typename Visit>
    void for_each(Visit visit) const {
        const std::uint64_t* words = words_.data();
        std::size_t left = count_;
        for (std::size_t word = 0; left != 0; ++word) {
            while (words[word] == 0) ++word;  // a node is still to come
            for (std::uint64_t bits = words[word]; bits != 0; bits &= bits - 1) {
                visit(static_cast<std::uint16_t>(word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits))));
                --left;
            }
        }
    }

    void clear() {
        words_.clear();
        count_ = 0;
    }

private:
    static constexpr std::size_t kWords = 65536 / 64;
    std::vector<std::uint64_t> words_;  // empty while the set is
    std::size_t count_ = 0;
};

}  // namespace vane
