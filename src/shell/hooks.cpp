#include "shell/hooks.h"

#include "audio/sound.h"
#include "level/enemies.h"
#include "level/text_map.h"
#include "level/tile_animation.h"
#include "player/damage.h"
#include "player/motion.h"
#include "player/pickups.h"
#include "player/use_action.h"
#include "shell/startup.h"
#include "state/game_state.h"
#include "state/phases.h"
#include "state/rules.h"
#include "view/play_field.h"
#include "view/screens.h"

namespace {

// Steps 1 to 3 of both input hooks; gives true when the press was used up by them.
bool handle_phase_press(GameState& state) {
    const Phase phase = current_phase(state, PhaseOrder::won_first);
    if (phase == Phase::won && state.win_timer >= PROMPT_FRAMES) {
        reset_game(state);
        return true;
    }
    if (health_is_gone(state) && state.game_over_timer >= PROMPT_FRAMES) {
        reset_game(state);
        return true;
    }
    if (phase == Phase::title) {
        state.game_started = true;
        play_game_music(state);
        return true;
    }
    return false;
}

}  // namespace

void update(GameState& state) {
    switch (current_phase(state, PhaseOrder::won_first)) {
        case Phase::title: return;
        case Phase::won: state.win_timer += 1; return;
        case Phase::game_over: state.game_over_timer += 1; return;
        case Phase::playing: break;
    }
    update_invincibility(state);
    // One world position for the whole frame, even where a step below changes the state.
    const double x = state.camera_x + state.character.x;
    const double y = state.camera_y + state.character.y;
    check_pickups(state, x, y);
    check_damage_collision(state, x, y);
    check_enemy_collision(state, x, y);
    update_enemies(state);
    update_character_motion(state, x, y);
}

void set_fullscreen_mode(GameState& state) {
    // The flag is set only once the switch gives true, so a failed one is tried again at the next
    // draw.
    if (state.FULLSCREEN && !state.fullscreen_set && platform::switch_to_fullscreen(io(state)))
        state.fullscreen_set = true;
}

void draw(GameState& state) {
    set_fullscreen_mode(state);
    platform::fill_screen(io(state), {0, 0, 0});
    if (draw_full_screen(state)) return;
    draw_play_field(state);
}

void on_key_down(GameState& state, platform::Key key) {
    // Escape quits the game, which the frame loop does: it must not restart the game first.
    if (key == platform::Key::escape) return;
    if (handle_phase_press(state)) return;
    if (key == platform::Key::space) use_action(state);
}

void on_mouse_down(GameState& state, int, int) {
    handle_phase_press(state);
}

namespace {

// Everything that may run out of memory comes first; the state changes only once it all worked.
void restart(GameState& state) {
    std::string unused;
    std::optional<TextMap> map = read_level_map(state, true, unused);
    std::vector<Enemy> enemies = read_enemies(state);  // running out of memory stops the restart as a whole

    if (map) state.text_map = std::move(*map);
    state.game_started = false;
    state.current_health = state.max_health;
    state.game_over_timer = 0;
    state.win_timer = 0;
    state.coins = 0;
    for (const Colour& colour : COLOURS)
        state.*colour.has_key = state.*colour.has_gem = state.*colour.has_figure = false;
    const auto [start_x, start_y] = find_start_position(state);
    state.camera_x = start_x - state.character.x;
    state.camera_y = start_y - state.character.y;
    state.character_velocity_y = 0;
    state.on_ground = false;
    state.invincibility_timer = 0;
    state.enemies = std::move(enemies);
}

}  // namespace

void reset_game(GameState& state) {
    // When read_level runs out of memory, the timers still stand past the prompt, so a later press
    // can try again. Other kinds of exception pass through.
    try {
        restart(state);
    } catch (const std::bad_alloc&) {
        say(state, "Not enough memory to restart; the game goes on as it was");
    }
}

platform::Hooks make_hooks(GameState& state) {
    platform::Hooks hooks;
    // The callbacks hold a reference, so the state must outlive the hooks.
    hooks.update = [&state] { update(state); };
    hooks.draw = [&state] { draw(state); };
    hooks.on_key_down = [&state](platform::Key key) { on_key_down(state, key); };
    hooks.on_mouse_down = [&state](int x, int y) { on_mouse_down(state, x, y); };
    hooks.interval = [&state] { update_tile_animations(state); };
    hooks.interval_seconds = 0.125;
    return hooks;
}
