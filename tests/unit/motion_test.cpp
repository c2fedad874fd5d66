#include "player/motion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/hooks.h"
#include "support/fixture.h"

namespace {

// A room `height` rows tall whose last row is a floor; the character starts in column 3 of the
// row above the floor.
std::vector<std::string> room(int height, const std::vector<std::pair<int, std::string>>& overrides = {}) {
    // `height` must be at least 1, because the floor is written into the last row.
    std::vector<std::string> rows(static_cast<std::size_t>(height), "          ");
    rows.back() = "xxxxxxxxxx";
    // An override replaces a whole row, even the floor if it names that row. Rows count from 0 at
    // the top and must stay below `height`, since the indexing is unchecked.
    for (const auto& [row, text] : overrides) rows[static_cast<std::size_t>(row)] = text;
    return rows;
}

// Runs frames until `done` holds (at most `limit`); gives how many ran.
template <typename Done>
int frames_until(fixture::Game& game, Done done, int limit = 100) {
    int frames = 0;
    // `done` is tested before each update, so a condition that already holds gives 0. Giving up
    // returns `limit` itself, so an expected count has to lie below it to mean anything.
    while (!done() && frames < limit) {
        update(game.state);
        ++frames;
    }
    return frames;
}

// Lets the character come to rest on the floor below it.
void settle(fixture::Game& game) {
    for (int i = 0; i < 200 && !game.state.on_ground; ++i) update(game.state);
    // One more frame with the ground already underfoot, so that a test starts from standing and
    // not from the landing frame.
    update(game.state);
    // Both results are thrown away on purpose: reading them clears what the fall left behind, and
    // later checks see only their own sounds and lines.
    game.lines();
    game.effects();
}

TEST(Motion, JumpRisesEighteenFramesAndLandsThirtySevenFramesLater) {
    fixture::Game game(room(8));
    game.place_in_cell(6, 3);
    settle(game);
    const double ground = game.world_y();
    // The floor is row 7, whose top edge is at 448, so the centre rests at 421.
    EXPECT_DOUBLE_EQ(ground, 7 * 64 - 27);

    game.hold(true, false, false);
    update(game.state);  // the jump frame: the speed is set, the character has not moved
    game.hold(false, false, false);
    EXPECT_EQ(game.effects(), std::vector<std::string>{fixture::JUMP});
    EXPECT_EQ(game.state.character.image, "postava/character_green_jump.png");
    EXPECT_DOUBLE_EQ(game.world_y(), ground);

    double highest = ground;
    // Counting starts after the jump frame, so the 37 frames are those in which the character is
    // in the air, the landing one included.
    int rising_frames = 0, frames = 0;
    double previous = ground;
    while (!game.state.on_ground && frames < 100) {
        update(game.state);
        ++frames;
        // A smaller y is higher up. A frame that leaves y unchanged does not count as rising.
        if (game.world_y() < previous) ++rising_frames;
        previous = game.world_y();
        highest = std::min(highest, game.world_y());
    }
    EXPECT_EQ(rising_frames, 18);
    EXPECT_NEAR(ground - highest, 133.2, 1e-9);
    EXPECT_EQ(frames, 37);
    EXPECT_DOUBLE_EQ(game.world_y(), ground);
}

// The picture is chosen in the very frame the jump starts, so a single update is enough to see it.
TEST(Motion, JumpWithLeftHeldShowsTheLeftJumpPicture) {
    fixture::Game game(room(8));
    game.place_in_cell(6, 5);
    settle(game);
    game.hold(true, true, false);
    update(game.state);
    EXPECT_EQ(game.state.character.image, "postava/character_green_jumpl.png");
}

TEST(Motion, HeadBumpsAgainstABlockAboveAndFallsBack) {
    struct Case {
        int empty_rows;  // between the floor row and the block above
        int bump_frame;
    };
    for (const Case c : {Case{1, 6}, Case{2, 15}}) {
        // The row the character stands in counts as empty: with one empty row the floor is row 9
        // and the block row 7, directly overhead; with two the block is row 6.
        const int floor = 9, block = floor - 1 - c.empty_rows;
        fixture::Game game(room(floor + 1, {{block, "xxxxxxxxxx"}}));
        game.place_in_cell(floor - 1, 3);
        settle(game);
        const double ground = game.world_y();
        game.hold(true, false, false);
        update(game.state);
        game.hold(false, false, false);
        // The upward speed dropping to exactly 0 marks the bump. The jump frame has already run,
        // so it is not part of the count.
        const int frame = frames_until(
            game, [&] { return game.state.character_velocity_y == 0; }, 60);
        EXPECT_EQ(frame, c.bump_frame) << c.empty_rows;
        // For one empty row the block's lower edge is at 8 * 64 = 512, so the centre stops at 539,
        // only 10 pixels above its resting place at 549.
        EXPECT_DOUBLE_EQ(game.world_y() - 27, (block + 1) * 64) << "top line on the block's lower edge";
        if (c.empty_rows == 1) {
            EXPECT_EQ(frames_until(
                          game, [&] { return game.state.on_ground; }, 60),
                      5);
            EXPECT_DOUBLE_EQ(game.world_y(), ground);
        }
    }
}

TEST(Motion, HoldingUpJumpsAgainInTheFrameOfEachLanding) {
    fixture::Game game(room(8));
    game.place_in_cell(6, 3);
    settle(game);
    game.hold(true, false, false);
    std::vector<int> jump_frames;
    for (int frame = 0; frame < 100; ++frame) {
        update(game.state);
        // This works only because effects() empties itself when read; otherwise the first jump
        // sound would mark all later frames too.
        if (!game.effects().empty()) jump_frames.push_back(frame);
    }
    // A jump lands 37 frames after it starts, and with up still held the next one starts in that
    // same frame. The fourth would come at 111, past the end of the loop.
    EXPECT_EQ(jump_frames, (std::vector<int>{0, 37, 74}));
}

TEST(Motion, LeftWinsOverRight) {
    fixture::Game game(room(8));
    game.place_in_cell(6, 5);
    settle(game);
    const double x = game.world_x();
    game.hold(false, true, true);
    update(game.state);
    // One frame of walking covers 5 pixels.
    EXPECT_DOUBLE_EQ(game.world_x(), x - 5);
    EXPECT_EQ(game.state.character.image, "postava/character_green_walk_al.png");
}

TEST(Motion, WalkPicturesRunFourSixFourThenStandingResets) {
    fixture::Game game({"                                                  ", std::string(50, 'x')});
    game.place_in_cell(0, 2);
    settle(game);
    game.hold(false, false, true);
    std::vector<int> runs;
    std::string last;
    for (int frame = 0; frame < 14; ++frame) {
        update(game.state);
        // `last` starts out empty and so differs from the first picture, which opens the first run
        // before runs.back() is used.
        if (game.state.character.image != last) runs.push_back(0);
        ++runs.back();
        last = game.state.character.image;
        EXPECT_EQ(last,
                  (runs.size() % 2 ? "postava/character_green_walk_a.png" : "postava/character_green_walk_b.png"));
    }
    EXPECT_EQ(runs, (std::vector<int>{4, 6, 4}));
    update(game.state);
    EXPECT_EQ(game.state.character.image, "postava/character_green_walk_b.png") << "the 15th frame starts a new run";

    game.hold(false, false, false);
    update(game.state);
    // Walking left shows this same picture, so the reset itself is proved by animation_frame going
    // back to 0.
    EXPECT_EQ(game.state.character.image, "postava/character_green_walk_al.png");
    EXPECT_EQ(game.state.animation_frame, 0);
}

TEST(Motion, WalkingIntoAWallDoesNotMoveButStillAnimates) {
    fixture::Game game({"   x", "xxxx"});
    game.place_in_cell(0, 2);
    settle(game);
    const double x = game.world_x();
    game.hold(false, false, true);
    std::vector<std::string> pictures;
    for (int frame = 0; frame < 6; ++frame) {
        update(game.state);
        pictures.push_back(game.state.character.image);
    }
    EXPECT_DOUBLE_EQ(game.world_x(), x);
    // Six frames bring the counter to 1.2, which is 0.2 a frame. It passes from the first picture
    // to the second at the fifth frame, as in free walking.
    EXPECT_NEAR(game.state.animation_frame, 1.2, 1e-9);
    EXPECT_EQ(pictures.back(), "postava/character_green_walk_b.png");
}

TEST(Motion, ProbesTraceLocksAndPassableTiles) {
    fixture::Game game({"c   ]", "     "});
    // All six side probes lie on the coin: six traces and no block. Then a probe on a lock traces
    // once and blocks at once.
    EXPECT_FALSE(check_collision_horizontal(game.state, 27 + 1, 22 + 10));
    EXPECT_EQ(game.lines(), std::vector<std::string>(6, "HELLO"));
    // The right edge is at 230 + 27 = 257, just inside column 4, which begins at 256 and holds the
    // lock.
    EXPECT_TRUE(check_collision_horizontal(game.state, 4 * 64 - 27 + 1, 22 + 10));
    EXPECT_EQ(game.lines(), std::vector<std::string>{"hello"});
}

// A side probe exactly on a cell's edge lies in the cell beyond it: the right probe touches a wall
// at its left edge, the left probe passes a wall's right edge. A gap of one cell between walls.
TEST(Motion, SideProbesOnACellEdgeBelongToTheCellBeyondIt) {
    fixture::Game game({"x x"});
    struct Case {
        const char* what;
        double x;
        bool blocked;
    };
    for (const Case c : {Case{"right probe a hair before the right wall", 128 - 27 - 0.5, false},
                         Case{"right probe on the right wall's left edge", 128 - 27, true},
                         Case{"left probe on the left wall's right edge", 64 + 27, false},
                         Case{"left probe a hair inside the left wall", 64 + 27 - 0.5, true}})
        EXPECT_EQ(check_collision_horizontal(game.state, c.x, 32), c.blocked) << c.what;
}

TEST(Motion, FallPastTheLastRowLandsOnTheGridsLowerEdge) {
    fixture::Game game({"    ", "    ", "    "});
    game.place_in_cell(0, 1);
    for (int i = 0; i < 40; ++i) update(game.state);
    EXPECT_TRUE(game.state.on_ground);
    // With no floor tile at all, the edge below row 2 carries the character: 192 - 27 = 165.
    EXPECT_DOUBLE_EQ(game.world_y(), 3 * 64 - 27);
}

// A fall never skips a floor, however fast: for every floor height below a long drop the
// character comes to stand on the floor's top edge.
TEST(Motion, LongFallsLandOnTheFirstBlockingRow) {
    struct Case {
        const char* what;
        int floor_rows;  // 0: no floor, the grid's lower edge catches the fall
    };
    for (const Case c : {Case{"thin floor", 1}, Case{"thick floor", 3}, Case{"grid edge", 0}}) {
        // Twelve neighbouring heights make the fall meet the floor at different points of its last
        // step.
        for (int floor_row = 60; floor_row < 72; ++floor_row) {
            // A floor gets six empty rows below it, so a character that slipped through would come
            // to rest lower and fail the position check. Without a floor the grid simply ends at
            // `floor_row`.
            std::vector<std::string> rows(static_cast<std::size_t>(floor_row + (c.floor_rows ? c.floor_rows + 6 : 0)),
                                          "     ");
            for (int k = 0; k < c.floor_rows; ++k) rows[static_cast<std::size_t>(floor_row + k)] = "xxxxx";
            fixture::Game game(rows);
            game.place_in_cell(0, 2);
            for (int i = 0; i < 200 && !game.state.on_ground; ++i) update(game.state);
            const int landing_row = c.floor_rows ? floor_row : static_cast<int>(rows.size());
            EXPECT_TRUE(game.state.on_ground) << c.what << " " << floor_row;
            EXPECT_DOUBLE_EQ(game.world_y(), landing_row * 64 - 27) << c.what << " " << floor_row;
        }
    }
}

}  // namespace
