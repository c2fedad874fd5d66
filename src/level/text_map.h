#pragma once
// The level grid: rows of tile characters (one Unicode code point per cell), read from the map
// file and changed in place while the game runs.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CellPos {
    int row = 0;
    int col = 0;
    friend bool operator==(const CellPos&, const CellPos&) = default;
    friend auto operator<=>(const CellPos&, const CellPos&) = default;
};

// The pedestal characters, in the order their labels are drawn.
inline constexpr std::array<char32_t, 4> PEDESTAL_TILES{U'Q', U'W', U'Y', U'R'};

struct TextMap {
    std::vector<std::u32string> rows;
    // Where the animated and pedestal tiles are, so that a flip or the label layer visits only
    // those cells instead of the whole grid. Entries may be stale (the cell was cleared since);
    // users check the cell before acting. Each list is in row-major order.
    std::vector<CellPos> coin_cells;
    std::vector<CellPos> torch_cells;
    std::array<std::vector<CellPos>, 4> pedestal_cells;
};

// Builds a grid (with its indexes) from rows of code points.
TextMap make_text_map(std::vector<std::u32string> rows);
// Convenience for tests and tools: rows written as UTF-8 lines.
TextMap make_text_map_utf8(const std::vector<std::string>& rows);

struct MapLoadResult {
    std::optional<TextMap> map;
    std::string error;  // what went wrong, naming the file, when map is empty
};

// Reads a map file: UTF-8, cut into rows at every line break.
MapLoadResult load_text_map(const std::string& path);
// The same on bytes already in memory; `name` is used in the error text.
MapLoadResult parse_text_map(std::string_view bytes, std::string_view name);

// The cell's character, or nothing when the cell does not exist.
std::optional<char32_t> cell_at(const TextMap& map, long long row, long long col);
// Writes an existing cell; a cell that does not exist is left alone (rows never grow).
void set_cell(TextMap& map, long long row, long long col, char32_t tile);

// The cell index that holds a world coordinate: floor(v / 64), also for negative values.
// Far-off or non-finite values give an index that lies outside any grid.
long long cell_index(double world);

// The tile at a world point, or `X` outside the grid.
char32_t tile_at(const TextMap& map, double world_x, double world_y);

// The centre of the first `S`, row by row, left to right; nothing when there is none.
std::optional<std::pair<double, double>> find_start_cell(const TextMap& map);

std::string to_utf8(std::u32string_view text);

struct GameState;
// The tile of `text_map` at a world point; `X` where the cell does not exist.
char32_t get_tile_at_world_pos(const GameState& state, double world_x, double world_y);
// Where the character starts: the centre of the first `S`, else the screen centre.
std::pair<double, double> find_start_position(const GameState& state);
