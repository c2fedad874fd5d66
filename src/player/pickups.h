#pragma once
// Keys, coins, gems and hearts, collected by touching them. Each check takes the frame's world
// position and gives true when it collected something.

#include "state/rules.h"  // the keys, gems and coins

struct GameState;

inline constexpr char32_t HEART_TILE = U's';

bool collect_blue_key(GameState& state, double world_x, double world_y);
bool collect_green_key(GameState& state, double world_x, double world_y);
bool collect_red_key(GameState& state, double world_x, double world_y);
bool collect_yellow_key(GameState& state, double world_x, double world_y);
bool collect_coins(GameState& state, double world_x, double world_y);
bool collect_blue_gem(GameState& state, double world_x, double world_y);
bool collect_green_gem(GameState& state, double world_x, double world_y);
bool collect_red_gem(GameState& state, double world_x, double world_y);
bool collect_yellow_gem(GameState& state, double world_x, double world_y);
bool check_heart_collision(GameState& state, double world_x, double world_y);

// All ten in their order, each tried whatever the ones before found.
void check_pickups(GameState& state, double world_x, double world_y);
