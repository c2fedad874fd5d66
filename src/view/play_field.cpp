#include "view/play_field.h"

#include <algorithm>
#include <cmath>

#include "level/enemies.h"
#include "level/legend.h"
#include "player/damage.h"
#include "player/use_action.h"
#include "state/game_state.h"
#include "view/hud.h"

namespace {

// The index range [first, last] of cells whose edge at index * tile_size - camera lies within
// [-tile_size, extent], clipped to [0, count). Empty when first > last.
std::pair<long long, long long> visible_range(double camera, int extent, std::size_t count) {
    const double first = std::ceil((camera - tile_size) / tile_size);
    const double last = std::floor((camera + extent) / tile_size);
    const double top = static_cast<double>(count) - 1;
    if (!(first <= last) || last < 0 || first > top) return {0, -1};
    return {static_cast<long long>(std::max(first, 0.0)), static_cast<long long>(std::min(last, top))};
}

}  // namespace

void draw_tiles(GameState& state) {
    const TextMap& map = state.text_map;
    const auto [first_row, last_row] = visible_range(state.camera_y, state.HEIGHT, map.rows.size());
    for (long long row = first_row; row <= last_row; ++row) {
        const double y = cell_edge(static_cast<double>(row)) - state.camera_y;
        if (y < -tile_size || y > state.HEIGHT) continue;  // the range is exact; this guards rounding
        const std::u32string& cells = map.rows[static_cast<std::size_t>(row)];
        const auto [first_col, last_col] = visible_range(state.camera_x, state.WIDTH, cells.size());
        for (long long col = first_col; col <= last_col; ++col) {
            const double x = cell_edge(static_cast<double>(col)) - state.camera_x;
            if (x < -tile_size || x > state.WIDTH) continue;
            if (const char* picture = tile_picture(cells[static_cast<std::size_t>(col)]))
                platform::draw_picture(io(state), picture, x, y);
        }
    }
}

void draw_play_field(GameState& state) {
    draw_tiles(state);
    draw_enemies(state);
    draw_text_above_q_tiles(state);
    draw_text_above_w_tiles(state);
    draw_text_above_y_tiles(state);
    draw_text_above_r_tiles(state);
    if (character_visible(state))
        platform::draw_picture_centred(io(state), state.character.image, state.character.x, state.character.y);
    draw_hud(state);
}
