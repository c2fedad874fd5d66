#pragma once
// The space bar: serve a pedestal, open a door, pull the lever.

#include "state/rules.h"  // the lever, the locks and the pedestals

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
