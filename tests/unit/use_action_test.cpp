#include "player/use_action.h"

#include <gtest/gtest.h>

#include <cmath>

#include "shell/hooks.h"
#include "view/overlays.h"
#include "support/fixture.h"

namespace {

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
    EXPECT_EQ(game.lines(), std::vector<std::string>{"Need blue gem to interact with Q tile!"});
    EXPECT_EQ(game.row(2), "  Q  ");
    EXPECT_TRUE(game.effects().empty()) << "the use action plays no sound";
}

TEST(Pedestals, EachPedestalTakesItsOwnGem) {
    struct Case {
        char tile;
        bool GameState::*gem;
        bool GameState::*figure;
        const char* served;
    };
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
        game.state.has_blue_gem = game.state.has_green_gem = game.state.has_red_gem = game.state.has_yellow_gem = true;
        use_action(game.state);
        EXPECT_EQ(game.lines(), std::vector<std::string>{c.served});
        EXPECT_FALSE(game.state.*c.gem);
        EXPECT_TRUE(game.state.*c.figure);
    }
}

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
            const bool own = held == &lock;
            use_action(game.state);
            const std::string what = std::string(lock.name) + " lock, key held: " + (held ? held->name : "none");
            EXPECT_EQ(game.row(1), own ? "     " : std::string("  ") + lock.lock + "  ") << what;
            EXPECT_EQ(game.lines().size(), own ? 1u : 0u) << what;
        }
    }
}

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
    std::vector<std::string> rows{"             ", "            x", "        o   x", "             "};
    fixture::Game game(rows);
    game.place_in_cell(2, 8);
    EXPECT_TRUE(interact_with_lever(game.state, game.world_x(), game.world_y()));
    EXPECT_EQ(game.row(2), "        O    ");
    EXPECT_EQ(game.row(1), "             ");
    EXPECT_FALSE(interact_with_lever(game.state, game.world_x(), game.world_y())) << "a pulled lever stays pulled";
    EXPECT_TRUE(game.lines().empty());

    fixture::Game elsewhere({"             ", "            x", "       o    x"});
    elsewhere.place_in_cell(2, 7);
    EXPECT_FALSE(interact_with_lever(elsewhere.state, elsewhere.world_x(), elsewhere.world_y()));
    EXPECT_EQ(elsewhere.row(1), "            x");

    fixture::Game short_rows({"", "x", "        o"});  // the gate cells do not exist
    short_rows.place_in_cell(2, 8);
    EXPECT_TRUE(interact_with_lever(short_rows.state, short_rows.world_x(), short_rows.world_y()));
    EXPECT_EQ(short_rows.row(1), "x");
    EXPECT_EQ(short_rows.row(2), "        O");
}

TEST(Labels, DrawnThirtyPixelsAboveEachPedestalInTheirOrder) {
    fixture::Game game({"R  Q", "  W ", "Y   "});
    game.place(640, 360);  // camera at (0, 0)
    game.state.camera_x = -100;
    game.state.camera_y = -100;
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
                if (game.state.text_map.rows[r][c] == U'Q' && x >= -50 && x <= 1330 && y >= -50 && y <= 770)
                    expected.emplace_back(std::floor(x), std::floor(y));
            }
        EXPECT_EQ(got, expected) << cx << "," << cy;
    }
}

TEST(UseAction, SpaceDuringTheEndWaitStillActs) {
    fixture::Game game({"             ", "            x", "        o   x", "             "});
    game.place_in_cell(2, 8);
    game.state.current_health = 0;
    game.state.game_over_timer = 100;
    on_key_down(game.state, platform::Key::space);
    EXPECT_EQ(game.row(2), "        O    ");
}

}  // namespace
