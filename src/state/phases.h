#pragma once
// The game phase is never stored: it is read off the state each time it is needed.

#include "state/game_state.h"
#include "state/rules.h"

inline bool in_title_phase(const GameState& state) {
    return !state.game_started;
}
inline bool all_figures_unlocked(const GameState& state) {
    for (const Colour& colour : COLOURS)
        if (!(state.*colour.has_figure)) return false;
    return true;
}
inline bool health_is_gone(const GameState& state) {
    return state.current_health <= 0;
}

enum class Phase { title, playing, game_over, won };

// Which end phase holds when both do: a fourth figure served with no health left (a space bar
// press during the game-over wait). `update` and the input hooks count and restart it as a
// victory; `draw` keeps the game-over screen the player has been looking at, without its prompt
// and without the victory music.
enum class PhaseOrder { won_first, game_over_first };

// The one place that decides the phase; every caller names the order it reads the phases in.
inline Phase current_phase(const GameState& state, PhaseOrder order) {
    if (in_title_phase(state)) return Phase::title;
    const bool won = all_figures_unlocked(state), over = health_is_gone(state);
    if (won && (order == PhaseOrder::won_first || !over)) return Phase::won;
    if (over) return Phase::game_over;
    return Phase::playing;
}
