/*
 * Carries out one press of the action key against the level's text map. use_action works out the
 * character's world position and offers it to the pedestals, then the doors, then the lever,
 * stopping at the first that reports true. Each kind reaches differently: pedestals by the touch
 * corners, doors by the centre's row and the columns beside it, the lever by four probes of its
 * own.
 */
#include "player/use_action.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "player/touch.h"
#include "state/game_state.h"
#include "state/rules.h"

namespace {

// The cell of the first touch corner that holds `tile` (cells that do not exist are skipped).
std::optional<CellPos> touched_cell(const GameState& state, double world_x, double world_y, char32_t tile) {
    for (const Point& corner : touch_corners(world_x, world_y)) {
        const long long row = cell_index(corner.y), col = cell_index(corner.x);
        // A cell that does not exist comes back empty, and an empty optional never equals a tile.
        // The casts come after the match, when row and col name a real cell.
        if (cell_at(state.text_map, row, col) == tile) return CellPos{static_cast<int>(row), static_cast<int>(col)};
    }
    return std::nullopt;
}

bool serve_pedestal(GameState& state, double world_x, double world_y, const Colour& colour) {
    const std::optional<CellPos> cell = touched_cell(state, world_x, world_y, colour.pedestal);
    if (!cell) return false;
    // Without the gem only the line is said, and false lets the same press go on to the other
    // pedestals, the doors and the lever.
    if (!(state.*colour.has_gem)) {
        say(state, colour.missing_line);
        return false;
    }
    // Pedestal and gem are spent together, so one gem serves one pedestal.
    set_cell(state.text_map, cell->row, cell->col, U' ');
    state.*colour.has_gem = false;
    state.*colour.has_figure = true;
    say(state, colour.served_line);
    return true;
}

bool open_door(GameState& state, double world_x, double world_y, const Colour& colour) {
    const long long row = cell_index(world_y);
    // The character's own column comes first, then left, then right: from column 5 it tries 5, 4
    // and 6.
    for (double x : {world_x, world_x - tile_size, world_x + tile_size}) {
        const long long col = cell_index(x);
        if (cell_at(state.text_map, row, col) != colour.lock) continue;
        set_cell(state.text_map, row, col, U' ');
        // The door's upper half goes with it; a row too short to have that cell is left alone.
        if (row > 0) set_cell(state.text_map, row - 1, col, U' ');
        say(state, colour.door_line);
        return true;
    }
    return false;
}

}  // namespace

bool interact_with_q_tile(GameState& state, double world_x, double world_y) {
    return serve_pedestal(state, world_x, world_y, COLOURS[blue_row]);
}
bool interact_with_w_tile(GameState& state, double world_x, double world_y) {
    return serve_pedestal(state, world_x, world_y, COLOURS[green_row]);
}
bool interact_with_y_tile(GameState& state, double world_x, double world_y) {
    return serve_pedestal(state, world_x, world_y, COLOURS[yellow_row]);
}
bool interact_with_r_tile(GameState& state, double world_x, double world_y) {
    return serve_pedestal(state, world_x, world_y, COLOURS[red_row]);
}

bool open_doors(GameState& state, double world_x, double world_y) {
    for (std::size_t row : DOOR_ORDER) {
        const Colour& colour = COLOURS[row];
        // The key's flag stays set, so one key opens every door of its colour, one door a press.
        if (state.*colour.has_key && open_door(state, world_x, world_y, colour)) return true;
    }
    return false;
}

bool interact_with_lever(GameState& state, double world_x, double world_y) {
    const std::array<Point, 4> probes{{{world_x - 24, world_y - 24},
                                       {world_x + 24, world_y - 24},
                                       {world_x - 24, world_y + 20},
                                       {world_x + 24, world_y + 20}}};
    for (const Point& point : probes) {
        const long long row = cell_index(point.y), col = cell_index(point.x);
        // Place and tile must both match: LEVER_TILE anywhere but in LEVER_CELL does nothing,
        // because the gate it opens is a fixed list of cells.
        if (row != LEVER_CELL.row || col != LEVER_CELL.col) continue;
        if (cell_at(state.text_map, row, col) != LEVER_TILE) continue;
        set_cell(state.text_map, row, col, PULLED_LEVER_TILE);
        // A gate cell that the level does not have is left alone.
        for (const CellPos& gate : LEVER_GATE) set_cell(state.text_map, gate.row, gate.col, U' ');
        return true;
    }
    return false;
}

void use_action(GameState& state) {
    // Camera plus screen position gives the character's centre in the world, the same sum update
    // uses for its frame.
    const double x = state.camera_x + state.character.x;
    const double y = state.camera_y + state.character.y;
    // The chain stops at the first pedestal served, so one press never spends two gems.
    if (interact_with_q_tile(state, x, y) || interact_with_w_tile(state, x, y) || interact_with_y_tile(state, x, y) ||
        interact_with_r_tile(state, x, y))
        return;
    if (open_doors(state, x, y)) return;
    interact_with_lever(state, x, y);
}
