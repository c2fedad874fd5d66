/*
 * Checks what the character picks up from the map: coins, keys, gems and hearts. Each pickup
 * function gets the centre position as arguments, looks at the cells under the four touch corners
 * and, on a hit, blanks the tile and changes the game state. The tests call these functions
 * directly, except the last, which goes through update to see when pickups are allowed. Sounds and
 * printed lines are read from the fixture, which forgets them once read.
 */
#include "player/pickups.h"

#include <gtest/gtest.h>

#include "shell/hooks.h"
#include "support/fixture.h"

namespace {

// The character stands with its centre at (64, 64): its four touch corners lie in the cells
// (0,0), (0,1), (1,0) and (1,1), in that order.
fixture::Game at_crossing(const std::string& top, const std::string& bottom) {
    fixture::Game game({top, bottom});
    game.place(64, 64);
    return game;
}

TEST(Pickups, EachCheckTakesOneTileInCornerOrder) {
    fixture::Game game = at_crossing("cc", "  ");
    EXPECT_TRUE(collect_coins(game.state, 64, 64));
    EXPECT_EQ(game.row(0), " c") << "the top-left corner comes first";
    EXPECT_EQ(game.state.coins, 1);
    EXPECT_TRUE(collect_coins(game.state, 64, 64));
    // Both coins are gone, so the third call finds nothing and leaves count and sounds alone.
    EXPECT_FALSE(collect_coins(game.state, 64, 64));
    EXPECT_EQ(game.state.coins, 2);
    EXPECT_EQ(game.effects(), (std::vector<std::string>{fixture::COIN, fixture::COIN}));
}

TEST(Pickups, ACoinAndAKeyInOneFrameAreBothTaken) {
    // The capital C is taken as a coin as well. Key and coin can both go in one call because each
    // kind has its own check, and each check takes one tile.
    fixture::Game game = at_crossing(" C", "[ ");
    check_pickups(game.state, 64, 64);
    EXPECT_EQ(game.row(0), "  ");
    EXPECT_EQ(game.row(1), "  ");
    EXPECT_TRUE(game.state.has_blue_key);
    EXPECT_EQ(game.state.coins, 1);
    // The order of the sounds shows the order of the checks: the key's GEM sound comes before the
    // coin's.
    EXPECT_EQ(game.effects(), (std::vector<std::string>{fixture::GEM, fixture::COIN})) << "keys are checked first";
    EXPECT_TRUE(game.lines().empty()) << "keys print nothing";
}

TEST(Pickups, EveryKindSetsItsFlagSoundAndLine) {
    struct Case {
        char tile;
        // A pointer to member lets one loop read a different flag for each tile.
        bool GameState::*flag;
        const char* line;  // nullptr: none
    };
    const std::vector<Case> cases{
        {'[', &GameState::has_blue_key, nullptr},
        {'<', &GameState::has_green_key, nullptr},
        {'(', &GameState::has_red_key, nullptr},
        {'{', &GameState::has_yellow_key, nullptr},
        {'V', &GameState::has_blue_gem, "Blue gem collected!"},
        {'B', &GameState::has_green_gem, "Green gem collected!"},
        {'N', &GameState::has_red_gem, "Red gem collected!"},
        {'M', &GameState::has_yellow_gem, "Yellow gem collected!"},
    };
    for (const Case& c : cases) {
        // A fresh game for each tile keeps flags and sounds from carrying over. The tile lies in
        // cell (1,1), the last corner tried, so the first three corners must be passed over
        // without ending the search.
        fixture::Game game = at_crossing("  ", std::string(" ") + c.tile);
        check_pickups(game.state, 64, 64);
        EXPECT_TRUE(game.state.*c.flag) << c.tile;
        EXPECT_EQ(game.row(1), "  ") << c.tile;
        EXPECT_EQ(game.effects(), std::vector<std::string>{fixture::GEM}) << c.tile;
        EXPECT_EQ(game.lines(), c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{}) << c.tile;
    }
}

TEST(Pickups, HeartsHealTwoHalvesUpToTheCeiling) {
    // Health counts half hearts with a ceiling of 10: 5 becomes 7, while 9 stops at 10 instead of
    // reaching 11. The printed line gives the value after the cap.
    for (const auto& [before, after] : std::vector<std::pair<int, int>>{{5, 7}, {9, 10}, {10, 10}}) {
        fixture::Game game = at_crossing("s ", "  ");
        game.state.current_health = before;
        EXPECT_TRUE(check_heart_collision(game.state, 64, 64));
        EXPECT_EQ(game.state.current_health, after);
        EXPECT_EQ(game.row(0), "  ") << "a heart at full health is still taken";
        EXPECT_EQ(game.lines(), std::vector<std::string>{"Heart collected! Health: " + std::to_string(after)});
        EXPECT_TRUE(game.effects().empty());
    }
}

TEST(Pickups, CellsThatDoNotExistAreSkippedNotReadAsWalls) {
    // The top row has no cells, so the first two corners point at nothing. The search must go on
    // to the coin in (1,1).
    fixture::Game short_rows({"", " c"});
    EXPECT_TRUE(collect_coins(short_rows.state, 64, 64));
    EXPECT_EQ(short_rows.row(1), "  ");
}

TEST(Pickups, OnlyInThePlayingPhaseAndFromTheFramesStartPosition) {
    fixture::Game game = at_crossing("c ", "  ");
    // The two refused frames, not started and then without health, come before the accepted one,
    // since a coin once taken could not show anything further. All three updates use the same
    // coin.
    game.state.game_started = false;
    update(game.state);
    EXPECT_EQ(game.state.coins, 0);
    game.state.game_started = true;
    game.state.current_health = 0;
    update(game.state);
    EXPECT_EQ(game.state.coins, 0);
    game.state.current_health = 10;
    update(game.state);
    EXPECT_EQ(game.state.coins, 1);
}

}  // namespace
