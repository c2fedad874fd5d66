// Checks of the shipped level files as the game reads them: only known tiles, every tile of the
// legend and every enemy type in use, enemies on their rows and clear of walls, the lever and its
// gate where the game expects them. That the level can be won is shown by the winning replay.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <string>

#include "level/enemies.h"
#include "level/legend.h"
#include "level/text_map.h"
#include "player/use_action.h"
#include "replay.h"
#include "shell/hooks.h"
#include "support/fixture.h"
#include "state/rules.h"

namespace {

struct ShippedLevel : ::testing::Test {
    void SetUp() override {
        platform::Platform io;
        MapLoadResult loaded = load_text_map(io, (replay::assets_folder() / "textova_mapa.txt").string());
        ASSERT_TRUE(loaded.map) << loaded.error;
        map = std::move(*loaded.map);
        EnemyListResult list = parse_enemy_list(replay::read_text_file(replay::assets_folder() / "enemy.txt"));
        ASSERT_FALSE(list.error) << *list.error;
        enemies = std::move(list.enemies);
    }

    char32_t at(int row, int col) const { return cell_at(map, row, col).value_or(U'X'); }
    std::map<char32_t, std::vector<CellPos>> cells_by_tile() const {
        std::map<char32_t, std::vector<CellPos>> found;
        for (std::size_t r = 0; r < map.rows.size(); ++r)
            for (std::size_t c = 0; c < map.rows[r].size(); ++c)
                found[map.rows[r][c]].push_back({static_cast<int>(r), static_cast<int>(c)});
        return found;
    }
    static std::string name(char32_t tile) { return "'" + to_utf8(std::u32string(1, tile)) + "'"; }

