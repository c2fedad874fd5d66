#pragma once
// The space bar: serve a pedestal, open a door, pull the lever. And the pedestal labels.

struct GameState;

bool interact_with_q_tile(GameState& state, double world_x, double world_y);
bool interact_with_w_tile(GameState& state, double world_x, double world_y);
bool interact_with_y_tile(GameState& state, double world_x, double world_y);
bool interact_with_r_tile(GameState& state, double world_x, double world_y);
bool interact_with_lever(GameState& state, double world_x, double world_y);
// Opens the first lock of a held key's colour beside the character; true when one opened.
bool open_doors(GameState& state, double world_x, double world_y);

// Pedestals, then doors, then the lever; at most one of them acts.
void use_action(GameState& state);

void draw_text_above_q_tiles(GameState& state);
void draw_text_above_w_tiles(GameState& state);
void draw_text_above_y_tiles(GameState& state);
void draw_text_above_r_tiles(GameState& state);
