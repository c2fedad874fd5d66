#pragma once
#include <string>
#include <vector>

struct GameState;

// The inventory row, the coin digit and the health hearts, in screen coordinates.
void draw_hud(GameState& state);
void draw_health_hearts(GameState& state);
// Every picture the heads-up display can show.
std::vector<std::string> hud_pictures();
