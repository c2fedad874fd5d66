/*
 * Carries out the action key and draws the labels above the pedestals. use_action works out the
 * character's world position and tries pedestals, doors and the lever until one reports success;
 * each of them acts by rewriting map cells, and pedestals also trade a gem flag for a figure flag.
 * The labels are drawn from the map's list of pedestal cells, checked against the current tiles,
 * so they follow what the actions have changed.
 */
#include "player/use_action.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "player/touch.h"
#include "state/game_state.h"

namespace {

// One pedestal's rule as data, so that serve_pedestal can work for all four. The member pointers
// pick the gem flag to spend and the figure flag to gain in whichever GameState is passed in.
struct Pedestal {
    char32_t tile;
    bool GameState::*gem;
    bool GameState::*figure;
    const char* served_line;
    const char* missing_line;
};

// The cell of the first touch corner that holds `tile` (cells that do not exist are skipped).
std::optional<CellPos> touched_cell(const GameState& state, double world_x, double world_y, char32_t tile) {
    for (const Point& corner : touch_corners(world_x, world_y)) {
        const long long row = cell_index(corner.y), col = cell_index(corner.x);
        if (cell_at(state.text_map, row, col) == tile) return CellPos{static_cast<int>(row), static_cast<int>(col)};
    }
    return std::nullopt;
}

bool serve_pedestal(GameState& state, double world_x, double world_y, const Pedestal& pedestal) {
    const std::optional<CellPos> cell = touched_cell(state, world_x, world_y, pedestal.tile);
    if (!cell) return false;
    // A missing gem is reported but gives false, so the press is not used up: use_action goes on
    // to the other pedestals, the doors and the lever.
    if (!(state.*pedestal.gem)) {
        say(state, pedestal.missing_line);
        return false;
    }
    set_cell(state.text_map, cell->row, cell->col, U' ');
    state.*pedestal.gem = false;
    state.*pedestal.figure = true;
    say(state, pedestal.served_line);
    return true;
}

bool open_door(GameState& state, double world_x, double world_y, char32_t lock, const char* line) {
    const long long row = cell_index(world_y);
    // The column under the centre comes first, then one cell to the left, then one to the right.
    // All lie in the centre's row, so a lock directly above or below the character is not opened.
    for (double x : {world_x, world_x - tile_size, world_x + tile_size}) {
        const long long col = cell_index(x);
        if (cell_at(state.text_map, row, col) != lock) continue;
        set_cell(state.text_map, row, col, U' ');
        // The door's upper half goes with it; a row too short to have that cell is left alone.
        if (row > 0) set_cell(state.text_map, row - 1, col, U' ');
        say(state, line);
        return true;
    }
    return false;
}

// A cell index from a real bound, kept within what a grid can hold.
int index_from(double bound) {
    // Casting a double outside the range of int is undefined, hence the clamp before it. 2e9 fits
    // a 32-bit int, and -1 comes before the first real row or column.
    return static_cast<int>(std::clamp(bound, -1.0, 2e9));
}

void draw_labels(GameState& state, std::size_t slot, const char* text, platform::Color color) {
    const std::vector<CellPos>& cells = state.text_map.pedestal_cells[slot];
    // Only the cells whose label can pass the bounds are visited, in row-major order: the search
    // jumps to the first row and, in each row, to the first column that can be on the screen.
    const int first_row = index_from(std::floor((state.camera_y - 20) / tile_size));
    const int first_col = index_from(std::floor((state.camera_x - 50) / tile_size));
    // Column -1 comes before every real column, so the search lands on the first listed cell of
    // the next row that has one. This relies on the list being sorted by row, then column.
    const auto next_row = [&](auto from, int row) { return std::lower_bound(from, cells.end(), CellPos{row + 1, -1}); };
    auto it = std::lower_bound(cells.begin(), cells.end(), CellPos{first_row, -1});
    while (it != cells.end()) {
        const int row = it->row;
        const double y = cell_edge(row) - state.camera_y - 30;
        if (y > state.HEIGHT + 50) break;
        // Rounding down can start one row early. With 64-pixel cells and camera_y 100, first_row
        // is floor(80 / 64) = 1, whose label would lie at 64 - 100 - 30 = -66 and is skipped; row
        // 2 gives -2 and is drawn.
        if (y >= -50) {
            for (it = std::lower_bound(it, cells.end(), CellPos{row, first_col}); it != cells.end() && it->row == row;
                 ++it) {
                const double x = cell_edge(it->col) - state.camera_x;
                if (x > state.WIDTH + 50) break;
                // A listed cell may no longer hold its pedestal, since serving one blanks the
                // cell; the tile is read again so that no label hangs over an empty place.
                if (x < -50 || cell_at(state.text_map, it->row, it->col) != PEDESTAL_TILES[slot]) continue;
                platform::draw_text(io(state), state.font, text, color, static_cast<int>(std::floor(x)),
                                    static_cast<int>(std::floor(y)));
            }
        }
        it = next_row(it, row);
    }
}

}  // namespace

