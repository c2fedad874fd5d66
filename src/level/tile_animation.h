#pragma once
struct GameState;

// Called every 0.125 s in every phase: coins flip between `c` and `C` every 6 ticks, torches
// between `t` and `T` every 3.
void update_tile_animations(GameState& state);
