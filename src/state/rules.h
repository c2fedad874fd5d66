#pragma once
// The game's rules as one table: the four colours (key, lock, gem, pedestal, figure, label and
// HUD pictures), the lever and its gate, the animated tiles and the interval clock. The game, the
// replay tools and the level checker all read them here, so that a rule changed here changes
// everywhere at once.

#include <array>
#include <cstddef>
#include <string_view>

#include "state/game_state.h"

// One colour: its key opens its locks, its gem frees its figure at its pedestals.
struct Colour {
    const char* name;    // "blue"
    const char* figure;  // the figure its gem frees: "pink"
    char32_t key, lock, gem, pedestal;
    bool GameState::*has_key;
    bool GameState::*has_gem;
    bool GameState::*has_figure;
    const char* label;  // drawn above its pedestals
    platform::Color label_colour;
    const char* key_picture;  // the HUD's icons of what is held
    const char* gem_picture;
    const char* figure_picture;
    const char* gem_line;      // said when its gem is taken
    const char* door_line;     // said when one of its locks opens
    const char* served_line;   // said when its gem frees the figure
    const char* missing_line;  // said at a pedestal without its gem
};

// The rows, by colour. The order is the HUD's for keys and gems and the order keys and gems are
// collected in.
enum ColourRow : std::size_t { blue_row, green_row, red_row, yellow_row };
// One colour a row, its fields in the order of Colour.
// clang-format off
inline constexpr std::array<Colour, 4> COLOURS{{
    {"blue", "pink", U'[', U']', U'V', U'Q',
     &GameState::has_blue_key, &GameState::has_blue_gem, &GameState::has_pink_player,
     "BLUE GEM", {0, 0, 255},
     "tiles/hud_key_blue.png", "tiles/gem_blue.png", "tiles/hud_player_pink.png",
     "Blue gem collected!", "Blue door unlocked!",
     "Q tile activated! Blue gem consumed. Pink player unlocked!", "Need blue gem to interact with Q tile!"},
    {"green", "purple", U'<', U'>', U'B', U'W',
     &GameState::has_green_key, &GameState::has_green_gem, &GameState::has_purple_player,
     "GREEN GEM", {0, 255, 0},
     "tiles/hud_key_green.png", "tiles/gem_green.png", "tiles/hud_player_purple.png",
     "Green gem collected!", "Green door unlocked!",
     "W tile activated! Green gem consumed. Purple player unlocked!", "Need green gem to interact with W tile!"},
    {"red", "green", U'(', U')', U'N', U'R',
     &GameState::has_red_key, &GameState::has_red_gem, &GameState::has_green_player,
     "RED GEM", {255, 0, 0},
     "tiles/hud_key_red.png", "tiles/gem_red.png", "tiles/hud_player_green.png",
     "Red gem collected!", "Red door unlocked!",
     "R tile activated! Red gem consumed. Green player unlocked!", "Need red gem to interact with R tile!"},
    {"yellow", "yellow", U'{', U'}', U'M', U'Y',
     &GameState::has_yellow_key, &GameState::has_yellow_gem, &GameState::has_yellow_player,
     "YELLOW GEM", {255, 255, 0},
     "tiles/hud_key_yellow.png", "tiles/gem_yellow.png", "tiles/hud_player_yellow.png",
     "Yellow gem collected!", "Yellow door unlocked!",
     "Y tile activated! Yellow gem consumed. Yellow player unlocked!", "Need yellow gem to interact with Y tile!"},
}};
// clang-format on

// The figures' order (pink, purple, yellow, green): the pedestals are tried, their labels drawn
// and the figures shown on the HUD in it.
inline constexpr std::array<std::size_t, 4> FIGURE_ORDER{blue_row, green_row, yellow_row, red_row};
// The order the locks beside the character are tried in when the use key is pressed.
inline constexpr std::array<std::size_t, 4> DOOR_ORDER{blue_row, red_row, yellow_row, green_row};

// The table's tiles of one kind as a list by colour, for code that looks for any of them.
constexpr std::array<char32_t, 4> tiles_by_colour(char32_t Colour::*kind) {
    std::array<char32_t, 4> tiles{};
    for (std::size_t i = 0; i < COLOURS.size(); ++i) tiles[i] = COLOURS[i].*kind;
    return tiles;
}
inline constexpr std::array<char32_t, 4> KEY_TILES = tiles_by_colour(&Colour::key);
inline constexpr std::array<char32_t, 4> DOOR_TILES = tiles_by_colour(&Colour::lock);
inline constexpr std::array<char32_t, 4> GEM_TILES = tiles_by_colour(&Colour::gem);
inline constexpr std::array<char32_t, 4> GEM_PEDESTALS = tiles_by_colour(&Colour::pedestal);

// The lever stands in one fixed cell of every level; pulling it clears the gate cells.
inline constexpr CellPos LEVER_CELL{2, 8};
inline constexpr std::array<CellPos, 2> LEVER_GATE{{{1, 12}, {2, 12}}};
inline constexpr char32_t LEVER_TILE = U'o', PULLED_LEVER_TILE = U'O';

// A tile that flips between two pictures every few interval ticks.
struct Animation {
    char32_t first, second;
    int ticks_per_flip;
    constexpr bool shows(char32_t tile) const { return tile == first || tile == second; }
};
inline constexpr Animation COIN_ANIMATION{U'c', U'C', 6};
inline constexpr Animation TORCH_ANIMATION{U't', U'T', 3};
inline constexpr char32_t COIN_FRAMES[]{COIN_ANIMATION.first, COIN_ANIMATION.second};
inline constexpr std::u32string_view COIN_TILES{COIN_FRAMES, 2};

constexpr bool is_animated_tile(char32_t tile) {
    return COIN_ANIMATION.shows(tile) || TORCH_ANIMATION.shows(tile);
}

// The interval clock that drives the animations in a recorded run, a replay or a search: the k-th
// call (from 1) is due at k * 0.125 s, so it runs before the first update numbered 7.5 k or later
// (updates count from 0). Gives whether one more call is due before update `update` when `calls`
// have been made; a caller makes calls while it says so, then runs the update.
constexpr bool interval_call_due(long long calls, long long update) {
    return 15 * (calls + 1) <= 2 * update;
}
