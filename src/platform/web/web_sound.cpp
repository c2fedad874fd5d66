// Sound through Web Audio: the page decoded every sound file before the game started, and starts
// its audio on the first key or click, as browsers require; what the game plays before that is
// the music the page then starts.

#include "platform/posix/posix.h"
#include "platform/web/web_page.h"
#include "platform/web/web_state.h"

namespace platform {

namespace {

constexpr std::size_t EFFECT_FILE_LIMIT = std::size_t{16} << 20;
constexpr std::size_t TRACK_FILE_LIMIT = std::size_t{64} << 20;

// The page's sound for a file, checked as the desktop reads it; 0 with the reason.
int find_sound(const Platform& p, const std::string& path, std::size_t limit, std::string& error) {
    if (!p.audio_open) {
        error = "the sound system is not started";
        return 0;
    }
    if (!posix::check_file(path, error)) return 0;
    if (const std::optional<posix::FileStamp> stamp = posix::file_stamp(path); stamp && stamp->size > limit) {
        error = "larger than the limit for such a file";
        return 0;
    }
    char reason[256] = {};
    const int id = ff_web_find_sound(absolute(path).c_str(), reason, sizeof reason);
    if (!id) error = reason[0] ? reason : "the browser could not decode it";
    return id;
}

}  // namespace

bool init_audio(Platform& p, std::string& error) {
    char reason[256] = {};
    if (!ff_web_audio_available(reason, sizeof reason)) {
        error = reason;
        return false;
    }
    p.audio_open = true;
    return true;
}

std::optional<Effect> load_effect(Platform& p, const std::string& path, std::string& error) {
    const int id = find_sound(p, path, EFFECT_FILE_LIMIT, error);
    if (!id) return std::nullopt;
    p.effects.push_back(id);
    return Effect{static_cast<int>(p.effects.size())};
}

void play_effect(Platform& p, Effect effect) {
    if (effect.id < 1 || static_cast<std::size_t>(effect.id) > p.effects.size()) return;
    ff_web_play_effect(p.effects[static_cast<std::size_t>(effect.id - 1)]);
}

bool load_music(Platform& p, const std::string& path, std::string& error) {
    return find_sound(p, path, TRACK_FILE_LIMIT, error) != 0;
}

// The page has decoded every track already, so a track that can be played is one it holds.
bool check_music(Platform& p, const std::string& path, std::string& reason) {
    return find_sound(p, path, TRACK_FILE_LIMIT, reason) != 0;
}

void play_music(Platform& p, const std::string& path) {
    std::string error;
    const int id = find_sound(p, path, TRACK_FILE_LIMIT, error);
    if (!id) {
        say(p, "Could not play music " + path + ": " + error);
        return;
    }
    ff_web_play_music(id);
}

}  // namespace platform
