/*
 * Turns contact with harmful tiles and enemies into lost health, and keeps the countdown that
 * limits how often this can happen. Both collision checks go through apply_damage, which restarts
 * the countdown, so after a tile hit an enemy touched in the same frame is only reported as
 * blocked. update_invincibility runs the countdown down, and character_visible derives the
 * blinking from it.
 */
#include "player/damage.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "level/legend.h"
#include "level/text_map.h"
#include "player/touch.h"
#include "state/game_state.h"

void apply_damage(GameState& state, std::string_view line_start) {
    state.current_health = std::max(0, state.current_health - 1);
    // The speed is replaced, not added to, so a fast fall does not weaken the knock.
    state.character_velocity_y = state.jump_strength;
    state.invincibility_timer = INVINCIBILITY_FRAMES;
    platform::play_effect(io(state), state.hurt_sound);
    say(state, std::string(line_start) + std::to_string(state.current_health) + ", invincible for " +
                   std::to_string(INVINCIBILITY_FRAMES) + " ticks");
}

bool check_damage_collision(GameState& state, double world_x, double world_y) {
    for (const Point& corner : touch_corners(world_x, world_y)) {
        if (!is_damage_tile(get_tile_at_world_pos(state, corner.x, corner.y))) continue;
        if (state.invincibility_timer <= 0) {
            apply_damage(state, "Damage taken! Health: ");
            return true;
        }
        say(state,
            "Damage blocked by invincibility! " + std::to_string(state.invincibility_timer) + " ticks remaining");
    }
    return false;
}

void update_invincibility(GameState& state) {
    if (state.invincibility_timer <= 0) return;
    state.invincibility_timer -= 1;
    // After a hit sets 96, the first count gives 95, so the lines come at 88, 80 and so on down to
    // 0, when hits count again.
    if (state.invincibility_timer % 8 == 0)
        say(state, "Invincible: " + std::to_string(state.invincibility_timer) + " ticks remaining");
}

bool character_visible(const GameState& state) {
    return state.invincibility_timer <= 0 || state.invincibility_timer % 2 == 0;
}

bool check_enemy_collision(GameState& state, double world_x, double world_y) {
    for (const Enemy& enemy : state.enemies) {
        if (std::abs(world_x - enemy.x) < tile_size && std::abs(world_y - enemy.y) < tile_size) {
            if (state.invincibility_timer <= 0) {
                apply_damage(state, "Enemy damage taken! Health: ");
                return true;
            }
            say(state, "Enemy damage blocked by invincibility! " + std::to_string(state.invincibility_timer) +
                           " ticks remaining");
        }
    }
    return false;
}
