#pragma once
// From process start to the frame loop.

#include <optional>
#include <string>
#include <vector>

#include "state/game_state.h"

inline constexpr const char* CHARACTER_START_PICTURE = "postava/character_green_walk_al.png";
inline constexpr const char* FONT_FILE = "FreeSansBold.ttf";

// Runs every start-up step up to the frame loop. Gives an exit status when start-up stopped
// (the reason already printed), or nothing when the game is ready to run. Running out of memory
// on the way stops it with a line too.
std::optional<int> start_up(GameState& state);

// Start-up, then the frame loop until it ends. Gives the process's exit status.
int run_game(GameState& state);

bool set_window_icon(GameState& state);

// The level's map and enemy list, read from the level folder for start-up and for every restart;
// the state is left as it was.
struct LoadedLevel {
    std::optional<TextMap> map;
    std::vector<Enemy> enemies;
};
// At start-up a map that cannot be read gives nothing, the reason in `error`, and the file's bytes
// go to `loaded_map_bytes`; a restart says why and takes the map as start-up read it. Enemy list
// faults are said and the enemies before them kept.
std::optional<LoadedLevel> read_level(GameState& state, bool restarting, std::string& error);
