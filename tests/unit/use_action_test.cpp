/*
 * Checks the use action on small levels written as text, where each character is one 64 pixel
 * tile. A test puts the character in a cell, sets the gems or keys it holds, acts once or more,
 * and then compares the changed rows, the flags and the printed lines. Most tests go through
 * use_action, which tries pedestals before doors; some call open_doors or interact_with_lever
 * directly to see their return value. The last one comes in through the key handler instead.
 */
#include "player/use_action.h"

#include <gtest/gtest.h>

#include "shell/hooks.h"
#include "support/fixture.h"

namespace {

// Both pedestals are within touch, yet one use serves only one: the first use clears the Q in row
// 1 and prints nothing about the Q in row 2. Serving consumes the gem, so the second use finds the
// other Q without one and leaves it standing.
TEST(Pedestals, ServingTakesTheGemAndUnlocksTheFigure) {
    fixture::Game game({"     ", "  Q  ", "  Q  "});
    game.place(2 * 64 + 32, 128);  // the upper corners touch row 1, the lower ones row 2
    game.state.has_blue_gem = true;
    use_action(game.state);
    EXPECT_EQ(game.lines(), std::vector<std::string>{"Q tile activated! Blue gem consumed. Pink player unlocked!"});
    EXPECT_FALSE(game.state.has_blue_gem);
    EXPECT_TRUE(game.state.has_pink_player);
    EXPECT_EQ(game.row(1), "     ");
    use_action(game.state);  // the second Q now lacks its gem
    // Only the second message is expected, since lines() gives what was printed after the previous
    // call to it.
    EXPECT_EQ(game.lines(), std::vector<std::string>{"Need blue gem to interact with Q tile!"});
    EXPECT_EQ(game.row(2), "  Q  ");
    EXPECT_TRUE(game.effects().empty()) << "the use action plays no sound";
}

TEST(Pedestals, EachPedestalTakesItsOwnGem) {
    struct Case {
        char tile;
        // Pointers to members let one loop body read a different flag of the state for each row of
        // the table.
        bool GameState::*gem;
        bool GameState::*figure;
        const char* served;
    };
    // The figure's colour need not be the gem's: blue unlocks pink, green unlocks purple and red
    // unlocks green. Only yellow matches.
    const std::vector<Case> cases{
        {'Q', &GameState::has_blue_gem, &GameState::has_pink_player,
         "Q tile activated! Blue gem consumed. Pink player unlocked!"},
        {'W', &GameState::has_green_gem, &GameState::has_purple_player,
         "W tile activated! Green gem consumed. Purple player unlocked!"},
        {'Y', &GameState::has_yellow_gem, &GameState::has_yellow_player,
         "Y tile activated! Yellow gem consumed. Yellow player unlocked!"},
        {'R', &GameState::has_red_gem, &GameState::has_green_player,
         "R tile activated! Red gem consumed. Green player unlocked!"},
    };
    for (const Case& c : cases) {
        fixture::Game game({std::string(" ") + c.tile + " "});
        game.place_in_cell(0, 1);
        // Holding all four gems means that the tile alone decides which one is taken and which
        // figure is unlocked.
        game.state.has_blue_gem = game.state.has_green_gem = game.state.has_red_gem = game.state.has_yellow_gem = true;
        use_action(game.state);
        EXPECT_EQ(game.lines(), std::vector<std::string>{c.served});
        EXPECT_FALSE(game.state.*c.gem);
        EXPECT_TRUE(game.state.*c.figure);
    }
}

// The character stands on the Q with the lock one cell to its right. The pedestal's refusal is
// printed first, and the same use still goes on to open the door.
TEST(Pedestals, AMissingGemLineDoesNotStopALaterStep) {
    fixture::Game game({"   ", " Q]", "   "});
    game.place_in_cell(1, 1);
    game.state.has_blue_key = true;
    use_action(game.state);
    EXPECT_EQ(game.lines(),
              (std::vector<std::string>{"Need blue gem to interact with Q tile!", "Blue door unlocked!"}));
    EXPECT_EQ(game.row(1), " Q ");
    EXPECT_EQ(game.row(0), "   ");
}

TEST(Doors, OpenBesideTheCharacterOnlyInItsRow) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        int row, col;  // the character's cell
        bool opens;
    };
    // The lock may be in the character's own column or one to either side: columns 0 and 1 are
    // near enough, 0 and 2 are not. In the cases that open, an x stands right above the lock, to
    // show that this cell is cleared with it.
    const std::vector<Case> cases{
        {"left", {"x    ", "]    "}, 1, 1, true},
        {"right", {"    x", "    ]"}, 1, 3, true},
        {"under the character's centre", {"  x  ", "  ]  "}, 1, 2, true},
        {"two tiles away", {"     ", "]    "}, 1, 2, false},
        {"another row", {"]    ", "     "}, 1, 1, false},
    };
    for (const Case& c : cases) {
        fixture::Game game(c.rows);
        game.place_in_cell(c.row, c.col);
        game.state.has_blue_key = true;
        EXPECT_EQ(open_doors(game.state, game.world_x(), game.world_y()), c.opens) << c.what;
        if (c.opens) {
            EXPECT_EQ(game.row(1).find(']'), std::string::npos) << c.what;
            EXPECT_EQ(game.row(0), "     ") << c.what << ": the cell above goes too, even a solid block";
            EXPECT_EQ(game.lines(), std::vector<std::string>{"Blue door unlocked!"});
        }
        // Unlike a gem at a pedestal, a key is not used up, so it can open further locks of its
        // colour.
        EXPECT_TRUE(game.state.has_blue_key) << "the key stays";
    }
}

