#include "level/tile_animation.h"

#include <algorithm>

#include "state/game_state.h"
#include "state/rules.h"

namespace {

// Turns every `from` cell into `to`, exactly as a walk of the whole grid would, by visiting only
// the cells known to hold this animation. Cells cleared since (pick-ups) are dropped from the list.
void flip_cells(TextMap& map, std::vector<CellPos>& cells, char32_t from, char32_t to) {
    // On a large level each cell lies in a cache line of its own: ask for the cells a few
    // steps ahead, so that their loads overlap instead of waiting one after another.
    constexpr std::size_t AHEAD = 16;
    const std::size_t count = cells.size();
    std::size_t keep = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i + AHEAD < count) {
            const CellPos& next = cells[i + AHEAD];
            __builtin_prefetch(map.rows[static_cast<std::size_t>(next.row)].data() + next.col, 1);
        }
        const CellPos pos = cells[i];
        char32_t& cell = map.rows[static_cast<std::size_t>(pos.row)][static_cast<std::size_t>(pos.col)];
        if (cell == from) cell = to;
        if (cell == from || cell == to) cells[keep++] = pos;
    }
    cells.resize(keep);
}

void advance(TextMap& map, std::vector<CellPos>& cells, int& counter, char32_t& frame, const Animation& animation) {
    const char32_t first = animation.first, second = animation.second;
    counter += 1;
    if (counter < animation.ticks_per_flip) return;
    counter = 0;
    if (frame == first) {
        frame = second;
        flip_cells(map, cells, first, second);
    } else {
        frame = first;
        flip_cells(map, cells, second, first);
    }
}

}  // namespace

void update_tile_animations(GameState& state) {
    advance(state.text_map, state.text_map.coin_cells, state.tick_counter_c, state.c_state, COIN_ANIMATION);
    advance(state.text_map, state.text_map.torch_cells, state.tick_counter_t, state.t_state, TORCH_ANIMATION);
}
