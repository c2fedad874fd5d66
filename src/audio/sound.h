#pragma once
// The four effects and the three music cues.

#include <string>

struct GameState;

// Loads the four effects (all required), then tests the three tracks. Gives false with the
// reason when an effect cannot be loaded.
bool load_sounds(GameState& state, std::string& error);

void play_title_music(GameState& state);
void play_game_music(GameState& state);
void play_game_over_cue(GameState& state);
void play_victory_music(GameState& state);