bool interact_with_q_tile(GameState& state, double world_x, double world_y) {
    return serve_pedestal(
        state, world_x, world_y,
        {GEM_PEDESTALS[0], &GameState::has_blue_gem, &GameState::has_pink_player,
         "Q tile activated! Blue gem consumed. Pink player unlocked!", "Need blue gem to interact with Q tile!"});
}
bool interact_with_w_tile(GameState& state, double world_x, double world_y) {
    return serve_pedestal(
        state, world_x, world_y,
        {GEM_PEDESTALS[1], &GameState::has_green_gem, &GameState::has_purple_player,
         "W tile activated! Green gem consumed. Purple player unlocked!", "Need green gem to interact with W tile!"});
}
bool interact_with_y_tile(GameState& state, double world_x, double world_y) {
    return serve_pedestal(
        state, world_x, world_y,
        {GEM_PEDESTALS[3], &GameState::has_yellow_gem, &GameState::has_yellow_player,
         "Y tile activated! Yellow gem consumed. Yellow player unlocked!", "Need yellow gem to interact with Y tile!"});
}
bool interact_with_r_tile(GameState& state, double world_x, double world_y) {
    return serve_pedestal(
        state, world_x, world_y,
        {GEM_PEDESTALS[2], &GameState::has_red_gem, &GameState::has_green_player,
         "R tile activated! Red gem consumed. Green player unlocked!", "Need red gem to interact with R tile!"});
}

bool open_doors(GameState& state, double world_x, double world_y) {
    // Opening a door does not clear the key's flag, so one key serves for further doors of its
    // colour. The chain stops at the first door opened, which makes it one door per press.
    return (state.has_blue_key && open_door(state, world_x, world_y, DOOR_TILES[0], "Blue door unlocked!")) ||
           (state.has_red_key && open_door(state, world_x, world_y, DOOR_TILES[2], "Red door unlocked!")) ||
           (state.has_yellow_key && open_door(state, world_x, world_y, DOOR_TILES[3], "Yellow door unlocked!")) ||
           (state.has_green_key && open_door(state, world_x, world_y, DOOR_TILES[1], "Green door unlocked!"));
}

bool interact_with_lever(GameState& state, double world_x, double world_y) {
    const std::array<Point, 4> probes{{{world_x - 24, world_y - 24},
                                       {world_x + 24, world_y - 24},
                                       {world_x - 24, world_y + 20},
                                       {world_x + 24, world_y + 20}}};
    for (const Point& point : probes) {
        const long long row = cell_index(point.y), col = cell_index(point.x);
        if (row != LEVER_CELL.row || col != LEVER_CELL.col) continue;
        if (cell_at(state.text_map, row, col) != LEVER_TILE) continue;
        // The changed tile makes the lever work once: a second press no longer finds LEVER_TILE
        // here and gives false.
        set_cell(state.text_map, row, col, PULLED_LEVER_TILE);
        // A gate cell that the level does not have is left alone.
        for (const CellPos& gate : LEVER_GATE) set_cell(state.text_map, gate.row, gate.col, U' ');
        return true;
    }
    return false;
}

void use_action(GameState& state) {
    const double x = state.camera_x + state.character.x;
    const double y = state.camera_y + state.character.y;
    if (interact_with_q_tile(state, x, y) || interact_with_w_tile(state, x, y) || interact_with_y_tile(state, x, y) ||
        interact_with_r_tile(state, x, y))
        return;
    if (open_doors(state, x, y)) return;
    interact_with_lever(state, x, y);
}

void draw_text_above_q_tiles(GameState& state) {
    draw_labels(state, 0, "BLUE GEM", {0, 0, 255});
}
void draw_text_above_w_tiles(GameState& state) {
    draw_labels(state, 1, "GREEN GEM", {0, 255, 0});
}
void draw_text_above_y_tiles(GameState& state) {
    // The slot indexes pedestal_cells and PEDESTAL_TILES, not GEM_PEDESTALS, where the yellow
    // gem's pedestal has index 3.
    draw_labels(state, 2, "YELLOW GEM", {255, 255, 0});
}
void draw_text_above_r_tiles(GameState& state) {
    draw_labels(state, 3, "RED GEM", {255, 0, 0});
}
