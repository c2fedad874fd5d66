#include "view/overlays.h"

#include <algorithm>
#include <cmath>

#include "level/enemies.h"
#include "state/game_state.h"
#include "state/rules.h"

namespace {

// A cell index from a real bound, kept within what a grid can hold.
int index_from(double bound) {
    return static_cast<int>(std::clamp(bound, -1.0, 2e9));
}

// The labels of one colour's pedestals that can be on the screen.
void draw_labels(GameState& state, std::size_t which) {
    const Colour& colour = COLOURS[which];
    const std::vector<CellPos>& cells = state.text_map.pedestal_cells[which];
    // Only the cells whose label can pass the bounds are visited, in row-major order: the search
    // jumps to the first row and, in each row, to the first column that can be on the screen.
    const int first_row = index_from(std::floor((state.camera_y - 20) / tile_size));
    const int first_col = index_from(std::floor((state.camera_x - 50) / tile_size));
    const auto next_row = [&](auto from, int row) { return std::lower_bound(from, cells.end(), CellPos{row + 1, -1}); };
    auto it = std::lower_bound(cells.begin(), cells.end(), CellPos{first_row, -1});
    while (it != cells.end()) {
        const int row = it->row;
        const double y = cell_edge(row) - state.camera_y - 30;
        if (y > state.HEIGHT + 50) break;
        if (y >= -50) {
            for (it = std::lower_bound(it, cells.end(), CellPos{row, first_col}); it != cells.end() && it->row == row;
                 ++it) {
                const double x = cell_edge(it->col) - state.camera_x;
                if (x > state.WIDTH + 50) break;
                if (x < -50 || cell_at(state.text_map, it->row, it->col) != colour.pedestal) continue;
                platform::draw_text(io(state), state.font, colour.label, colour.label_colour,
                                    static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
            }
        }
        it = next_row(it, row);
    }
}

}  // namespace

void draw_enemies(GameState& state) {
    for (const Enemy& enemy : state.enemies) {
        const double screen_x = enemy.x - state.camera_x;
        const double screen_y = enemy.y - state.camera_y;
        if (screen_x < -tile_size || screen_x > state.WIDTH || screen_y < -tile_size || screen_y > state.HEIGHT)
            continue;
        if (const char* picture = enemy_picture(enemy))
            platform::draw_picture(io(state), picture, screen_x - 32, screen_y - 32);
    }
}

void draw_text_above_q_tiles(GameState& state) {
    draw_labels(state, blue_row);
}
void draw_text_above_w_tiles(GameState& state) {
    draw_labels(state, green_row);
}
void draw_text_above_y_tiles(GameState& state) {
    draw_labels(state, yellow_row);
}
void draw_text_above_r_tiles(GameState& state) {
    draw_labels(state, red_row);
}
