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

    // The bits, 64 nodes a word from node 0 up; null while the set is empty.
    const std::uint64_t* words() const { return words_.empty() ? nullptr : words_.data(); }

    void add(std::uint16_t node) {
        if (words_.empty()) words_.assign(kWords, 0);
        std::uint64_t& w = words_[node >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (node & 63);
        if ((w & bit) == 0) ++count_;
        w |= bit;
    }

    // Adds every node of `other`.
    void add_all(const NodeSet& other) {
        if (other.empty()) return;
        if (words_.empty()) words_.assign(kWords, 0);
        count_ = 0;
        for (std::size_t i = 0; i < kWords; ++i) {
            words_[i] |= other.words_[i];
            count_ += static_cast<std::size_t>(__builtin_popcountll(words_[i]));
        }
    }

    // The nodes of this set that are not in `other`.
    NodeSet without(const NodeSet& other) const {
        NodeSet rest;
        if (empty()) return rest;
        rest.words_ = words_;
        rest.count_ = 0;
        for (std::size_t i = 0; i < kWords; ++i) {
            if (!other.words_.empty()) rest.words_[i] &= ~other.words_[i];
            rest.count_ += static_cast<std::size_t>(__builtin_popcountll(rest.words_[i]));
        }
        if (rest.count_ == 0) rest.words_.clear();
        return rest;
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
