#pragma once
#include <string>
#include <vector>

struct GameState;

// Every picture the character can show.
std::vector<std::string> character_pictures();

// True when a feet probe of a character centred at (new_x, new_y) lies in a blocking tile.
bool check_collision_vertical(GameState& state, double new_x, double new_y);
// The same with the side probes.
bool check_collision_horizontal(GameState& state, double new_x, double new_y);
// One frame of gravity, landing, jumping and walking from the world position (x, y) taken at the
// start of the frame. Moves the camera, which is what moves the character.
void update_character_motion(GameState& state, double x, double y);
