/*
 * Checks which music and effects the game asks for as it moves between title, play, victory and
 * game over, and how loading reacts to missing files. A CueGame drives the real update, draw and
 * key functions while the platform records the sound calls; sounds() then hands over what was
 * recorded since it was last called. Much depends on state.current_music, which outlives a restart
 * and decides whether a cue is started again.
 */
#include "audio/sound.h"

#include <gtest/gtest.h>

#include "shell/hooks.h"
#include "support/fixture.h"

namespace {

using platform::SoundCall;
constexpr auto MUSIC = SoundCall::Kind::music;
constexpr auto EFFECT = SoundCall::Kind::effect;

// A game on the title screen with the given tracks available and a restartable map file.
struct CueGame {
    // Declared before the game, so it is created first and removed last.
    fixture::TempFolder folder;
    fixture::Game game{{"S", "x"}};
    CueGame(bool intro, bool first, bool win) {
        folder.write("textova_mapa.txt", "S\nx\n");
        folder.write("enemy.txt", "");
        game.state.game_started = false;
        // The flags are set directly instead of through load_sounds, so a test can pick any mix of
        // tracks without writing music files.
        game.state.music_available = {intro, first, win};
    }
    std::vector<SoundCall> sounds() {
        // A moved-from vector has no guaranteed content, so the clear() below is what makes the
        // next call start from an empty record.
        std::vector<SoundCall> out = std::move(game.io.sounds);
        game.io.sounds.clear();
        return out;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            update(game.state);
            draw(game.state);
        }
    }
    // On the title screen this starts the game. On an end screen the tests press only after 180
    // frames, when the prompt is up, and that leads back to the title.
    void press() { on_key_down(game.state, platform::Key::other); }
    void win() {
        GameState& s = game.state;
        s.has_pink_player = s.has_purple_player = s.has_yellow_player = s.has_green_player = true;
    }
    void lose() { game.state.current_health = 0; }
};

TEST(MusicCues, TitleTrackStartsOnceAndTheGameTrackAtEveryStart) {
    CueGame cue(true, true, true);
    cue.frames(3);
    EXPECT_EQ(cue.sounds(), (std::vector<SoundCall>{{MUSIC, "sounds/intro.ogg"}}));
    cue.press();
    cue.frames(2);
    EXPECT_EQ(cue.sounds(), (std::vector<SoundCall>{{MUSIC, "sounds/first.ogg"}}));
    cue.win();
    cue.frames(180);
    EXPECT_EQ(cue.sounds(), (std::vector<SoundCall>{{MUSIC, "sounds/win.ogg"}}));
    cue.press();  // restart from victory: the title track starts again from its beginning
    cue.frames(1);
    EXPECT_EQ(cue.sounds(), (std::vector<SoundCall>{{MUSIC, "sounds/intro.ogg"}}));
}

TEST(MusicCues, WithoutTheTitleTrackTheFirstTitleIsSilentAndLaterTheGameTrackGoesOn) {
    CueGame cue(false, true, false);
    cue.frames(3);
    EXPECT_TRUE(cue.sounds().empty());
    cue.press();
    cue.win();
    cue.frames(180);  // no win.ogg: the game track goes on under the victory screen
    EXPECT_EQ(cue.sounds(), (std::vector<SoundCall>{{MUSIC, "sounds/first.ogg"}}));
    EXPECT_EQ(cue.game.state.current_music, MusicCue::game);
    cue.press();
    cue.frames(5);
    EXPECT_TRUE(cue.sounds().empty()) << "the game track plays on over the title screen";
    // Starting a game does not look at the current cue: it is already the game track here, yet the
    // track is asked for again.
    cue.press();
    EXPECT_EQ(cue.sounds(), (std::vector<SoundCall>{{MUSIC, "sounds/first.ogg"}})) << "restarted although it played";
}

TEST(MusicCues, RestartFromVictoryWithOnlyTheTitleTrackLetsItPlayOn) {
    CueGame cue(true, false, false);
    cue.frames(1);
    cue.press();
    cue.win();
    cue.frames(180);
    cue.press();
    cue.frames(3);
    // The missing game and victory tracks leave the title track as the current cue, so coming back
    // to the title finds nothing to start.
    EXPECT_EQ(cue.sounds(), (std::vector<SoundCall>{{MUSIC, "sounds/intro.ogg"}}))
        << "started once, at the very first frame";
}

TEST(MusicCues, GameOverPlaysTheHurtEffectOnceAndKeepsTheMusic) {
    CueGame cue(true, true, true);
    cue.frames(1);
    cue.press();
    // Throws away the title and game tracks recorded so far, so that only the sounds of the defeat
    // are compared.
    cue.sounds();
    cue.lose();
    cue.frames(200);
    EXPECT_EQ(cue.sounds(), (std::vector<SoundCall>{{EFFECT, fixture::HURT}}));
    // No music call goes with this value. It marks the defeat as already sounded, which keeps the
    // effect to one play over 200 frames.
    EXPECT_EQ(cue.game.state.current_music, MusicCue::game_over);
}

TEST(MusicCues, WithoutTitleAndGameTracksOnlyTheFirstGameOverSounds) {
    CueGame cue(false, false, true);
    // The first round leaves current_music at game_over, and with no title or game track nothing
    // replaces it. The second defeat therefore looks already sounded and stays silent.
    for (int round = 0; round < 2; ++round) {
        cue.press();
        cue.lose();
        cue.frames(180);
        cue.press();
        cue.frames(1);
    }
    EXPECT_EQ(cue.sounds(), (std::vector<SoundCall>{{EFFECT, fixture::HURT}})) << "current_music stays game_over";
    cue.press();
    cue.win();
    cue.frames(180);
    // The first press leaves the victory screen, the second starts the next game.
    cue.press();
    cue.press();
    cue.lose();
    cue.frames(2);
    EXPECT_EQ(cue.sounds(), (std::vector<SoundCall>{{MUSIC, "sounds/win.ogg"}, {EFFECT, fixture::HURT}}))
        << "a victory with win.ogg changed it";
}

TEST(SoundLoading, EffectsAreRequiredAndEachMissingTrackWarns) {
    fixture::TempFolder folder;
    fixture::Game game({" "});
    game.io.effect_files.clear();
    for (const char* file : {"sounds/sfx_jump.ogg", "sounds/sfx_coin.ogg", "sounds/sfx_gem.ogg", "sounds/sfx_hurt.ogg",
                             "sounds/first.ogg"})
        folder.write(file, "x");
    std::string error;
    ASSERT_TRUE(load_sounds(game.state, error)) << error;
    EXPECT_EQ(game.lines(), (std::vector<std::string>{"Warning: intro.ogg not found in sounds folder",
                                                      "Warning: win.ogg not found in sounds folder"}));
    EXPECT_EQ((std::vector<bool>{game.state.music_available.intro, game.state.music_available.game,
                                 game.state.music_available.win}),
              (std::vector<bool>{false, true, false}));
    // Four effects went into the list emptied above, and the hurt effect has the last number.
    EXPECT_EQ(game.state.hurt_sound, platform::Effect{4});

    // The same state is loaded a second time, so an effect that loaded before is still required to
    // be there now.
    std::filesystem::remove(folder.path / "sounds/sfx_gem.ogg");
    EXPECT_FALSE(load_sounds(game.state, error));
    EXPECT_EQ(error, "Could not load sound effect sounds/sfx_gem.ogg: No such file or directory");
}

}  // namespace
