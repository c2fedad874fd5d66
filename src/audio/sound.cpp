/*
 * Loads the game's sound effects, finds out which music tracks can play, and starts the right
 * sound on each cue. load_sounds must run first: it fills the effect fields and music_available in
 * the state and clears current_music. The play functions then read those flags, and they record
 * the cue in current_music so that a repeated call can tell what was started last. A missing
 * effect stops loading, while an unplayable track only gives a warning and its cue is skipped
 * later.
 */
#include "audio/sound.h"

#include <array>
#include <string>
#include <string_view>

#include "state/game_state.h"

namespace {

constexpr const char* INTRO_TRACK = "sounds/intro.ogg";
constexpr const char* GAME_TRACK = "sounds/first.ogg";
constexpr const char* WIN_TRACK = "sounds/win.ogg";

// The warning of a track that will not play: the game's own line where there is no such file, and
// the reason where there is one that cannot be played (a pipe, a broken or an oversized file).
void warn_unplayable(GameState& state, const char* path, const std::string& reason) {
    // Cuts the folder by its length, so the path has to begin with "sounds/": "sounds/intro.ogg"
    // is shown as "intro.ogg".
    const std::string name = std::string(path).substr(std::string_view("sounds/").size());
    if (platform::entry_kind(io(state), path) == platform::EntryKind::missing)
        say(state, "Warning: " + name + " not found in sounds folder");
    else
        say(state, "Warning: " + name + " cannot be played: " + reason);
}

}  // namespace

bool load_sounds(GameState& state, std::string& error) {
    const std::array<std::pair<platform::Effect GameState::*, const char*>, 4> effects{{
        {&GameState::jump_sound, "sounds/sfx_jump.ogg"},
        {&GameState::coin_sound, "sounds/sfx_coin.ogg"},
        {&GameState::gem_sound, "sounds/sfx_gem.ogg"},
        {&GameState::hurt_sound, "sounds/sfx_hurt.ogg"},
    }};
    for (const auto& [field, path] : effects) {
        std::string reason;
        std::optional<platform::Effect> effect = platform::load_effect(io(state), path, reason);
        if (!effect) {
            error = std::string("Could not load sound effect ") + path + ": " + reason;
            return false;
        }
        // Writes through the member pointer of the table row. Effects stored before a failing one
        // stay in the state.
        state.*field = *effect;
    }

    std::string reason;
    state.music_available.intro = platform::load_music(io(state), INTRO_TRACK, reason);
    if (!state.music_available.intro) warn_unplayable(state, INTRO_TRACK, reason);
    state.music_available.game = platform::check_music(io(state), GAME_TRACK, reason);
    if (!state.music_available.game) warn_unplayable(state, GAME_TRACK, reason);
    state.music_available.win = platform::check_music(io(state), WIN_TRACK, reason);
    if (!state.music_available.win) warn_unplayable(state, WIN_TRACK, reason);
    // With no cue recorded, the next play call cannot mistake its own cue for one already started.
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
    // Does not look at current_music, so every call asks for the track again, even when the game
    // cue is already the current one.
    if (state.music_available.game) {
        platform::play_music(io(state), GAME_TRACK);
        state.current_music = MusicCue::game;
    }
}

void play_game_over_cue(GameState& state) {
    // The hurt effect stands in for a track here. Recording the cue keeps further calls silent
    // until another cue replaces it.
    if (state.current_music != MusicCue::game_over) {
        platform::play_effect(io(state), state.hurt_sound);
        state.current_music = MusicCue::game_over;
    }
}

void play_victory_music(GameState& state) {
    if (state.music_available.win && state.current_music != MusicCue::win) {
        platform::play_music(io(state), WIN_TRACK);
        state.current_music = MusicCue::win;
    }
}
