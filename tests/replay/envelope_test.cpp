// How far and how high the character's jump carries, measured by driving the real frame update
// over small test maps. assets/LEVEL.md quotes these figures and the level is built within them;
// a change to the motion rules that moves them fails here. Run this binary alone to see the table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/hooks.h"
#include "support/fixture.h"

namespace {

constexpr int FLOOR_ROW = 6;                      // the ground's top edge is at y = 384
constexpr int TAKE_OFF_EDGE = 10;                 // the first column past the near ground
constexpr double GROUND_Y = FLOOR_ROW * 64 - 27;  // the centre of a character standing on it

// What fills the gap between the near and the far ground.
enum class Gap { hole, level_hazard, sunken_hazard };

// A map 8 rows high: open air, ground from column 0 up to TAKE_OFF_EDGE, then `gap` columns of
// nothing (a hole down to the grid's bottom edge), of `tile` level with the ground, or of `tile`
// one row below a hole, then ground again, `rise` rows higher.
std::vector<std::string> jump_course(int gap, int rise, Gap kind = Gap::hole, char tile = ',') {
    const int width = TAKE_OFF_EDGE + gap + 12;
    std::vector<std::string> rows(8, std::string(static_cast<std::size_t>(width), ' '));
    for (int row = FLOOR_ROW; row < 8; ++row)
        for (int col = 0; col < TAKE_OFF_EDGE; ++col) rows[row][col] = 'X';
    for (int col = TAKE_OFF_EDGE; col < TAKE_OFF_EDGE + gap; ++col) {
        if (kind == Gap::level_hazard) rows[FLOOR_ROW][col] = tile;
        if (kind == Gap::sunken_hazard) rows[FLOOR_ROW + 1][col] = tile;
    }
    for (int row = FLOOR_ROW - rise; row < 8; ++row)
        for (int col = TAKE_OFF_EDGE + gap; col < width; ++col) rows[row][col] = 'X';
    return rows;
}

struct Jump {
    bool landed_on_far_side = false;
    bool hurt = false;
    double take_off_x = 0;
};

// Walks right from standing at column 2 and holds Up for one frame, `walk` frames later; keeps
// walking until the character stands again, then waits a moment on the spot.
Jump running_jump(const std::vector<std::string>& course, int walk, int gap, int rise) {
    fixture::Game game(course);
    game.place(2 * 64 + 32, GROUND_Y);
    Jump jump;
    for (int frame = 0; frame < walk; ++frame) {
        game.hold(false, false, true);
        update(game.state);
    }
    jump.take_off_x = game.world_x();
    // Only a take-off from the near ground, unhurt, counts.
    if (!game.state.on_ground || game.world_y() != GROUND_Y || jump.take_off_x - 22 >= TAKE_OFF_EDGE * 64 ||
        game.state.current_health < game.state.max_health)
        return jump;
    game.hold(true, false, true);
    update(game.state);
    for (int frame = 0; frame < 200 && !game.state.on_ground; ++frame) {
        game.hold(false, false, true);
        update(game.state);
    }
    game.hold(false, false, false);
    for (int frame = 0; frame < 10; ++frame) update(game.state);
    const double far_edge = (TAKE_OFF_EDGE + gap) * 64;
    jump.landed_on_far_side =
        game.state.on_ground && game.world_y() == GROUND_Y - 64 * rise && game.world_x() + 22 >= far_edge;
    jump.hurt = game.state.current_health < game.state.max_health;
    return jump;
}

// The take-off frames (and take-off x range) from which a running jump clears the course.
struct Window {
    int frames = 0;
    double first_x = 0, last_x = 0;
};

Window take_off_window(int gap, int rise, Gap kind, char tile) {
    const std::vector<std::string> course = jump_course(gap, rise, kind, tile);
    Window window;
    for (int walk = 0; walk < 120; ++walk) {
        const Jump jump = running_jump(course, walk, gap, rise);
        if (!jump.landed_on_far_side || jump.hurt) continue;
        if (window.frames == 0) window.first_x = jump.take_off_x;
        window.last_x = jump.take_off_x;
        ++window.frames;
    }
    return window;
}

std::string describe(const Window& w) {
    if (w.frames == 0) return "impossible";
    char text[96];
    std::snprintf(text, sizeof text, "%2d take-off frames (x %.0f to %.0f px past the edge)", w.frames,
                  w.first_x - TAKE_OFF_EDGE * 64, w.last_x - TAKE_OFF_EDGE * 64);
    return text;
}

TEST(LevelEnvelope, StandingJumpRisesJustOverTwoTiles) {
    fixture::Game game(jump_course(0, 0));
    game.place(4 * 64 + 32, GROUND_Y);
    game.hold(true, false, false);
    update(game.state);  // the jump frame: on the ground, Up held
    game.hold(false, false, false);
    double top = GROUND_Y;
    int top_frame = 0, frames = 0, high_enough_over_enemy = 0;
    while (!game.state.on_ground && frames < 100) {
        update(game.state);
        ++frames;
        if (game.world_y() < top) top = game.world_y(), top_frame = frames;
        // An enemy on this ground has its centre 5 px above the character's; contact needs < 64.
        if (game.world_y() <= GROUND_Y - 5 - 64) ++high_enough_over_enemy;
    }
    std::printf(
        "standing jump: rises %.1f px in %d frames, lands %d frames after the jump frame;\n"
        "               %d frames at least 64 px above a ground enemy's centre\n",
        GROUND_Y - top, top_frame, frames, high_enough_over_enemy);
    EXPECT_NEAR(GROUND_Y - top, 133.2, 1e-6);
    EXPECT_EQ(top_frame, 18);
    EXPECT_EQ(frames, 37);
    EXPECT_EQ(high_enough_over_enemy, 25);
}

TEST(LevelEnvelope, RunningJumpsAcrossGapsAndUpSteps) {
    struct Case {
        const char* name;
        int gap, rise;
        Gap kind;
        char tile;
        int expected_frames;  // take-off frames that clear it
    };
    const std::vector<Case> cases{
        {"gap of 1 tile, same height", 1, 0, Gap::hole, ' ', 34},
        {"gap of 2 tiles, same height", 2, 0, Gap::hole, ' ', 21},
        {"gap of 3 tiles, same height", 3, 0, Gap::hole, ' ', 9},
        {"gap of 4 tiles, same height", 4, 0, Gap::hole, ' ', 0},
        {"pit of 2 tiles with spikes one row down", 2, 0, Gap::sunken_hazard, ',', 21},
        {"pit of 2 tiles with lava one row down", 2, 0, Gap::sunken_hazard, '=', 21},
        {"spikes 1 tile wide, level with the ground", 1, 0, Gap::level_hazard, ',', 13},
        {"lava 1 tile wide, level with the ground", 1, 0, Gap::level_hazard, '=', 13},
        {"spikes 2 tiles wide, level with the ground", 2, 0, Gap::level_hazard, ',', 1},
        {"lava 2 tiles wide, level with the ground", 2, 0, Gap::level_hazard, '=', 1},
        {"step 1 tile up, no gap", 0, 1, Gap::hole, ' ', 61},
        {"step 1 tile up over a 1-tile gap", 1, 1, Gap::hole, ' ', 29},
        {"step 1 tile up over a 2-tile gap", 2, 1, Gap::hole, ' ', 16},
        {"step 1 tile up over a 3-tile gap", 3, 1, Gap::hole, ' ', 4},
        {"step 2 tiles up, no gap", 0, 2, Gap::hole, ' ', 53},
    };
    for (const Case& c : cases) {
        const Window window = take_off_window(c.gap, c.rise, c.kind, c.tile);
        std::printf("%-44s %s\n", c.name, describe(window).c_str());
        EXPECT_EQ(window.frames, c.expected_frames) << c.name;
    }
}

TEST(LevelEnvelope, StepTwoTilesUpClearsByAFewPixelsOnly) {
    // The apex of a jump is 133.2 px over the take-off ground: a ledge two tiles (128 px) up is
    // cleared by 5.2 px, too close for the level to ask of a player.
    fixture::Game game(jump_course(0, 2));
    game.place((TAKE_OFF_EDGE - 1) * 64 + 32, GROUND_Y);
    game.hold(true, false, false);
    update(game.state);
    game.hold(false, false, false);
    double top = GROUND_Y;
    for (int frame = 0; frame < 40; ++frame) {
        update(game.state);
        top = std::min(top, game.world_y());
    }
    const double clearance = (GROUND_Y - top) - 128;
    std::printf("a ledge 2 tiles up is cleared by %.1f px\n", clearance);
    EXPECT_NEAR(clearance, 5.2, 1e-6);
}

TEST(LevelEnvelope, OneTileHoleIsWalkedOver) {
    fixture::Game game(jump_course(1, 0));
    game.place(2 * 64 + 32, GROUND_Y);
    game.hold(false, false, true);
    double lowest = GROUND_Y;
    for (int frame = 0; frame < 200; ++frame) {
        update(game.state);
        lowest = std::max(lowest, game.world_y());
    }
    std::printf("walking over a 1-tile hole dips %.1f px\n", lowest - GROUND_Y);
    EXPECT_EQ(game.world_y(), GROUND_Y);
    EXPECT_GT(game.world_x(), (TAKE_OFF_EDGE + 2) * 64);
}

TEST(LevelEnvelope, WalkingOffALedgeDriftsWhileFalling) {
    for (int drop : {1, 2, 3, 5}) {
        std::vector<std::string> rows(12, std::string(30, ' '));
        for (int col = 0; col < 30; ++col) rows[11][col] = 'X';
        for (int row = 11 - drop; row < 11; ++row)
            for (int col = 0; col < 10; ++col) rows[row][col] = 'X';
        fixture::Game game(rows);
        game.place(8 * 64 + 32, (11 - drop) * 64 - 27);
        game.hold(false, false, true);
        int air = 0;
        double left_at = 0;
        for (int frame = 0; frame < 200; ++frame) {
            update(game.state);
            if (!game.state.on_ground && air++ == 0) left_at = game.world_x();
            if (air > 0 && game.state.on_ground) break;
        }
        std::printf("walking off a ledge %d tile(s) high: %2d frames in the air, %3.0f px forward\n", drop, air,
                    game.world_x() - left_at);
        EXPECT_EQ(game.world_y(), 11 * 64 - 27);
    }
}

}  // namespace
