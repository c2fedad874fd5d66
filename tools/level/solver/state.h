#pragma once
// The records of a search: a game state as it keeps one, the changes a run has made to the level,
// the enemies' walks, and the table and the store of the states kept.

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "state/grid.h"

namespace solver {

inline std::uint64_t mix64(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

// A hash built up one field at a time.
struct Hash {
    std::uint64_t value = 0x6a09e667f3bcc909ULL;
    void add(std::uint64_t v) { value = mix64(value ^ (v + 0x9e3779b97f4a7c15ULL)); }
    void add(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        add(bits);
    }
};

// The level's cells that differ from the map as loaded, with what the player holds: together
// they are everything a run has changed in the level. Interned: most states share a few.
struct Change {
    std::vector<std::pair<CellPos, char32_t>> cells;
    std::uint16_t flags = 0;
    std::uint32_t play_class = 0;     // the same without taken coins, which change nothing later
    std::uint32_t relaxed_class = 0;  // also without taken hearts, for a search that keeps no health
    int progress = 0;                 // goals done
    std::vector<int> targets;         // goals that can be done next
};

// A game state as the search keeps it: the fields a frame can change, the rest is shared.
struct Node {
    double camera_x = 0, camera_y = 0, velocity_y = 0, animation_frame = 0;
    std::int32_t frame = 0, interval_calls = 0, parent = -1;
    std::int32_t next_alike = -1;  // the node kept before this one at the same place
    std::uint32_t change = 0;
    std::int32_t invincibility = 0;
    std::int16_t health = 0, coins = 0, tick_c = 0, tick_t = 0;
    std::uint16_t move = 0;
    std::uint8_t on_ground = 0, image = 0, pictures = 0, hits = 0;
    std::uint8_t superseded = 0;  // a state found later can do all this one can
};

// Where each enemy stands in frame N: enemies walk their patrols whatever the player does, so
// this depends on the frame alone and is computed once.
struct EnemyPhase {
    double current_col = 0, x = 0;
    int direction = 1, animation_frame = 0, move_timer = 0;
};

// An open-addressing table from a state's hash to the node kept for it. Each slot holds its key
// and its node side by side, so that a look-up costs one miss of the cache, not two.
class Seen {
public:
    Seen() { resize(1u << 16); }
    // The slot for `key`: its node, or -1 when the key is new.
    std::int32_t& at(std::uint64_t key) {
        if (2 * (count_ + 1) > slots_.size()) resize(slots_.size() * 2);
        key |= 1;  // 0 marks an empty slot
        std::size_t i = key & (slots_.size() - 1);
        while (slots_[i].key != 0 && slots_[i].key != key) i = (i + 1) & (slots_.size() - 1);
        if (slots_[i].key == 0) {
            slots_[i] = {key, -1};
            ++count_;
        }
        return slots_[i].node;
    }
    // Starts loading the slot `key` will be looked for in, so that the look-up finds it cached.
    void prefetch(std::uint64_t key) const {
        __builtin_prefetch(&slots_[(key | 1) & (slots_.size() - 1)]);
    }
    void release() {
        slots_ = {};
        count_ = 0;
    }
    // The node kept for `key`, or -1, without adding it.
    std::int32_t find(std::uint64_t key) const {
        key |= 1;
        std::size_t i = key & (slots_.size() - 1);
        while (slots_[i].key != 0 && slots_[i].key != key) i = (i + 1) & (slots_.size() - 1);
        return slots_[i].node;
    }

private:
#pragma pack(push, 4)
    struct Slot {
        std::uint64_t key = 0;
        std::int32_t node = -1;
    };
#pragma pack(pop)
    void resize(std::size_t size) {
        std::vector<Slot> slots(size);
        for (const Slot& slot : slots_) {
            if (slot.key == 0) continue;
            std::size_t j = slot.key & (size - 1);
            while (slots[j].key != 0) j = (j + 1) & (size - 1);
            slots[j] = slot;
        }
        slots_.swap(slots);
    }
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

// The nodes of a search, in blocks that never move: growing copies nothing, and the memory is
// never twice what is kept, as it is while a single array grows.
class Nodes {
public:
    std::size_t size() const { return size_; }
    Node& operator[](std::size_t i) { return blocks_[i / BLOCK][i % BLOCK]; }
    const Node& operator[](std::size_t i) const { return blocks_[i / BLOCK][i % BLOCK]; }
    void push_back(const Node& node) {
        if (size_ % BLOCK == 0) {
            blocks_.emplace_back();
            blocks_.back().reserve(BLOCK);
        }
        blocks_.back().push_back(node);
        ++size_;
    }

private:
    static constexpr std::size_t BLOCK = 1 << 16;
    std::vector<std::vector<Node>> blocks_;
    std::size_t size_ = 0;
};

}  // namespace solver
