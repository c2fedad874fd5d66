#pragma once
// The level grid: rows of tile characters (one Unicode code point per cell), read from the map
// file and changed in place while the game runs.

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The edge of one cell in world pixels. Every conversion between cells and world positions uses it.
inline constexpr int tile_size = 64;

// The world coordinate of the top or left edge of cell `index` (a row or a column).
constexpr double cell_edge(double index) {
    return index * tile_size;
}
// The world coordinate of the centre of cell `index`.
constexpr double cell_centre(double index) {
    return index * tile_size + tile_size / 2;
}

struct CellPos {
    int row = 0;
    int col = 0;
    friend bool operator==(const CellPos&, const CellPos&) = default;
    friend auto operator<=>(const CellPos&, const CellPos&) = default;
};

// Changes to the grid are counted in square blocks of this many cells, so that a picture made of
// a block (the view's cached tile layer) knows when it must be made again.
inline constexpr int change_block = 8;

// A number of its own for every grid value: a copy or a move takes a fresh one, so whatever keeps
// pictures of a grid sees at once when the grid was replaced (a restart) rather than changed.
class GridIdentity {
public:
    GridIdentity() : value_(next()) {}
    GridIdentity(const GridIdentity&) : value_(next()) {}
    GridIdentity& operator=(const GridIdentity&) {
        value_ = next();
        return *this;
    }
    std::uint64_t value() const { return value_; }

private:
    static std::uint64_t next();
    std::uint64_t value_;
};

struct TextMap {
    std::vector<std::u32string> rows;
    // Where the animated and pedestal tiles are, so that a flip or the label layer visits only
    // those cells instead of the whole grid. Entries may be stale (the cell was cleared since);
    // users check the cell before acting. Each list is in row-major order.
    std::vector<CellPos> coin_cells;
    std::vector<CellPos> torch_cells;
    std::array<std::vector<CellPos>, 4> pedestal_cells;  // by colour, as the rows of COLOURS (state/rules.h)
    GridIdentity identity;
    // Changes made through set_cell, per block of change_block x change_block cells, row-major,
    // made on the first change. The coin and torch flips are not counted: the view draws those
    // cells every frame.
    std::vector<std::uint32_t> block_changes;
    std::size_t block_cols = 0;
};

// Builds a grid (with its indexes) from rows of code points.
TextMap make_text_map(std::vector<std::u32string> rows);

// The cell's character, or nothing when the cell does not exist. Inline: every frame asks it
// dozens of times.
inline std::optional<char32_t> cell_at(const TextMap& map, long long row, long long col) {
    if (row < 0 || row >= static_cast<long long>(map.rows.size())) return std::nullopt;
    const std::u32string& cells = map.rows[static_cast<std::size_t>(row)];
    if (col < 0 || col >= static_cast<long long>(cells.size())) return std::nullopt;
    return cells[static_cast<std::size_t>(col)];
}
// Writes an existing cell; a cell that does not exist is left alone (rows never grow).
void set_cell(TextMap& map, long long row, long long col, char32_t tile);

// How often the cells of the block (block_row, block_col) have been changed by set_cell.
std::uint32_t block_changes(const TextMap& map, long long block_row, long long block_col);
// The most cells any row has.
std::size_t widest_row(const TextMap& map);

// The cell index that holds a world coordinate: floor(v / tile_size), also for negative values.
// Far-off or non-finite values give an index that lies outside any grid.
inline long long cell_index(double world) {
    const double cell = std::floor(world / tile_size);
    if (!(cell > -1e15 && cell < 1e15)) return -1;
    return static_cast<long long>(cell);
}

// The tile at a world point, or `X` outside the grid.
inline char32_t tile_at(const TextMap& map, double world_x, double world_y) {
    return cell_at(map, cell_index(world_y), cell_index(world_x)).value_or(U'X');
}

// The centre of the first `S`, row by row, left to right; nothing when there is none.
std::optional<std::pair<double, double>> find_start_cell(const TextMap& map);
