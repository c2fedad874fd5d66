/*
 * Collects keys, gems, coins and hearts by blanking the map cell under one of the character's four
 * touch corners and recording the gain in the game state. check_pickups first looks whether a
 * corner holds something to take, then runs the single checks, which share take_tile for the
 * search and the clearing. The map itself is the record of what is left: a blanked cell cannot be
 * collected again, so no list of taken items is kept.
 */
#include "player/pickups.h"

#include <algorithm>
#include <optional>
#include <string>

#include "player/touch.h"
#include "state/game_state.h"

namespace {

// Clears the first cell under a touch corner that holds one of `tiles`; cells that do not exist
// are skipped. Gives whether one was cleared.
bool take_tile(GameState& state, double world_x, double world_y, std::u32string_view tiles) {
    for (const Point& corner : touch_corners(world_x, world_y)) {
        const long long row = cell_index(corner.y), col = cell_index(corner.x);
        const std::optional<char32_t> tile = cell_at(state.text_map, row, col);
        if (tile && tiles.find(*tile) != std::u32string_view::npos) {
            // Stopping after one cell means that a call takes one item: with coins under two
            // corners, the first goes now and the second needs a later call, normally in the next
            // frame.
            set_cell(state.text_map, row, col, U' ');
            return true;
        }
    }
    return false;
}

bool collect_key(GameState& state, double world_x, double world_y, char32_t tile, bool& flag) {
    // The view covers just the parameter `tile`, which lives until the call is over. A second key
    // of the same colour is cleared too and leaves the flag true, since keys are not counted.
    if (!take_tile(state, world_x, world_y, std::u32string_view(&tile, 1))) return false;
    flag = true;
    platform::play_effect(io(state), state.gem_sound);
    return true;
}

bool collect_gem(GameState& state, double world_x, double world_y, char32_t tile, bool& flag, const char* line) {
    if (!take_tile(state, world_x, world_y, std::u32string_view(&tile, 1))) return false;
    flag = true;
    platform::play_effect(io(state), state.gem_sound);
    say(state, line);
    return true;
}

}  // namespace

bool collect_blue_key(GameState& state, double world_x, double world_y) {
    return collect_key(state, world_x, world_y, KEY_TILES[0], state.has_blue_key);
}
bool collect_green_key(GameState& state, double world_x, double world_y) {
    return collect_key(state, world_x, world_y, KEY_TILES[1], state.has_green_key);
}
bool collect_red_key(GameState& state, double world_x, double world_y) {
    return collect_key(state, world_x, world_y, KEY_TILES[2], state.has_red_key);
}
bool collect_yellow_key(GameState& state, double world_x, double world_y) {
    return collect_key(state, world_x, world_y, KEY_TILES[3], state.has_yellow_key);
}

bool collect_coins(GameState& state, double world_x, double world_y) {
    if (!take_tile(state, world_x, world_y, COIN_TILES)) return false;
    state.coins += 1;
    platform::play_effect(io(state), state.coin_sound);
    return true;
}

bool collect_blue_gem(GameState& state, double world_x, double world_y) {
    return collect_gem(state, world_x, world_y, GEM_TILES[0], state.has_blue_gem, "Blue gem collected!");
}
bool collect_green_gem(GameState& state, double world_x, double world_y) {
    return collect_gem(state, world_x, world_y, GEM_TILES[1], state.has_green_gem, "Green gem collected!");
}
bool collect_red_gem(GameState& state, double world_x, double world_y) {
    return collect_gem(state, world_x, world_y, GEM_TILES[2], state.has_red_gem, "Red gem collected!");
}
bool collect_yellow_gem(GameState& state, double world_x, double world_y) {
    return collect_gem(state, world_x, world_y, GEM_TILES[3], state.has_yellow_gem, "Yellow gem collected!");
}

bool check_heart_collision(GameState& state, double world_x, double world_y) {
    if (!take_tile(state, world_x, world_y, std::u32string_view(&HEART_TILE, 1))) return false;
    // Capped at the maximum: with max_health 10, health 9 gives min(10, 11) = 10. A heart touched
    // at full health is used up as well, because take_tile has already cleared it.
    state.current_health = std::min(state.max_health, state.current_health + 2);
    say(state, "Heart collected! Health: " + std::to_string(state.current_health));
    return true;
}

void check_pickups(GameState& state, double world_x, double world_y) {
    // Most frames touch nothing to take: one look at the four corners spares the ten checks.
    const auto takeable = [](char32_t tile) {
        // This test must accept every tile that the checks below take; a kind added there but not
        // here would be collected only while something else takeable is touched.
        return std::find(KEY_TILES.begin(), KEY_TILES.end(), tile) != KEY_TILES.end() ||
               std::find(GEM_TILES.begin(), GEM_TILES.end(), tile) != GEM_TILES.end() ||
               COIN_TILES.find(tile) != std::u32string_view::npos || tile == HEART_TILE;
    };
    bool any = false;
    for (const Point& corner : touch_corners(world_x, world_y)) {
        const std::optional<char32_t> tile = cell_at(state.text_map, cell_index(corner.y), cell_index(corner.x));
        any = any || (tile && takeable(*tile));
    }
    if (!any) return;
    // The results are ignored so that one frame can take different things from different corners.
    // Each check searches the corners again, as the one before may have blanked a cell.
    collect_blue_key(state, world_x, world_y);
    collect_green_key(state, world_x, world_y);
    collect_red_key(state, world_x, world_y);
    collect_yellow_key(state, world_x, world_y);
    collect_coins(state, world_x, world_y);
    collect_blue_gem(state, world_x, world_y);
    collect_green_gem(state, world_x, world_y);
    collect_red_gem(state, world_x, world_y);
    collect_yellow_gem(state, world_x, world_y);
    check_heart_collision(state, world_x, world_y);
}
