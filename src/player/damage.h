#pragma once
#include <string_view>

struct GameState;

inline constexpr int INVINCIBILITY_FRAMES = 96;

// A hit: one half heart less, a knock upwards, 96 frames of invincibility, the hurt sound and the
// hit line, which begins with `line_start` and goes on with the health and the invincibility.
void apply_damage(GameState& state, std::string_view line_start);
// Contact with an enemy: its centre less than a cell away on both axes.
bool check_enemy_collision(GameState& state, double world_x, double world_y);
// Spikes and lava under the touch corners.
bool check_damage_collision(GameState& state, double world_x, double world_y);
// Once per playing frame, before any check.
void update_invincibility(GameState& state);
// Whether the character is drawn this frame (it blinks while invincible).
bool character_visible(const GameState& state);
