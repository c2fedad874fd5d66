#include "level/tile_animation.h"

#include <algorithm>

#include "shell/game_state.h"

namespace {

// Turns every `from` cell into `to`, exactly as a walk of the whole grid would, by visiting only
// the cells known to hold this animation. Cells cleared since (pick-ups) are dropped from the list.
void flip_cells(TextMap& map, std::vector<CellPos>& cells, char32_t from, char32_t to) {
    auto keep = cells.begin();
    for (const CellPos& pos : cells) {
        char32_t& cell = map.rows[static_cast<std::size_t>(pos.row)][static_cast<std::size_t>(pos.col)];
        if (cell == from) cell = to;
        if (cell == from || cell == to) *keep++ = pos;
    }
    cells.erase(keep, cells.end());
}

void advance(TextMap& map, std::vector<CellPos>& cells, int& counter, char32_t& frame, int ticks_per_flip,
             char32_t first, char32_t second) {
    counter += 1;
    if (counter < ticks_per_flip) return;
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
    advance(state.text_map, state.text_map.coin_cells, state.tick_counter_c, state.c_state, 6, U'c', U'C');
    advance(state.text_map, state.text_map.torch_cells, state.tick_counter_t, state.t_state, 3, U't', U'T');
}
