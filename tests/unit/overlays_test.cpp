/*
 * Checks which enemy pictures and pedestal labels get drawn, where and in what order, by running
 * the drawing functions on a small game built from rows of text. Each test sets the camera, calls
 * the drawing functions and reads the draws recorded in game.io.draws. That record keeps growing,
 * so a game used for several cases has it cleared before each one. The last test compares the
 * labels with a plain walk over every cell.
 */
#include "view/overlays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "level/enemies.h"
#include "support/fixture.h"

namespace {

TEST(EnemyPictures, DrawnWithinTheScreenBoundsOnly) {
    fixture::Game game({" "});
    game.place(640, 360);  // camera at (0, 0)
    // The limits apply to the enemy's own x, not to the left edge of its picture: at 1280 the
    // picture starts at 1248 and is drawn, at 1281 it is not.
    const std::vector<std::pair<double, bool>> cases{{1280, true}, {1281, false}, {-64, true}, {-65, false}};
    for (const auto& [screen_x, drawn] : cases) {
        Enemy e = make_enemy("fly", 0, 0, 1, 1);
        e.x = screen_x;
        e.y = 100;
        game.state.enemies = {e};
        game.io.draws.clear();
        draw_enemies(game.state);
        ASSERT_EQ(game.io.draws.size(), drawn ? 1u : 0u) << screen_x;
        if (drawn) {
            EXPECT_EQ(game.io.draws[0].x, screen_x - 32);
        }
    }
    Enemy low = make_enemy("fly", 0, 0, 1, 1);
    // x is well inside the screen, so only y, one past the 720 limit, can keep this enemy from
    // being drawn.
    low.x = 100;
    low.y = 721;
    game.state.enemies = {low};
    game.io.draws.clear();
    draw_enemies(game.state);
    EXPECT_TRUE(game.io.draws.empty());
}

TEST(Labels, DrawnThirtyPixelsAboveEachPedestalInTheirOrder) {
    fixture::Game game({"R  Q", "  W ", "Y   "});
    game.place(640, 360);  // camera at (0, 0)
    game.state.camera_x = -100;
    game.state.camera_y = -100;
    // The expected list follows the order of these four calls, not the order of the cells in the
    // grid.
    draw_text_above_q_tiles(game.state);
    draw_text_above_w_tiles(game.state);
    draw_text_above_y_tiles(game.state);
    draw_text_above_r_tiles(game.state);
    std::vector<std::tuple<std::string, double, double, platform::Color>> labels;
    for (const auto& d : game.io.draws) labels.emplace_back(d.name, d.x, d.y, d.color);
    EXPECT_EQ(labels, (std::vector<std::tuple<std::string, double, double, platform::Color>>{
                          {"BLUE GEM", 3 * 64 + 100, 100 - 30, {0, 0, 255}},
                          {"GREEN GEM", 2 * 64 + 100, 64 + 100 - 30, {0, 255, 0}},
                          {"YELLOW GEM", 100, 128 + 100 - 30, {255, 255, 0}},
                          {"RED GEM", 100, 100 - 30, {255, 0, 0}},
                      }));
}

TEST(Labels, BoundsAreFiftyPixelsBeyondTheScreen) {
    struct Case {
        double camera_x, camera_y;
        bool drawn;
    };
    // The pedestal is at cell (1, 1): label at (64 - camera_x, 34 - camera_y).
    const std::vector<Case> cases{{114, 0, true}, {114.5, 0, false}, {64 - 1330, 0, true}, {64 - 1330.5, 0, false},
                                  {0, 84, true},  {0, 84.5, false},  {0, 34 - 770, true},  {0, 34 - 770.5, false}};
    // Camera x 114 puts the label at 64 - 114 = -50, still drawn; 114.5 gives -50.5, which is not.
    for (const Case& c : cases) {
        fixture::Game game({"   ", " Q "});
        game.state.camera_x = c.camera_x;
        game.state.camera_y = c.camera_y;
        draw_text_above_q_tiles(game.state);
        EXPECT_EQ(game.io.draws.size(), c.drawn ? 1u : 0u) << c.camera_x << "," << c.camera_y;
    }
}

// Against a walk of the whole grid: wide rows of pedestals, some served, and cameras all around.
TEST(Labels, SameAsTheWholeGridWalkWhereverTheCameraIs) {
    std::vector<std::string> rows;
    // Odd rows hold pedestals, and every third row is only 20 cells wide, so with the camera at x
    // 5000.5 those rows end far left of the view.
    for (int r = 0; r < 40; ++r)
        rows.push_back(std::string(static_cast<std::size_t>(r % 3 ? 200 : 20), r % 2 ? 'Q' : ' '));
    fixture::Game game(rows);
    for (int c = 0; c < 200; c += 7) set_cell(game.state.text_map, 5, c, U' ');
    for (const auto& [cx, cy] :
         std::vector<std::pair<double, double>>{{-3000, -900}, {0, 0}, {5000.5, 1200}, {-75, 310.25}}) {
        game.state.camera_x = cx;
        game.state.camera_y = cy;
        game.io.draws.clear();
        draw_text_above_q_tiles(game.state);
        std::vector<std::pair<double, double>> got, expected;
        for (const auto& d : game.io.draws) got.emplace_back(d.x, d.y);
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                const double x = static_cast<double>(c) * 64 - cx, y = static_cast<double>(r) * 64 - cy - 30;
                // The bounds are tested before rounding down: 1330.5 is outside although its
                // floor, 1330, would pass.
                if (game.state.text_map.rows[r][c] == U'Q' && x >= -50 && x <= 1330 && y >= -50 && y <= 770)
                    expected.emplace_back(std::floor(x), std::floor(y));
            }
        // Comparing vectors also fixes the order: row by row, left to right.
        EXPECT_EQ(got, expected) << cx << "," << cy;
    }
}

}  // namespace
