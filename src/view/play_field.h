#pragma once
struct GameState;

// The frame of the playing phase: tiles, enemies, pedestal labels, the character, the HUD.
void draw_play_field(GameState& state);
// The level as the camera sees it, without the character and the HUD: tiles, enemies, labels.
void draw_world(GameState& state);
// The tile layer alone.
void draw_tiles(GameState& state);
