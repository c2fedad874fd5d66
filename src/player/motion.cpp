#include "player/motion.h"

#include <array>
#include <cmath>

#include "level/legend.h"
#include "level/text_map.h"
#include "player/touch.h"
#include "state/game_state.h"

namespace {

constexpr const char* WALK_LEFT[2] = {"postava/character_green_walk_al.png", "postava/character_green_walk_bl.png"};
constexpr const char* WALK_RIGHT[2] = {"postava/character_green_walk_a.png", "postava/character_green_walk_b.png"};
// Standing still always shows the left-facing picture, whichever way the character last walked:
// that is the game's look, not a lost facing direction.
constexpr const char* STANDING = "postava/character_green_walk_al.png";
constexpr const char* JUMP_LEFT = "postava/character_green_jumpl.png";
constexpr const char* JUMP_RIGHT = "postava/character_green_jump.png";

// The foot line lies 27 pixels below the centre, the top line 27 above.
constexpr double FOOT = 27;

template <std::size_t N>
bool probe(GameState& state, const std::array<Point, N>& points) {
    for (const Point& point : points) {
        const char32_t tile = get_tile_at_world_pos(state, point.x, point.y);
        if (is_solid_tile(tile) || is_interactive_tile(tile)) {
            // The "hello" and "HELLO" trace lines are part of the game's diagnostics (players and
            // tests read them); they are printed on every probe that meets such a tile, by design.
            if (is_interactive_tile(tile)) say(state, "hello");
            return true;
        }
        if (is_nonsolid_tile(tile)) say(state, "HELLO");
    }
    return false;
}

// A fall whose foot line would cross more than one row in this frame first tries the top edge
// of every row it would pass over, nearest first, so that no floor is skipped. Gives the centre
// height of the landing there, if any.
std::optional<double> first_floor_passed(GameState& state, double x, double y, double new_y) {
    const long long from_row = cell_index(y + FOOT);
    const long long to_row = cell_index(new_y + FOOT);
    if (from_row < 0 || to_row < 0) return std::nullopt;  // out of any grid's reach
    for (long long row = from_row + 1; row < to_row; ++row) {
        const double landing = cell_edge(static_cast<double>(row)) - FOOT;
        if (check_collision_vertical(state, x, landing)) return landing;
    }
    return std::nullopt;
}

void land_on_row(GameState& state, double& y, double landing) {
    y = landing;
    state.character_velocity_y = 0;
    state.on_ground = true;
}

}  // namespace

std::vector<std::string> character_pictures() {
    return {WALK_RIGHT[0], WALK_RIGHT[1], WALK_LEFT[0], WALK_LEFT[1], JUMP_RIGHT, JUMP_LEFT};
}

bool check_collision_vertical(GameState& state, double new_x, double new_y) {
    return probe(state,
                 std::array<Point, 3>{{{new_x - 22, new_y + FOOT}, {new_x + 22, new_y + FOOT}, {new_x, new_y + FOOT}}});
}

bool check_collision_horizontal(GameState& state, double new_x, double new_y) {
    return probe(state, std::array<Point, 6>{{{new_x - 27, new_y - 22},
                                              {new_x + 27, new_y - 22},
                                              {new_x - 27, new_y},
                                              {new_x + 27, new_y},
                                              {new_x - 27, new_y + 17},
                                              {new_x + 27, new_y + 17}}});
}

void update_character_motion(GameState& state, double x, double y) {
    const double screen_x = state.character.x;
    const double screen_y = state.character.y;

    // Gravity and the vertical test.
    state.character_velocity_y += state.gravity;
    const double new_y = y + state.character_velocity_y;
    std::optional<double> passed;
    if (state.character_velocity_y > tile_size) passed = first_floor_passed(state, x, y, new_y);
    if (passed) {
        land_on_row(state, y, *passed);
    } else if (check_collision_vertical(state, x, new_y)) {
        if (state.character_velocity_y > 0) {
            land_on_row(state, y, cell_edge(static_cast<double>(cell_index(new_y + FOOT))) - FOOT);
        } else if (state.character_velocity_y < 0) {
            y = cell_edge(static_cast<double>(cell_index(new_y - FOOT) + 1)) + FOOT;
            state.character_velocity_y = 0;
        }
    } else {
        y = new_y;
        state.on_ground = false;
    }
    state.camera_y = y - screen_y;

    const bool left = platform::is_held(io(state), platform::HeldKey::left);
    const bool right = platform::is_held(io(state), platform::HeldKey::right);

    // The jump takes effect from the next frame's gravity step.
    if (platform::is_held(io(state), platform::HeldKey::up) && state.on_ground) {
        state.character_velocity_y = state.jump_strength;
        state.on_ground = false;
        platform::play_effect(io(state), state.jump_sound);
        state.character.image = left ? JUMP_LEFT : JUMP_RIGHT;
    }

    const int move = left ? -state.character_speed : (right ? state.character_speed : 0);

    if (state.on_ground) {
        if (move != 0) {
            state.animation_frame += state.animation_speed;
            const bool odd = static_cast<long long>(std::floor(state.animation_frame)) % 2 != 0;
            state.character.image = (move < 0 ? WALK_LEFT : WALK_RIGHT)[odd ? 1 : 0];
        } else {
            state.character.image = STANDING;
            state.animation_frame = 0;
        }
    }

    if (move != 0) {
        const double new_x = x + move;
        if (!check_collision_horizontal(state, new_x, y)) state.camera_x = new_x - screen_x;
    }
}
