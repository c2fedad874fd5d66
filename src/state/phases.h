#pragma once
// The game phase is never stored: it is read off the state each time it is needed.

#include "state/game_state.h"

inline bool in_title_phase(const GameState& state) {
    return !state.game_started;
}
inline bool all_figures_unlocked(const GameState& state) {
    return state.has_pink_player && state.has_purple_player && state.has_yellow_player && state.has_green_player;
}
inline bool health_is_gone(const GameState& state) {
    return state.current_health <= 0;
}

enum class Phase { title, playing, game_over, won };

// The one place that decides the phase, for `update`, the input hooks and `draw` alike: won is
// tested before game over.
inline Phase current_phase(const GameState& state) {
    if (in_title_phase(state)) return Phase::title;
    if (all_figures_unlocked(state)) return Phase::won;
    if (health_is_gone(state)) return Phase::game_over;
    return Phase::playing;
}
