/*
 * Loads the sound effects and checks the music tracks once, then switches between title, game,
 * game-over and win cues on request. Loading has to come first, because the play functions rely on
 * the availability flags and effects it stores in GameState. They also share current_music, the
 * last cue started, which lets all but the game cue ignore repeated calls.
 */
#include "audio/sound.h"

#include <array>

#include "state/game_state.h"

namespace {

constexpr const char* INTRO_TRACK = "sounds/intro.ogg";
constexpr const char* GAME_TRACK = "sounds/first.ogg";
constexpr const char* WIN_TRACK = "sounds/win.ogg";

// Whether the track opens for reading; a folder or a pipe of its name does not.
bool can_open(GameState& state, const char* path) {
    std::string reason;
    return platform::check_file(io(state), path, reason);
}

}  // namespace

bool load_sounds(GameState& state, std::string& error) {
    const std::array<std::pair<platform::Effect GameState::*, const char*>, 4> effects{{
        {&GameState::jump_sound, "sounds/sfx_jump.ogg"},
        {&GameState::coin_sound, "sounds/sfx_coin.ogg"},
        {&GameState::gem_sound, "sounds/sfx_gem.ogg"},
        {&GameState::hurt_sound, "sounds/sfx_hurt.ogg"},
    }};
    // A missing effect is fatal: the first failure returns false with its path and reason in
    // error, leaving effects earlier in the list already stored and the music flags untouched.
    for (const auto& [field, path] : effects) {
        std::string reason;
        std::optional<platform::Effect> effect = platform::load_effect(io(state), path, reason);
        if (!effect) {
            error = std::string("Could not load sound effect ") + path + ": " + reason;
            return false;
        }
        state.*field = *effect;
    }

    std::string reason;
    // Missing music only warns and clears its flag, so that cue is later skipped. The intro goes
    // through load_music here, while the other two tracks are only checked for opening.
    state.music_available.intro = platform::load_music(io(state), INTRO_TRACK, reason);
    if (!state.music_available.intro) say(state, "Warning: intro.ogg not found in sounds folder");
    state.music_available.game = can_open(state, GAME_TRACK);
    if (!state.music_available.game) say(state, "Warning: first.ogg not found in sounds folder");
    state.music_available.win = can_open(state, WIN_TRACK);
    if (!state.music_available.win) say(state, "Warning: win.ogg not found in sounds folder");
    // An empty cue differs from every MusicCue, so the first request after loading is not taken
    // for a repeat.
    state.current_music.reset();
    return true;
}

void play_title_music(GameState& state) {
    if (state.music_available.intro && state.current_music != MusicCue::intro) {
        platform::play_music(io(state), INTRO_TRACK);
        state.current_music = MusicCue::intro;
    }
}

void play_game_music(GameState& state) {
    // There is no current_music test here, so each call issues play_music again, even when the
    // game cue is already current.
    if (state.music_available.game) {
        platform::play_music(io(state), GAME_TRACK);
        state.current_music = MusicCue::game;
    }
}

void play_game_over_cue(GameState& state) {
    if (state.current_music != MusicCue::game_over) {
        platform::play_effect(io(state), state.hurt_sound);
        // Recording the cue makes the hurt sound play once however often this is called, and lets
        // a later title request start the intro again.
        state.current_music = MusicCue::game_over;
    }
}

void play_victory_music(GameState& state) {
    if (state.music_available.win && state.current_music != MusicCue::win) {
        platform::play_music(io(state), WIN_TRACK);
        state.current_music = MusicCue::win;
    }
}
