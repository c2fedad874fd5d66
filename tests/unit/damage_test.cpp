/*
 * Checks what touching spikes or lava does: the health lost, the printed line, the sound, the
 * knock upwards, the invincibility countdown with its blinking, and the end of the game at zero
 * health. Some tests call one function directly, others run whole frames with update and then read
 * the recorded lines and effects. Tiles are 64 units wide, and 27 is the distance from the
 * character's centre down to its feet.
 */
#include "player/damage.h"

#include <gtest/gtest.h>

#include "shell/hooks.h"
#include "support/fixture.h"
#include "view/play_field.h"

namespace {

bool character_drawn(fixture::Game& game) {
    game.io.draws.clear();
    draw_play_field(game.state);
    for (const auto& call : game.io.draws)
        if (call.kind == platform::DrawCall::Kind::picture_centred) return true;
    return false;
}

TEST(Damage, StandingOnSpikesHurtsEveryNinetySixFrames) {
    fixture::Game game({"     ", ",,,,,"});
    game.place(160, 64 - 27);  // feet on the spikes' top edge
    std::vector<int> hit_frames;
    for (int frame = 0; frame < 200; ++frame) {
        update(game.state);
        for (const std::string& line : game.lines())
            if (line.rfind("Damage taken!", 0) == 0) hit_frames.push_back(frame);
        game.place(160, 64 - 27);  // keep it on the spikes whatever the knock did
        game.state.character_velocity_y = 0;
    }
    // The hit in frame 0 starts 96 ticks of invincibility, so the next ones come at 96 and 192; a
    // fourth would need frame 288. Three hits take health from 10 to 7.
    EXPECT_EQ(hit_frames, (std::vector<int>{0, 96, 192}));
    EXPECT_EQ(game.state.current_health, 7);
}

TEST(Damage, HitLineSoundKnockAndTimer) {
    // Four cells meet at (64, 64) and only the lower right one is lava, so a single hit is
    // counted.
    fixture::Game game({"  ", " ="});
    game.state.current_health = 4;
    EXPECT_TRUE(check_damage_collision(game.state, 64, 64));
    EXPECT_EQ(game.lines(), std::vector<std::string>{"Damage taken! Health: 3, invincible for 96 ticks"});
    EXPECT_EQ(game.effects(), std::vector<std::string>{fixture::HURT});
    EXPECT_EQ(game.state.current_health, 3);
    EXPECT_EQ(game.state.character_velocity_y, -15);
    EXPECT_EQ(game.state.invincibility_timer, 96);
}

TEST(Damage, InvincibleInLavaAtAllFourCornersPrintsFourBlockedLines) {
    fixture::Game game({"==", "=="});
    game.state.invincibility_timer = 40;
    // Each corner lies in a lava cell of its own, and a blocked corner does not end the check.
    EXPECT_FALSE(check_damage_collision(game.state, 64, 64));
    EXPECT_EQ(game.lines(), std::vector<std::string>(4, "Damage blocked by invincibility! 40 ticks remaining"));
    EXPECT_EQ(game.state.current_health, 10);
}

TEST(Damage, CountdownPrintsAtMultiplesOfEight) {
    fixture::Game game({"  ", "xx"});
    game.state.invincibility_timer = 96;
    std::vector<std::string> lines;
    // The timer drops before it prints, so 96 itself gives no line: 88, 80 and so on down to 0
    // make 12, and the last four calls add none.
    for (int i = 0; i < 100; ++i) update_invincibility(game.state);
    for (const std::string& line : game.lines())
        if (line.rfind("Invincible: ", 0) == 0) lines.push_back(line);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines.front(), "Invincible: 88 ticks remaining");
    EXPECT_EQ(lines.back(), "Invincible: 0 ticks remaining");
    EXPECT_EQ(game.state.invincibility_timer, 0);
}

TEST(Damage, CharacterBlinksOnOddTimerValues) {
    fixture::Game game({"  "});
    for (const auto& [timer, drawn] :
         std::vector<std::pair<int, bool>>{{96, true}, {95, false}, {94, true}, {1, false}, {0, true}}) {
        game.state.invincibility_timer = timer;
        EXPECT_EQ(character_drawn(game), drawn) << timer;
    }
}

TEST(Damage, LastHalfHeartEndsTheGameAfterTheFrame) {
    fixture::Game game({"     ", "  =  ", "xxxxx"});
    // The centre of the lava cell in row 1, column 2.
    game.place(160, 96);
    game.state.current_health = 1;
    update(game.state);
    EXPECT_EQ(game.state.current_health, 0);
    EXPECT_LT(game.world_y(), 96) << "the knock upwards still starts in the hit frame";
    const double y = game.world_y();
    update(game.state);
    EXPECT_EQ(game.world_y(), y) << "the game-over phase freezes the character";
    EXPECT_EQ(game.state.game_over_timer, 1);
}

TEST(Damage, AHitOnLevelGroundLandsOneFrameSoonerThanAJump) {
    fixture::Game game({"     ", "     ", "     ", "xxxxx"});
    game.place(160, 3 * 64 - 27);
    // One frame on the floor sets on_ground, so the hit starts from standing.
    update(game.state);
    ASSERT_TRUE(game.state.on_ground);
    game.state.text_map.rows[2][2] = U'=';  // lava under the character for one frame
    game.hold(true, false, false);
    update(game.state);
    game.hold(false, false, false);
    game.state.text_map.rows[2][2] = U' ';
    EXPECT_EQ(game.effects(), std::vector<std::string>{fixture::HURT}) << "no jump in the hit frame";
    int frames = 0;
    // Counting starts after the hit frame; the limit of 60 ends the loop if the character never
    // lands.
    while (!game.state.on_ground && frames < 60) {
        update(game.state);
        ++frames;
    }
    EXPECT_EQ(frames, 36);
}

}  // namespace
