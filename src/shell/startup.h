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

// The level's map, read from the level folder the same way at start-up and at every restart; the
// state is left as it was. At start-up a map that cannot be read gives nothing, the reason in
// `error`, and the file's bytes go to `loaded_map_bytes`; a restart says why and takes the map as
// start-up read it. The enemy list is read on its own, later (read_enemies, load_enemies), so a
// start-up that stops before the enemies says nothing about them.
std::optional<TextMap> read_level_map(GameState& state, bool restarting, std::string& error);