    TextMap map;
    std::vector<Enemy> enemies;
};

TEST_F(ShippedLevel, IsARectangleOfAtLeast120By24) {
    ASSERT_GE(map.rows.size(), 24u);
    for (std::size_t r = 0; r < map.rows.size(); ++r) EXPECT_EQ(map.rows[r].size(), map.rows[0].size()) << "row " << r;
    EXPECT_GE(map.rows[0].size(), 120u);
}

TEST_F(ShippedLevel, UsesOnlyKnownTilesAndEveryOneOfThem) {
    std::set<char32_t> known{U' ', U'S'};
    for (const LegendEntry& entry : tile_legend()) known.insert(entry.tile);
    const auto found = cells_by_tile();
    for (const auto& [tile, cells] : found)
        EXPECT_TRUE(known.count(tile)) << name(tile) << " at row " << cells[0].row << ", column " << cells[0].col;
    // The coin, the torch and the lever count in either of their pictures.
    for (char32_t tile : known) {
        if (tile == U'C' || tile == U'T' || tile == U'O' || tile == U' ') continue;
        const bool present = found.count(tile) || (tile == U'c' && found.count(U'C')) ||
                             (tile == U't' && found.count(U'T')) || (tile == U'o' && found.count(U'O'));
        EXPECT_TRUE(present) << name(tile) << " is never used";
    }
}

TEST_F(ShippedLevel, HasOneStartOneOfEachGemAndPedestalAndAKeyForEveryLock) {
    const auto found = cells_by_tile();
    const auto count = [&](char32_t tile) { return found.count(tile) ? found.at(tile).size() : 0u; };
    EXPECT_EQ(count(U'S'), 1u);
    for (char32_t tile : std::u32string_view(U"VBNMQWYR")) EXPECT_EQ(count(tile), 1u) << name(tile);
    for (auto [lock, key] : {std::pair{U']', U'['}, {U'>', U'<'}, {U')', U'('}, {U'}', U'{'}}) {
        EXPECT_GE(count(lock), 1u) << name(lock);
        EXPECT_GE(count(key), 1u) << name(key) << " opens " << name(lock);
    }
}

TEST_F(ShippedLevel, PedestalsStandTogetherOnOneFloor) {
    const auto found = cells_by_tile();
    std::vector<CellPos> pedestals;
    for (const char32_t tile : GEM_PEDESTALS) {
        ASSERT_TRUE(found.count(tile)) << name(tile);
        pedestals.push_back(found.at(tile).front());
    }
    for (const CellPos& p : pedestals) {
        EXPECT_EQ(p.row, pedestals[0].row);
        EXPECT_LE(std::abs(p.col - pedestals[0].col), 12) << "more than a screen apart";
        EXPECT_TRUE(is_solid_tile(at(p.row + 1, p.col))) << "a pedestal must stand on the ground";
        // The label is drawn in the cell above: keep it clear.
        EXPECT_EQ(at(p.row - 1, p.col), U' ');
    }
}

TEST_F(ShippedLevel, LeverAndGateSitWhereTheGameExpectsThem) {
    EXPECT_EQ(at(2, 8), U'o');
    // The gate: two blocking cells that no key opens, under a solid cell, so the lever is the way.
    for (int row : {0, 1, 2}) {
        EXPECT_TRUE(is_solid_tile(at(row, 12))) << "row " << row << " of column 12";
        EXPECT_FALSE(is_interactive_tile(at(row, 12))) << "row " << row << " of column 12";
    }
    // The character reaches the lever standing on the floor below it.
    EXPECT_TRUE(is_solid_tile(at(3, 8)));
    EXPECT_FALSE(is_solid_tile(at(1, 8)));
}

TEST_F(ShippedLevel, DoorsHaveWallAboveThem) {
    // A lock and the cell above it open together: anything above that would let the character over.
    for (const auto& [tile, cells] : cells_by_tile()) {
        if (!is_interactive_tile(tile)) continue;
        for (const CellPos& lock : cells) {
            EXPECT_TRUE(is_solid_tile(at(lock.row - 1, lock.col))) << name(tile) << " at column " << lock.col;
            EXPECT_TRUE(is_solid_tile(at(lock.row - 2, lock.col))) << name(tile) << " at column " << lock.col;
            EXPECT_TRUE(is_solid_tile(at(lock.row + 1, lock.col))) << name(tile) << " needs a floor";
        }
    }
}

TEST_F(ShippedLevel, EnemiesOfAllFourTypesPatrolOpenRowsInsideTheMap) {
    std::set<std::string> types;
    for (const Enemy& enemy : enemies) {
        types.insert(enemy.type);
        SCOPED_TRACE(enemy.type + " on row " + std::to_string(enemy.row));
        EXPECT_NE(enemy_picture(enemy), nullptr) << "an enemy the game cannot draw";
        ASSERT_GE(enemy.row, 0);
        ASSERT_LT(enemy.row, static_cast<int>(map.rows.size()));
        EXPECT_GE(enemy.col_start, 0);
        EXPECT_LT(enemy.col_start, enemy.col_end) << "it would swing on the spot";
        EXPECT_LT(enemy.col_end, static_cast<int>(map.rows[enemy.row].size()));
        EXPECT_GT(enemy.speed, 0);
        for (int col = enemy.col_start; col <= enemy.col_end; ++col)
            EXPECT_FALSE(is_solid_tile(at(enemy.row, col)) || is_interactive_tile(at(enemy.row, col)))
                << "walks through a wall at column " << col;
    }
    EXPECT_EQ(types, (std::set<std::string>{"bee", "fly", "slime", "snail"}));
}

// Every place a character can stand keeps the outside of the grid (drawn as black) off the screen
// beside and below it, and above it, at every common size up to 2560x1440. Where a character can
// stand is found from the start by the moves the jump measurements allow (one row up, a few
// columns across, any drop), with every door and the lever's gate open. The one exception is the
// lever's vault: the lever only works at row 2, column 8, which puts the vault against the grid's
// top-left corner.
TEST_F(ShippedLevel, NoPlaceToStandShowsTheOutsideOfTheGrid) {
    const int rows = static_cast<int>(map.rows.size()), cols = static_cast<int>(map.rows[0].size());
    const auto open = [&](int r, int c) {
        if (r < 0 || r >= rows || c < 0 || c >= cols) return false;
        if (c == 12 && (r == 1 || r == 2)) return true;  // the gate the lever opens
        const char32_t t = at(r, c);
        return !is_solid_tile(t) || is_interactive_tile(t);
    };
    const auto standable = [&](int r, int c) { return open(r, c) && !open(r + 1, c) && !is_interactive_tile(at(r + 1, c)); };
    const auto clear_row = [&](int r, int c0, int c1) {
        for (int c = std::min(c0, c1); c <= std::max(c0, c1); ++c)
            if (!open(r, c)) return false;
        return true;
    };
    const auto clear_col = [&](int c, int r0, int r1) {
        for (int r = std::min(r0, r1); r <= std::max(r0, r1); ++r)
            if (!open(r, c)) return false;
        return true;
    };
    CellPos start{-1, -1};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (at(r, c) == U'S' && start.row < 0) start = {r, c};
    ASSERT_GE(start.row, 0);
    while (!standable(start.row, start.col)) ++start.row;  // the start tile may float: the character falls

    std::vector<std::vector<bool>> reached(static_cast<std::size_t>(rows), std::vector<bool>(static_cast<std::size_t>(cols)));
    std::deque<CellPos> todo{start};
    reached[static_cast<std::size_t>(start.row)][static_cast<std::size_t>(start.col)] = true;
    while (!todo.empty()) {
        const CellPos from = todo.front();
        todo.pop_front();
        for (int r = std::max(0, from.row - 2); r < rows; ++r) {
            // A drop carries the character further; a climb of two rows is just possible straight up.
            const int reach = r == from.row - 2 ? 1 : 3 + std::max(0, r - from.row);
            for (int c = std::max(0, from.col - reach); c <= std::min(cols - 1, from.col + reach); ++c) {
                if (reached[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] || !standable(r, c)) continue;
                // Up: rise in place, then across. Down: across, then fall.
                const bool path = r < from.row ? clear_col(from.col, r, from.row) && clear_row(r, from.col, c)
                                               : clear_row(from.row, from.col, c) && clear_col(c, from.row, r);
                if (!path) continue;
                reached[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = true;
                todo.push_back({r, c});
            }
        }
    }
    // The search is not vacuous: it reaches every key, gem, pedestal and the lever.
    for (const auto& [tile, cells] : cells_by_tile()) {
        if (std::u32string_view(U"[<({VBNMQWYRo").find(tile) == std::u32string_view::npos) continue;
        for (const CellPos& cell : cells) {
            bool near = false;
            for (int r = cell.row; r <= std::min(rows - 1, cell.row + 1); ++r)
                for (int c = std::max(0, cell.col - 1); c <= std::min(cols - 1, cell.col + 1); ++c)
                    near = near || reached[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            EXPECT_TRUE(near) << name(tile) << " at row " << cell.row << ", column " << cell.col << " is out of reach";
        }
    }

    const auto in_vault = [](int r, int c) { return r <= 12 && c < 30; };
    for (const platform::Size screen : {platform::Size{1280, 720}, {1920, 1080}, {2560, 1440}}) {
        SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
        std::vector<std::string> shown;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                if (!reached[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] || in_vault(r, c)) continue;
                // The character's centre: anywhere across the cell, short of a wall beside it; its
                // feet on the cell below. The screen is centred on it.
                const double left = c * 64.0 + (open(r, c - 1) ? 0 : 27), right = (c + 1) * 64.0 - (open(r, c + 1) ? 0 : 27);
                const double y = (r + 1) * 64.0 - 27;
                const double half_w = screen.width / 2, half_h = screen.height / 2;
                std::string sides;
                if (left - half_w < 0) sides += " left";
                if (right + half_w > cols * 64.0) sides += " right";
                if (y - half_h < 0) sides += " above";
                if (y + half_h > rows * 64.0) sides += " below";
                if (!sides.empty())
                    shown.push_back("row " + std::to_string(r) + ", column " + std::to_string(c) + ":" + sides);
            }
        EXPECT_TRUE(shown.empty()) << shown.size() << " places show the outside, the first " << shown.front();
    }
}

// Region D is crossed once only if its door cannot be opened from outside: from every place to stand
// within a few cells east of it, no walk, jump or turn in the air, with the space bar pressed in
// every frame, opens it. From inside, it opens.
TEST_F(ShippedLevel, YellowDoorOpensFromInsideOnly) {
    const auto found = cells_by_tile();
    ASSERT_EQ(found.count(U'}') ? found.at(U'}').size() : 0u, 1u);
    const CellPos door = found.at(U'}')[0];
    std::vector<std::string> rows;
    for (const std::u32string& row : map.rows) rows.push_back(to_utf8(row));
    fixture::Game game(rows);
    game.state.has_yellow_key = true;
    const GameState fresh = game.state;
    const auto solid = [&](int r, int c) { return is_solid_tile(at(r, c)); };
    const auto opens = [&](double x, double y, int jump_at, int first, int turn_at) {
        game.state = fresh;
        game.place(x, y);
        for (int frame = 0; frame < 120; ++frame) {
            const int way = turn_at >= 0 && frame >= turn_at ? -first : first;
            game.hold(frame == jump_at, way < 0, way > 0);
            update(game.state);
            if (open_doors(game.state, game.world_x(), game.world_y())) return true;
        }
        return false;
    };
    const auto standing_y = [](int row) { return (row + 1) * 64.0 - 27; };

    EXPECT_TRUE(opens(door.col * 64 - 32, standing_y(door.row), -1, 0, -1)) << "it does not open from inside";
    int places = 0;
    for (int r = door.row - 6; r <= door.row + 6; ++r)
        for (int c = door.col + 1; c <= door.col + 8; ++c) {
            if (solid(r, c) || !solid(r + 1, c)) continue;
            ++places;
            for (const double dx : {-24.0, 0.0, 24.0})
                for (const int jump_at : {-1, 0, 12})
                    for (const int first : {-1, 0, 1})
                        for (const int turn_at : {-1, 10, 25})
                            EXPECT_FALSE(opens(c * 64 + 32 + dx, standing_y(r), jump_at, first, turn_at))
                                << "opened from row " << r << ", column " << c << " (" << dx << " px), jump at frame "
                                << jump_at << ", walking " << first << " then turning at frame " << turn_at;
        }
    EXPECT_GT(places, 3) << "no place to stand outside the door: the search is vacuous";
}

}  // namespace
