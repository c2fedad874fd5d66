/*
 * Drives the game's frame and input functions on small text maps and compares the state, the
 * recorded sound and draw calls and the printed lines with what is expected. Each test builds its
 * own game and writes health, figures and game_started directly, because the phase follows from
 * those fields. It then runs update, draw, a restart or an input handler. Tests that restart also
 * need a temporary folder, since reset_game reads the map file again.
 */
#include "shell/hooks.h"

#include <gtest/gtest.h>

#include "state/phases.h"
#include "support/fixture.h"

namespace {

void unlock_all(GameState& state) {
    state.has_pink_player = state.has_purple_player = state.has_yellow_player = state.has_green_player = true;
}

TEST(Phases, EachOrderDecidesOnlyWhenBothEndsHold) {
    fixture::Game game({" "});
    // Captures by reference, so each call reads the state as it stands then; the pair holds the
    // won_first answer, then the game_over_first one.
    const auto both = [&] {
        return std::pair(current_phase(game.state, PhaseOrder::won_first),
                         current_phase(game.state, PhaseOrder::game_over_first));
    };
    EXPECT_EQ(both(), std::pair(Phase::playing, Phase::playing));
    game.state.current_health = 0;
    EXPECT_EQ(both(), std::pair(Phase::game_over, Phase::game_over));
    // Health is still 0, so both ends hold at once and the orders part: won_first gives won,
    // game_over_first gives game_over.
    unlock_all(game.state);
    EXPECT_EQ(both(), std::pair(Phase::won, Phase::game_over));
    game.state.current_health = 1;
    EXPECT_EQ(both(), std::pair(Phase::won, Phase::won));
    game.state.game_started = false;
    EXPECT_EQ(both(), std::pair(Phase::title, Phase::title));
}

TEST(Phases, WinningNeedsEachOfTheFourFigures) {
    for (bool GameState::*figure : {&GameState::has_pink_player, &GameState::has_purple_player,
                                    &GameState::has_yellow_player, &GameState::has_green_player}) {
        fixture::Game game({" "});
        unlock_all(game.state);
        game.state.*figure = false;
        EXPECT_EQ(current_phase(game.state, PhaseOrder::won_first), Phase::playing);
    }
}

TEST(Update, EachPhaseCountsOnlyItsOwnTimer) {
    fixture::Game game({"  ", "  "});
    game.state.game_started = false;
    const double y = game.world_y();
    update(game.state);
    EXPECT_EQ(game.world_y(), y) << "nothing moves on the title screen";
    game.state.game_started = true;
    game.state.current_health = 0;
    update(game.state);
    EXPECT_EQ(game.state.game_over_timer, 1);
    // Health stays at 0, so both ends hold: the next frame raises win_timer from 0 to 1 and leaves
    // game_over_timer at 1.
    unlock_all(game.state);
    update(game.state);
    EXPECT_EQ(game.state.win_timer, 1);
    EXPECT_EQ(game.state.game_over_timer, 1) << "won is tested first";
}

TEST(Input, LeavingTheTitleScreenDoesOnlyThat) {
    fixture::Game game({"             ", "            x", "        o   x"});
    // The character stands on the lever's own cell, so a press that also reached the game would
    // pull it.
    game.place_in_cell(2, 8);
    game.state.game_started = false;
    game.state.music_available.game = true;
    on_key_down(game.state, platform::Key::space);
    EXPECT_TRUE(game.state.game_started);
    EXPECT_EQ(game.row(2), "        o   x") << "the space bar did not pull the lever";
    EXPECT_EQ(game.io.sounds,
              (std::vector<platform::SoundCall>{{platform::SoundCall::Kind::music, "sounds/first.ogg"}}));
    // In play the same press turns the o in column 8 to O and clears the x in column 12.
    on_key_down(game.state, platform::Key::space);
    EXPECT_EQ(game.row(2), "        O    ");
}

TEST(Input, EndScreensWaitOneHundredEightyFramesThenAnyPressRestarts) {
    fixture::TempFolder folder;
    folder.write("textova_mapa.txt", "  S  \nxxxxx\n");
    fixture::Game game({"     ", "xxxxx"});
    game.state.current_health = 0;
    // Counts game_over_timer to 179, one short of the 180 at which a press restarts.
    for (int i = 0; i < 179; ++i) update(game.state);
    on_key_down(game.state, platform::Key::other);
    on_mouse_down(game.state, 5, 5);
    EXPECT_TRUE(game.state.game_started) << "nothing happens before 180 frames";
    update(game.state);
    on_mouse_down(game.state, 5, 5);
    EXPECT_FALSE(game.state.game_started) << "a click restarts to the title screen";
    EXPECT_EQ(game.state.current_health, 10);
    on_key_down(game.state, platform::Key::up);
    EXPECT_TRUE(game.state.game_started) << "one more press starts the next game";
}

TEST(Input, FourthFigureDuringGameOverCountsTheWinTimer) {
    fixture::TempFolder folder;
    folder.write("textova_mapa.txt", "S\n");
    fixture::Game game({" Q "});
    game.place_in_cell(0, 1);
    game.state.has_purple_player = game.state.has_yellow_player = game.state.has_green_player = true;
    game.state.has_blue_gem = true;
    game.state.current_health = 0;
    // Makes victory music possible, so the silence checked below comes from the screen shown and
    // not from a missing track.
    game.state.music_available.win = true;
    // Three figures do not win, so game_over_timer reaches 50; it stays there once the fourth
    // figure hands the count to win_timer.
    for (int i = 0; i < 50; ++i) update(game.state), draw(game.state);
    // With the blue gem, the space bar at the Q gives the pink figure even during game over. From
    // here update tests won first, while draw still shows game over.
    on_key_down(game.state, platform::Key::space);
    EXPECT_TRUE(game.state.has_pink_player);
    for (int i = 0; i < 179; ++i) update(game.state);
    on_mouse_down(game.state, 5, 5);
    EXPECT_TRUE(game.state.game_started) << "179 frames of the win timer are not enough";
    update(game.state);
    EXPECT_EQ(game.state.game_over_timer, 50);
    EXPECT_EQ(game.state.win_timer, 180);
    game.io.draws.clear();
    game.io.sounds.clear();
    draw(game.state);
    std::vector<std::string> texts;
    for (const auto& call : game.io.draws)
        if (call.kind == platform::DrawCall::Kind::text) texts.push_back(call.name);
    EXPECT_EQ(texts, std::vector<std::string>{"GAME OVER"}) << "the game-over screen, without its prompt";
    EXPECT_TRUE(game.io.sounds.empty()) << "no victory music";
    on_key_down(game.state, platform::Key::other);
    EXPECT_FALSE(game.state.game_started) << "the win timer's 180 frames allow the restart";
}

TEST(Restart, PutsTheGameBackAndLeavesTheRestAlone) {
    fixture::TempFolder folder;
    folder.write("textova_mapa.txt", "  c  \n  S  \nxxxxx\n");
    folder.write("enemy.txt", "bee::r=1::a=0::b=4::s=3\n");
    fixture::Game game({"     ", "     ", "xxxxx"});
    GameState& s = game.state;
    s.coins = 7;
    s.has_red_key = s.has_blue_gem = s.has_pink_player = true;
    s.current_health = 3;
    s.invincibility_timer = 20;
    s.character_velocity_y = 4;
    s.on_ground = true;
    s.animation_frame = 2.4;
    s.character.image = "postava/character_green_walk_b.png";
    s.tick_counter_c = 4;
    s.c_state = U'C';
    s.current_music = MusicCue::game;
    s.fullscreen_set = true;
    // With the list emptied, the one enemy found later must come from enemy.txt.
    s.enemies.clear();
    reset_game(s);
    EXPECT_FALSE(s.game_started);
    EXPECT_EQ(game.row(0), "  c  ");
    EXPECT_EQ(std::tuple(s.coins, s.current_health, s.invincibility_timer, s.game_over_timer, s.win_timer),
              std::tuple(0, 10, 0, 0, 0));
    EXPECT_FALSE(s.has_red_key || s.has_blue_gem || s.has_pink_player);
    // S is in column 2 of row 1, and a cell's middle is 32 into its 64: x is 2 * 64 + 32 = 160, y
    // is 64 + 32 = 96.
    EXPECT_EQ(std::pair(game.world_x(), game.world_y()), std::pair(2 * 64 + 32.0, 64 + 32.0));
    EXPECT_EQ(s.character_velocity_y, 0);
    EXPECT_FALSE(s.on_ground);
    ASSERT_EQ(s.enemies.size(), 1u);
    // The animation, tick_counter_c, c_state, the current music and the full-screen mark go
    // through a restart unchanged.
    EXPECT_EQ(s.animation_frame, 2.4);
    EXPECT_EQ(s.character.image, "postava/character_green_walk_b.png");
    EXPECT_EQ(std::pair(s.tick_counter_c, s.c_state), std::pair(4, U'C'));
    EXPECT_EQ(s.current_music, MusicCue::game);
    EXPECT_TRUE(s.fullscreen_set);
}

TEST(Restart, AMissingMapFileFallsBackToTheLevelAsFirstLoaded) {
    fixture::TempFolder folder;
    folder.write("enemy.txt", "");
    fixture::Game game({"  S c", "xxxxx"});
    // Getting this coin back shows that the fallback is a copy kept apart from the running rows.
    game.state.text_map.rows[0][4] = U' ';  // a coin taken in play
    reset_game(game.state);
    EXPECT_EQ(game.row(0), "  S c");
    EXPECT_EQ(game.lines(), std::vector<std::string>{
                                "Cannot read textova_mapa.txt: No such file or directory; restarting with the level as "
                                "it was loaded at start-up"});
}

TEST(Fullscreen, SwitchedOnTheFirstDrawAndRetriedUntilItWorks) {
    fixture::Game game({" "});
    game.io.fullscreen_works = false;
    draw(game.state);
    draw(game.state);
    EXPECT_FALSE(game.state.fullscreen_set);
    game.io.fullscreen_works = true;
    draw(game.state);
    draw(game.state);
    EXPECT_TRUE(game.state.fullscreen_set);
    // Two draws try the switch and fail, the third succeeds, and the fourth makes no try.
    EXPECT_EQ(game.io.fullscreen_switches, 3);
}

}  // namespace
