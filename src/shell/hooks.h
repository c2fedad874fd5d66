#pragma once
// The hooks the frame loop calls.

#include "platform/platform.h"

struct GameState;

void update(GameState& state);
void draw(GameState& state);
void on_key_down(GameState& state, platform::Key key);
void on_mouse_down(GameState& state, int x, int y);
void reset_game(GameState& state);
void set_fullscreen_mode(GameState& state);

// The hooks bound to one state, ready for the frame loop.
platform::Hooks make_hooks(GameState& state);
