#pragma once
// Levels for the benchmarks, made in memory. Every generated level looks the same around its
// start cell whatever its size (the content is a function of the offset from the start), so a
// frame on a 100x100 level and one on a 4,000x4,000 level draw the same picture and differ
// only in what lies outside the view.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "level/text_map.h"
#include "state/game_state.h"

namespace bench {

struct LevelPlan {
    int cols = 100;
    int rows = 100;
    double fill = 0.45;      // share of cells that hold a drawn tile
    double animated = 0.01;  // share of cells that are coins or torches (half each)
};

struct Level {
    TextMap map;
    std::vector<Enemy> enemies;
    int start_row = 0;
    int start_col = 0;
    std::size_t animated_cells = 0;
};

// A level with a long empty corridor through the start cell (rows start-1 and start) over a
// solid floor, so a character can walk both ways for thousands of pixels without touching
// anything; a fixed patrol of enemies and the four pedestals sit in view above it.
Level make_level(const LevelPlan& plan);

// The same kind of content as map file text: `rows` lines of `cols` ASCII tiles and '\n'.
std::string make_map_text(int cols, int rows);
// An enemy list of `lines` lines: mostly records, with a comment and a blank line now and then.
std::string make_enemy_text(std::size_t lines);

// A playing state over `map` at the given screen size, with the character at the centre of
// the cell (row, col). The platform pointer is left for the caller.
void set_up_playing_state(GameState& state, int width, int height);
void place_in_cell(GameState& state, int row, int col);

// The shipped level and its enemy list, as the game reads them.
struct ShippedLevel {
    TextMap map;
    std::vector<Enemy> enemies;
    std::size_t bytes = 0;
    std::string problem;  // empty when both files were read
};
ShippedLevel load_shipped_level(const std::string& map_path, const std::string& enemy_path);

}  // namespace bench
