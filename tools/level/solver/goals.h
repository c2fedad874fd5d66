#pragma once
// What the player holds and what the level asks: the twelve inventory flags as bits, the colour
// and kind of a goal tile, and the tiles that play alike.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "level/legend.h"
#include "player/pickups.h"
#include "player/use_action.h"
#include "solver.h"
#include "state/game_state.h"
#include "state/rules.h"

namespace solver {

// The twelve inventory flags, in a fixed order: keys, gems, figures, each in the rules table's
// colour order (a figure is what serving that colour's gem unlocks).
inline constexpr int KEY_FLAG = 0, GEM_FLAG = 4, FIGURE_FLAG = 8;
inline constexpr std::array<bool GameState::*, 12> FLAGS = [] {
    std::array<bool GameState::*, 12> flags{};
    for (std::size_t row = 0; row < COLOURS.size(); ++row) {
        flags[KEY_FLAG + row] = COLOURS[row].has_key;
        flags[GEM_FLAG + row] = COLOURS[row].has_gem;
        flags[FIGURE_FLAG + row] = COLOURS[row].has_figure;
    }
    return flags;
}();

inline std::uint16_t flags_of(const GameState& state) {
    std::uint16_t bits = 0;
    for (int i = 0; i < 12; ++i)
        if (state.*FLAGS[i]) bits |= static_cast<std::uint16_t>(1u << i);
    return bits;
}
inline void set_flags(GameState& state, std::uint16_t bits) {
    for (int i = 0; i < 12; ++i) state.*FLAGS[i] = (bits >> i) & 1u;
}

// The colour (0 blue, 1 green, 2 red, 3 yellow) a goal tile belongs to and what kind it is.
inline bool classify(char32_t tile, Goal::Kind& kind, int& colour) {
    for (auto [tiles, k] : {std::pair{&KEY_TILES, Goal::Kind::key}, std::pair{&DOOR_TILES, Goal::Kind::door},
                            std::pair{&GEM_TILES, Goal::Kind::gem}, std::pair{&GEM_PEDESTALS, Goal::Kind::pedestal}}) {
        const auto at = std::find(tiles->begin(), tiles->end(), tile);
        if (at == tiles->end()) continue;
        kind = k;
        colour = static_cast<int>(at - tiles->begin());
        return true;
    }
    return false;
}

inline bool is_coin(char32_t tile) {
    return COIN_TILES.find(tile) != std::u32string_view::npos;
}
// What a touch takes: a later touch takes it all the same, and the cell is passable either way.
inline bool is_pickup(char32_t tile) {
    return is_coin(tile) || tile == HEART_TILE ||
           std::find(KEY_TILES.begin(), KEY_TILES.end(), tile) != KEY_TILES.end() ||
           std::find(GEM_TILES.begin(), GEM_TILES.end(), tile) != GEM_TILES.end();
}
// Two tiles that differ only in their animation picture play alike: the animation flips a cell
// between two tiles of one class.
inline bool same_play(char32_t a, char32_t b) {
    return a == b || (is_nonsolid_tile(a) && is_nonsolid_tile(b) && !is_pickup(a) && !is_pickup(b)) ||
           (is_coin(a) && is_coin(b));
}

// "row 2, column 12".
std::string at_cell(CellPos cell);

}  // namespace solver