TEST(Doors, EachLockOpensForItsOwnKeyAndNoOther) {
    struct Colour {
        const char* name;
        char lock;
        bool GameState::*key;
    };
    const Colour colours[]{{"blue", ']', &GameState::has_blue_key},
                           {"green", '>', &GameState::has_green_key},
                           {"red", ')', &GameState::has_red_key},
                           {"yellow", '}', &GameState::has_yellow_key}};
    for (const Colour& lock : colours) {
        // No key, then each key alone: only the lock's own colour opens it.
        for (const Colour* held : {static_cast<const Colour*>(nullptr), &colours[0], &colours[1], &colours[2],
                                   &colours[3]}) {
            fixture::Game game({"  x  ", std::string("  ") + lock.lock + "  "});
            game.place_in_cell(1, 2);
            if (held) game.state.*held->key = true;
            // Comparing addresses works because both loops point into the same array; a copy of
            // the colour in the outer loop would never be equal. With no key held the pointer is
            // null and matches no lock.
            const bool own = held == &lock;
            use_action(game.state);
            const std::string what = std::string(lock.name) + " lock, key held: " + (held ? held->name : "none");
            EXPECT_EQ(game.row(1), own ? "     " : std::string("  ") + lock.lock + "  ") << what;
            // A lock without its key stays silent, whereas a pedestal without its gem prints a
            // line.
            EXPECT_EQ(game.lines().size(), own ? 1u : 0u) << what;
        }
    }
}

// The yellow lock is to the left of the character and the red one under it, both in reach with
// both keys held. Each use opens one door, and the order of colours decides which, so two uses are
// needed.
TEST(Doors, TriedInTheirOrderWithTheKeyOfTheirColour) {
    fixture::Game game({"  x  ", " }). ", "     "});
    game.place_in_cell(1, 2);
    game.state.has_yellow_key = game.state.has_red_key = true;
    use_action(game.state);
    EXPECT_EQ(game.lines(), std::vector<std::string>{"Red door unlocked!"}) << "red before yellow";
    use_action(game.state);
    EXPECT_EQ(game.lines(), std::vector<std::string>{"Yellow door unlocked!"});
    use_action(game.state);
    EXPECT_TRUE(game.lines().empty()) << "no green key: nothing happens";
}

// Opening a door normally clears the cell above as well. In row 0 there is no such cell, and in
// the second level the row above is one character long while the lock is in column 2. The door
// must still open, without touching or lengthening other rows.
TEST(Doors, ALockInRowZeroOrUnderAShortRowOpensAlone) {
    fixture::Game top({"  >  ", "     "});
    top.place_in_cell(0, 2);
    top.state.has_green_key = true;
    EXPECT_TRUE(open_doors(top.state, top.world_x(), top.world_y()));
    EXPECT_EQ(top.row(0), "     ");
    fixture::Game shallow({"x", "  >  "});
    shallow.place_in_cell(1, 2);
    shallow.state.has_green_key = true;
    EXPECT_TRUE(open_doors(shallow.state, shallow.world_x(), shallow.world_y()));
    EXPECT_EQ(shallow.row(0), "x") << "no row ever grows";
    EXPECT_EQ(shallow.row(1), "     ");
}

TEST(Lever, WorksOnlyAtItsCellAndOpensTheGate) {
    // The lever is in row 2, column 8, and the gate is the two x tiles in column 12 of rows 1 and
    // 2. Pulling turns o into O and blanks both gate tiles.
    std::vector<std::string> rows{"             ", "            x", "        o   x", "             "};
    fixture::Game game(rows);
    game.place_in_cell(2, 8);
    EXPECT_TRUE(interact_with_lever(game.state, game.world_x(), game.world_y()));
    EXPECT_EQ(game.row(2), "        O    ");
    EXPECT_EQ(game.row(1), "             ");
    EXPECT_FALSE(interact_with_lever(game.state, game.world_x(), game.world_y())) << "a pulled lever stays pulled";
    EXPECT_TRUE(game.lines().empty());

    // Here the character stands right on an o, but in column 7. Nothing happens, so the lever is
    // bound to its fixed cell and not to the tile's letter.
    fixture::Game elsewhere({"             ", "            x", "       o    x"});
    elsewhere.place_in_cell(2, 7);
    EXPECT_FALSE(interact_with_lever(elsewhere.state, elsewhere.world_x(), elsewhere.world_y()));
    EXPECT_EQ(elsewhere.row(1), "            x");

    fixture::Game short_rows({"", "x", "        o"});  // the gate cells do not exist
    short_rows.place_in_cell(2, 8);
    // The pull still counts when there is no gate to open: the result is true, the lever turns,
    // and the short rows keep their length.
    EXPECT_TRUE(interact_with_lever(short_rows.state, short_rows.world_x(), short_rows.world_y()));
    EXPECT_EQ(short_rows.row(1), "x");
    EXPECT_EQ(short_rows.row(2), "        O");
}

// With health at 0 and the game over timer running, the space key must still reach the use action.
// The lever turning and the gate tile in row 2 vanishing show that it did.
TEST(UseAction, SpaceDuringTheEndWaitStillActs) {
    fixture::Game game({"             ", "            x", "        o   x", "             "});
    game.place_in_cell(2, 8);
    game.state.current_health = 0;
    game.state.game_over_timer = 100;
    on_key_down(game.state, platform::Key::space);
    EXPECT_EQ(game.row(2), "        O    ");
}

}  // namespace
