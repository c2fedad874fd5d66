/*
 * Takes keys, gems, coins and hearts out of the level's text map when a touch corner of the
 * character lies on them. The public checks are thin: each names a colour or a set of tiles, and
 * take_tile finds the cell and blanks it. Changes go straight into the GameState, so a later check
 * in the same frame already sees the cells that earlier ones cleared. update calls check_pickups
 * in each playing frame, before the damage checks and the motion.
 */
#include "player/pickups.h"

#include <algorithm>
#include <optional>
#include <string>

#include "player/touch.h"
#include "state/game_state.h"
#include "state/rules.h"

namespace {

// Clears the first cell under a touch corner that holds one of `tiles`; cells that do not exist
// are skipped. Gives whether one was cleared.
bool take_tile(GameState& state, double world_x, double world_y, std::u32string_view tiles) {
    // The corners come in a fixed order: top left, top right, bottom left, bottom right. One call
    // clears one cell at most, so of two coins touched at once the second waits for a later frame.
    for (const Point& corner : touch_corners(world_x, world_y)) {
        const long long row = cell_index(corner.y), col = cell_index(corner.x);
        const std::optional<char32_t> tile = cell_at(state.text_map, row, col);
        if (tile && tiles.find(*tile) != std::u32string_view::npos) {
            // Blanking the cell is what makes an item count once; left in place it would be taken
            // again on every frame of contact.
            set_cell(state.text_map, row, col, U' ');
            return true;
        }
    }
    return false;
}

// A key or a gem of one colour: its flag, the gem sound and, for a gem, its line.
bool collect_item(GameState& state, double world_x, double world_y, char32_t tile, bool GameState::*flag,
                  const char* line) {
    if (!take_tile(state, world_x, world_y, std::u32string_view(&tile, 1))) return false;
    // The flag is a yes or no, not a count: a second key of the same colour vanishes with the
    // sound but adds nothing.
    state.*flag = true;
    platform::play_effect(io(state), state.gem_sound);
    if (line) say(state, line);
    return true;
}

bool collect_key(GameState& state, double world_x, double world_y, const Colour& colour) {
    return collect_item(state, world_x, world_y, colour.key, colour.has_key, nullptr);
}
bool collect_gem(GameState& state, double world_x, double world_y, const Colour& colour) {
    return collect_item(state, world_x, world_y, colour.gem, colour.has_gem, colour.gem_line);
}

}  // namespace

bool collect_blue_key(GameState& state, double world_x, double world_y) {
    return collect_key(state, world_x, world_y, COLOURS[blue_row]);
}
bool collect_green_key(GameState& state, double world_x, double world_y) {
    return collect_key(state, world_x, world_y, COLOURS[green_row]);
}
bool collect_red_key(GameState& state, double world_x, double world_y) {
    return collect_key(state, world_x, world_y, COLOURS[red_row]);
}
bool collect_yellow_key(GameState& state, double world_x, double world_y) {
    return collect_key(state, world_x, world_y, COLOURS[yellow_row]);
}

bool collect_coins(GameState& state, double world_x, double world_y) {
    if (!take_tile(state, world_x, world_y, COIN_TILES)) return false;
    state.coins += 1;
    platform::play_effect(io(state), state.coin_sound);
    return true;
}

bool collect_blue_gem(GameState& state, double world_x, double world_y) {
    return collect_gem(state, world_x, world_y, COLOURS[blue_row]);
}
bool collect_green_gem(GameState& state, double world_x, double world_y) {
    return collect_gem(state, world_x, world_y, COLOURS[green_row]);
}
bool collect_red_gem(GameState& state, double world_x, double world_y) {
    return collect_gem(state, world_x, world_y, COLOURS[red_row]);
}
bool collect_yellow_gem(GameState& state, double world_x, double world_y) {
    return collect_gem(state, world_x, world_y, COLOURS[yellow_row]);
}

bool check_heart_collision(GameState& state, double world_x, double world_y) {
    if (!take_tile(state, world_x, world_y, std::u32string_view(&HEART_TILE, 1))) return false;
    // Health stops at the maximum: with max_health 10, 9 becomes 10 and not 11. A heart touched at
    // full health is used up all the same.
    state.current_health = std::min(state.max_health, state.current_health + 2);
    say(state, "Heart collected! Health: " + std::to_string(state.current_health));
    return true;
}

void check_pickups(GameState& state, double world_x, double world_y) {
    // Most frames touch nothing to take: one look at the four corners spares the ten checks.
    const auto takeable = [](char32_t tile) {
        // This filter has to accept every tile the ten checks can take; one it misses would stay
        // in the level uncollected.
        for (const Colour& colour : COLOURS)
            if (tile == colour.key || tile == colour.gem) return true;
        return COIN_ANIMATION.shows(tile) || tile == HEART_TILE;
    };
    bool any = false;
    for (const Point& corner : touch_corners(world_x, world_y)) {
        const std::optional<char32_t> tile = cell_at(state.text_map, cell_index(corner.y), cell_index(corner.x));
        any = any || (tile && takeable(*tile));
    }
    if (!any) return;
    // Four corners reach at most four cells, so at most four items go in one frame, say a key
    // under one corner and a coin under another.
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
