#pragma once
// The three full screens that replace the play field.

#include <string_view>

#include "platform/platform.h"

struct GameState;

inline constexpr std::string_view CONTROLS_LINE =
    "Controls: left/right arrow - movement, up - jumping, space - use/interact";
inline constexpr std::string_view CREDIT_LINE = "Made by the Four Figures team";
inline constexpr std::string_view CONTINUE_PROMPT = "Press any key or click to continue...";
inline constexpr const char* TITLE_PICTURE = "images/intro_image.jpg";
inline constexpr int PROMPT_FRAMES = 180;

// Draws the title, game-over or victory screen when one applies (tested in that order) and
// gives whether it did; the play field is skipped then.
bool draw_full_screen(GameState& state);

void draw_title_screen(GameState& state);
void draw_game_over_screen(GameState& state);
void draw_victory_screen(GameState& state);

// Text whose rectangle is centred on (cx, cy).
void draw_text_centred(GameState& state, platform::Font font, std::string_view text, platform::Color color, int cx,
                       int cy);
