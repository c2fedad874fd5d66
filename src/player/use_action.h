#pragma once
// The space bar: serve a pedestal, open a door, pull the lever. And the pedestal labels.

#include <array>

#include "state/grid.h"

struct GameState;

// The lever stands in one fixed cell of every level; pulling it clears the gate cells.
inline constexpr CellPos LEVER_CELL{2, 8};
inline constexpr std::array<CellPos, 2> LEVER_GATE{{{1, 12}, {2, 12}}};
inline constexpr char32_t LEVER_TILE = U'o', PULLED_LEVER_TILE = U'O';
// By colour (blue, green, red, yellow): the door each key opens, and the pedestal each gem serves.
inline constexpr std::array<char32_t, 4> DOOR_TILES{U']', U'>', U')', U'}'};
inline constexpr std::array<char32_t, 4> GEM_PEDESTALS{U'Q', U'W', U'R', U'Y'};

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
