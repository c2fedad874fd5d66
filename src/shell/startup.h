#pragma once
// From process start to the frame loop.

#include <istream>
#include <optional>

struct GameState;

inline constexpr const char* CHARACTER_START_PICTURE = "postava/character_green_walk_al.png";
inline constexpr const char* FONT_FILE = "FreeSansBold.ttf";

// Runs every start-up step up to the frame loop. Gives an exit status when start-up stopped
// (the reason already printed), or nothing when the game is ready to run. `input` is where the
// missing-folder prompt waits for its line.
std::optional<int> start_up(GameState& state, std::istream& input);

// Start-up, then the frame loop until it ends. Gives the process's exit status.
int run_game(GameState& state, std::istream& input);

bool set_window_icon(GameState& state);
