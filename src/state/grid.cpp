/*
 * Builds the tile grid, changes single cells and finds the start cell, keeping what is derived
 * from the grid in step with it. make_text_map fills the coin, torch and pedestal lists in one
 * pass. Later writes go through set_cell, which adds to those lists without removing old entries
 * and raises a counter per block, which block_changes reads back.
 */
#include "state/grid.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "state/rules.h"

namespace {

int pedestal_slot(char32_t tile) {
    for (std::size_t i = 0; i < COLOURS.size(); ++i)
        if (COLOURS[i].pedestal == tile) return static_cast<int>(i);
    return -1;
}

// Keeps a row-major list sorted when a cell is added after loading.
void insert_sorted(std::vector<CellPos>& cells, CellPos pos) {
    auto at = std::lower_bound(cells.begin(), cells.end(), pos);
    // A cleared cell keeps its entry, so putting a coin back finds it here; without the test the
    // cell would be listed twice.
    if (at == cells.end() || *at != pos) cells.insert(at, pos);
}

// What make_text_map indexes an ASCII tile as: 0 nothing, 1 coin, 2 torch, 3 + slot a pedestal.
constexpr std::array<unsigned char, 128> INDEX_KIND = [] {
    std::array<unsigned char, 128> kinds{};
    kinds[COIN_ANIMATION.first] = kinds[COIN_ANIMATION.second] = 1;
    kinds[TORCH_ANIMATION.first] = kinds[TORCH_ANIMATION.second] = 2;
    // The table is built at compile time, so a pedestal character of 128 or above would fail to
    // compile.
    for (std::size_t i = 0; i < COLOURS.size(); ++i) kinds[COLOURS[i].pedestal] = static_cast<unsigned char>(3 + i);
    return kinds;
}();
}  // namespace

TextMap make_text_map(std::vector<std::u32string> rows) {
    TextMap map;
    map.rows = std::move(rows);
    // Visiting cells in row-major order leaves each list sorted, which the binary search in
    // insert_sorted relies on.
    for (int r = 0; r < static_cast<int>(map.rows.size()); ++r) {
        const std::u32string& row = map.rows[r];
        for (int c = 0; c < static_cast<int>(row.size()); ++c) {
            const char32_t tile = row[c];
            if (tile >= 0x80) continue;
            switch (const int kind = INDEX_KIND[tile]) {
                case 0: break;
                case 1: map.coin_cells.push_back({r, c}); break;
                case 2: map.torch_cells.push_back({r, c}); break;
                default: map.pedestal_cells[static_cast<std::size_t>(kind - 3)].push_back({r, c}); break;
            }
        }
    }
    return map;
}

std::uint64_t GridIdentity::next() {
    static std::atomic<std::uint64_t> last{0};
    // Atomic, so two threads cannot draw the same number; the first one given is 1.
    return ++last;
}

std::size_t widest_row(const TextMap& map) {
    std::size_t widest = 0;
    for (const std::u32string& row : map.rows) widest = std::max(widest, row.size());
    return widest;
}

std::uint32_t block_changes(const TextMap& map, long long block_row, long long block_col) {
    // Without the column check, a column too far right would read a block of the next row.
    if (map.block_cols == 0 || block_row < 0 || block_col < 0 || block_col >= static_cast<long long>(map.block_cols))
        return 0;
    const std::size_t at = static_cast<std::size_t>(block_row) * map.block_cols + static_cast<std::size_t>(block_col);
    return at < map.block_changes.size() ? map.block_changes[at] : 0;
}

void set_cell(TextMap& map, long long row, long long col, char32_t tile) {
    const std::optional<char32_t> before = cell_at(map, row, col);
    if (!before) return;
    map.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = tile;
    // Writing the tile already there counts as no change.
    if (*before != tile) {
        if (map.block_cols == 0) {
            // Rows never grow, so the block grid made at the first change fits for good.
            constexpr std::size_t block = change_block;
            // Rounds up: a widest row of 20 cells gives (20 + 7) / 8 = 3 blocks.
            map.block_cols = (widest_row(map) + block - 1) / block;
            map.block_changes.assign((map.rows.size() + block - 1) / block * map.block_cols, 0);
        }
        // With 3 blocks across, row 9, column 17 falls in block 1 * 3 + 2 = 5.
        ++map.block_changes[static_cast<std::size_t>(row / change_block) * map.block_cols +
                            static_cast<std::size_t>(col / change_block)];
    }
    const CellPos pos{static_cast<int>(row), static_cast<int>(col)};
    if (COIN_ANIMATION.shows(tile))
        insert_sorted(map.coin_cells, pos);
    else if (TORCH_ANIMATION.shows(tile))
        insert_sorted(map.torch_cells, pos);
    else if (int slot = pedestal_slot(tile); slot >= 0)
        insert_sorted(map.pedestal_cells[slot], pos);
}

std::optional<std::pair<double, double>> find_start_cell(const TextMap& map) {
    for (std::size_t r = 0; r < map.rows.size(); ++r) {
        const std::size_t c = map.rows[r].find(U'S');
        // The pair is x, then y: column 2, row 3 gives 160, 224.
        if (c != std::u32string::npos)
            return std::pair{cell_centre(static_cast<double>(c)), cell_centre(static_cast<double>(r))};
    }
    return std::nullopt;
}
