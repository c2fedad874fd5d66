/*
 * Checks what the game draws by running its drawing functions on a recording platform and reading
 * back the calls it kept. A drawing test builds a fixture::Game from a few map rows, sets the
 * camera, health, keys or coins in its state, draws, and compares names or positions in order. The
 * tile animation tests draw nothing: they step update_tile_animations and read the letters left in
 * the grid. Expected positions assume a 1280x720 screen and 64-pixel cells.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "level/enemies.h"
#include "level/legend.h"
#include "level/tile_animation.h"
#include "shell/hooks.h"
#include "support/fixture.h"
#include "view/hud.h"
#include "view/play_field.h"

namespace {

using Kind = platform::DrawCall::Kind;

// The pictures drawn since the last call.
std::vector<std::pair<std::string, std::pair<double, double>>> pictures(fixture::Game& game) {
    std::vector<std::pair<std::string, std::pair<double, double>>> out;
    for (const auto& d : game.io.draws)
        if (d.kind == Kind::picture) out.push_back({d.name, {d.x, d.y}});
    // Emptying the record lets a test draw twice and look at each result apart. Calls of other
    // kinds are dropped as well, so a test that counts them must do so before calling this.
    game.io.draws.clear();
    return out;
}

TEST(TileLayer, DrawsExactlyTheTilesWithinTheBoundsInRowOrder) {
    // Cell (1, 1) sits at world (64, 64); the camera decides where it lands on the 1280x720 screen.
    struct Case {
        double camera_x, camera_y;
        bool drawn;
    };
    // The bounds are inclusive and reach one tile past the left and top edges. Camera x 128 puts
    // the cell at 64 - 128 = -64, which is drawn; 128.5 puts it at -64.5, which is not. On the far
    // side x = 1280 is drawn and 1280.5 is not, and the rows follow the same rule with 720.
    const std::vector<Case> cases{
        {128, 0, true}, {128.5, 0, false}, {64 - 1280, 0, true},        {64 - 1280.5, 0, false},
        {0, 128, true}, {0, 128.5, false}, {64 - 1280, 64 - 720, true}, {0, 64 - 720.5, false}};
    for (const Case& c : cases) {
        fixture::Game game({"   ", " x ", "   "});
        game.state.camera_x = c.camera_x;
        game.state.camera_y = c.camera_y;
        draw_tiles(game.state);
        const auto drawn = pictures(game);
        EXPECT_EQ(drawn.size(), c.drawn ? 1u : 0u) << c.camera_x << "," << c.camera_y;
        if (c.drawn) {
            // The drawn cases all use whole camera positions, so rounding plays no part here; the
            // brute-force test below covers fractions.
            EXPECT_EQ(drawn[0].second, (std::pair{64 - c.camera_x, 64 - c.camera_y}));
        }
    }
}

TEST(TileLayer, APictureLargerThanItsCellIsDrawnFromJustOutsideTheBounds) {
    // A cell whose top lies at y = -73 is outside the bounds, but a 150-pixel picture there still
    // reaches 77 pixels into the screen: it is drawn so that it does not pop in. A tile-sized one
    // is not, nor is a large one whose picture cannot reach the screen.
    struct Case {
        int side;
        double camera_y;
        bool drawn;
    };
    // The two cases that are not drawn end above the screen: the small picture at -73 + 64 = -9,
    // the large one at -193 + 150 = -43.
    for (const Case c : {Case{150, 73, true}, Case{64, 73, false}, Case{150, 64 * 3 + 1, false}}) {
        fixture::Game game({"x", " ", " ", " "});
        game.io.picture_sizes[tile_picture(U'x')] = {c.side, c.side};
        game.state.camera_x = 0;
        game.state.camera_y = c.camera_y;
        draw_tiles(game.state);
        EXPECT_EQ(pictures(game).size(), c.drawn ? 1u : 0u) << c.side << " at " << -c.camera_y;
    }
}

TEST(TileLayer, VisitsOnlyWhatTheFullWalkWouldDraw) {
    // A wide and tall grid with rows of different lengths, against a brute-force walk.
    std::vector<std::string> rows;
    // Lengths run from 10 to 99 cells and no two rows share one, so a column range worked out for
    // one row would be wrong for another. Each row repeats a single letter, and the rows of 'S'
    // and of spaces must add nothing.
    for (int r = 0; r < 60; ++r)
        rows.push_back(std::string(static_cast<std::size_t>(10 + (r * 37) % 90), "xc=S ,"[r % 6]));
    for (const auto& [cx, cy] :
         std::vector<std::pair<double, double>>{{-700, -500}, {1000.25, 800.75}, {3000, 3000}, {-64, -64}}) {
        fixture::Game game(rows);
        game.state.camera_x = cx;
        game.state.camera_y = cy;
        draw_tiles(game.state);
        std::vector<std::pair<double, double>> expected;
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                // Whether a tile is drawn depends on its exact position, but where it is drawn
                // depends on the floored corner. With camera x 1000.25, column 16 lies at 1024 -
                // 1000.25 = 23.75 and is drawn at 1024 - 1001 = 23.
                const double x = static_cast<double>(c) * 64 - cx, y = static_cast<double>(r) * 64 - cy;
                // Tiles sit whole pixels from the grid's corner, which lies at floor(-camera).
                if (x >= -64 && x <= 1280 && y >= -64 && y <= 720 && rows[r][c] != ' ' && rows[r][c] != 'S')
                    expected.push_back(
                        {static_cast<double>(c) * 64 + std::floor(-cx), static_cast<double>(r) * 64 + std::floor(-cy)});
            }
        // Only positions are compared, but as a list, so a tile visited out of row order fails as
        // surely as a missing one.
        std::vector<std::pair<double, double>> got;
        for (const auto& p : pictures(game)) got.push_back(p.second);
        EXPECT_EQ(got, expected) << cx << "," << cy;
    }
}

TEST(PlayField, LayersInTheirOrder) {
    fixture::Game game({"Q ", "  "});
    game.state.enemies = {make_enemy("bee", 0, 1, 2, 5)};
    game.state.camera_x = game.state.camera_y = 0;
    game.io.draws.clear();
    draw_play_field(game.state);
    std::vector<std::string> names;
    for (const auto& d : game.io.draws) names.push_back(d.name);
    // Stops the test here when calls are missing, since the lines below index up to names[4].
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(names[0], "tiles/hud_player_pink.png");
    EXPECT_EQ(names[1], "enemy/bee_a2.png");
    EXPECT_EQ(names[2], "BLUE GEM");
    EXPECT_EQ(names[3], "postava/character_green_walk_al.png");
    EXPECT_EQ(game.io.draws[3].kind, Kind::picture_centred);
    // Half of 1280x720: a centred picture is recorded by its middle, not by its top left corner.
    EXPECT_EQ(std::pair(game.io.draws[3].x, game.io.draws[3].y), std::pair(640.0, 360.0));
    EXPECT_EQ(names[4], "tiles/hud_coin.png");
}

TEST(Hud, HeartsForHealth) {
    const std::string full = "tiles/hud_heart.png", half = "tiles/hud_heart_half.png",
                      empty = "tiles/hud_heart_empty.png";
    // A heart stands for two points of health, filled from the left: 7 gives three full hearts,
    // one half and one empty.
    const std::vector<std::pair<int, std::vector<std::string>>> cases{{10, {full, full, full, full, full}},
                                                                      {7, {full, full, full, half, empty}},
                                                                      {1, {half, empty, empty, empty, empty}}};
    for (const auto& [health, hearts] : cases) {
        fixture::Game game({" "});
        game.state.current_health = health;
        draw_health_hearts(game.state);
        const auto drawn = pictures(game);
        ASSERT_EQ(drawn.size(), 5u);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(drawn[i].first, hearts[i]) << health << " heart " << i;
            // Hearts step 37 pixels to the right, from x = 10 for the first to 158 for the fifth,
            // all at y = 678.
            EXPECT_EQ(drawn[i].second, (std::pair<double, double>{10 + i * 37, 720 - 42}));
        }
    }
}

TEST(Hud, OnlyItsOwnPicturesInFixedSlotsAndTheLastCoinDigit) {
    // Nothing else is drawn: no backdrop behind an icon, nothing in an empty slot.
    fixture::Game game({" "});
    game.state.has_red_key = true;
    game.state.has_green_player = true;
    game.state.coins = 23;
    game.state.current_health = 3;
    draw_hud(game.state);
    // Taken before pictures() clears the record. The list below holds nine pictures, so a total of
    // nine calls shows that no text or other kind of call was made.
    const std::size_t calls = game.io.draws.size();
    const double hearts_y = 720 - 42;
    EXPECT_EQ(pictures(game), (std::vector<std::pair<std::string, std::pair<double, double>>>{
                                  {"tiles/hud_key_red.png", {150, 10}},
                                  {"tiles/hud_player_green.png", {780, 10}},
                                  {"tiles/hud_coin.png", {1170, 10}},
                                  {"tiles/hud_character_3.png", {1230, 10}},
                                  {"tiles/hud_heart.png", {10, hearts_y}},
                                  {"tiles/hud_heart_half.png", {47, hearts_y}},
                                  {"tiles/hud_heart_empty.png", {84, hearts_y}},
                                  {"tiles/hud_heart_empty.png", {121, hearts_y}},
                                  {"tiles/hud_heart_empty.png", {158, hearts_y}},
                              }));
    EXPECT_EQ(calls, 9u) << "and nothing but these pictures";
    game.state.coins = 0;
    draw_hud(game.state);
    // The key and the player icon are still held, so the digit keeps its place at index 3, after
    // the coin.
    EXPECT_EQ(pictures(game)[3].first, "tiles/hud_character_0.png");
}

TEST(TileAnimation, CoinsFlipEverySixTicksTorchesEveryThree) {
    fixture::Game game({"cCtT c"});
    std::vector<std::string> seen;
    // seen[i] is the row after i + 1 ticks. A flip turns every coin or torch to the same letter
    // whatever it showed before, which is why the row starts with both letters of each: at tick 3
    // the 't' becomes 'T' and the 'T' beside it stays.
    for (int tick = 1; tick <= 12; ++tick) {
        update_tile_animations(game.state);
        seen.push_back(game.row(0));
    }
    EXPECT_EQ(seen[1], "cCtT c");
    EXPECT_EQ(seen[2], "cCTT c") << "torches after 3 ticks";
    EXPECT_EQ(seen[5], "CCtt C") << "after 6 every coin is C, torches back";
    EXPECT_EQ(seen[8], "CCTT C");
    EXPECT_EQ(seen[11], "cctt c") << "after 12 every coin is c again";
}

TEST(TileAnimation, CollectedCoinsStopAndARestartKeepsTheCounters) {
    fixture::TempFolder folder;
    // The same row as the grid below, for reset_game to load in place of the changed one.
    folder.write("textova_mapa.txt", "c c\n");
    folder.write("enemy.txt", "");
    fixture::Game game({"c c"});
    for (int tick = 0; tick < 3; ++tick) update_tile_animations(game.state);
    game.state.text_map.rows[0][0] = U' ';  // as a pick-up leaves it
    for (int tick = 0; tick < 3; ++tick) update_tile_animations(game.state);
    EXPECT_EQ(game.row(0), "  C");
    reset_game(game.state);  // c_state is C: the next flip turns C into c, which the fresh grid lacks
    // These six ticks bring the count to twelve, where the coins' turn is back to 'c', so the
    // fresh row looks untouched. Had the restart cleared the counters, the row would read "C C"
    // here.
    for (int tick = 0; tick < 6; ++tick) update_tile_animations(game.state);
    EXPECT_EQ(game.row(0), "c c");
    for (int tick = 0; tick < 6; ++tick) update_tile_animations(game.state);
    EXPECT_EQ(game.row(0), "C C");
}

}  // namespace
