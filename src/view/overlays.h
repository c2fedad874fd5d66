#pragma once
// What is drawn over the tile layer: the enemies and the labels above the pedestals.

struct GameState;

// Every enemy near enough to the screen, in its walking picture.
void draw_enemies(GameState& state);

// One colour's pedestal labels ("BLUE GEM" above each Q, ...), for the pedestals on the screen.
void draw_text_above_q_tiles(GameState& state);
void draw_text_above_w_tiles(GameState& state);
void draw_text_above_y_tiles(GameState& state);
void draw_text_above_r_tiles(GameState& state);
