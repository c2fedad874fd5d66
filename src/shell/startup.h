#pragma once
// From process start to the frame loop.

#include <optional>

struct GameState;

inline constexpr const char* CHARACTER_START_PICTURE = "postava/character_green_walk_al.png";
inline constexpr const char* FONT_FILE = "FreeSansBold.ttf";

// Runs every start-up step up to the frame loop. Gives an exit status when start-up stopped
// (the reason already printed), or nothing when the game is ready to run. Running out of memory
// on the way stops it with a line too.
std::optional<int> start_up(GameState& state);

// Start-up, then the frame loop until it ends. Gives the process's exit status.
int run_game(GameState& state);

bool set_window_icon(GameState& state);
