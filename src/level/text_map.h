#pragma once
// Reading the level grid from the map file, and the grid as the game state sees it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/grid.h"

// Convenience for tests and tools: rows written as UTF-8 lines.
TextMap make_text_map_utf8(const std::vector<std::string>& rows);

struct MapLoadResult {
    std::optional<TextMap> map;
    std::string error;  // what went wrong, naming the file, when map is empty
};

namespace platform {
struct Platform;
}

// The level's two files, in the game's folder or in a level folder of their own.
inline constexpr const char* MAP_FILE = "textova_mapa.txt";
struct GameState;
// The path of one of the level's files (MAP_FILE, ENEMY_FILE) in the level folder played.
std::string level_file(const GameState& state, const char* name);

// The largest map file read: five times the largest map the game is tried on (50 MiB), whose
// grid alone takes four bytes a cell.
inline constexpr std::size_t MAP_FILE_LIMIT = std::size_t{256} << 20;

// Reads a map file: UTF-8, cut into rows at every line break. When `kept_bytes` is given, a map
// that loads leaves the file's bytes there.
MapLoadResult load_text_map(platform::Platform& p, const std::string& path, std::string* kept_bytes = nullptr);
// The same on bytes already in memory; `name` is used in the error text.
MapLoadResult parse_text_map(std::string_view bytes, std::string_view name);

std::string to_utf8(std::u32string_view text);

struct GameState;
// The tile of `text_map` at a world point; `X` where the cell does not exist.
char32_t get_tile_at_world_pos(const GameState& state, double world_x, double world_y);
// Where the character starts: the centre of the first `S`, else the screen centre.
std::pair<double, double> find_start_position(const GameState& state);
