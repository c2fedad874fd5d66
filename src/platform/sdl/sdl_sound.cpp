// Sound: effects by handle on the mixer's channels, and the one music player.

#include "platform/posix/posix.h"
#include "platform/sdl/sdl_state.h"

namespace platform {

namespace {

constexpr int MIX_RATE = 44100, OUT_CHANNELS = 2;  // the mixer may pick another rate, not these channels

// Runs on the audio thread after the mixer has summed music and effects. The sum is float, so it
// still holds every sample above full scale, and the limiter can bring it back before the device
// turns it into its own format and would clip it.
void limit_output(void* limiter, Uint8* stream, int bytes) {
    const auto frames = static_cast<std::size_t>(bytes) / (sizeof(float) * OUT_CHANNELS);
    static_cast<Limiter*>(limiter)->process(reinterpret_cast<float*>(stream), frames);
}

}  // namespace

bool init_audio(Platform& p, std::string& error) {
    if (p.mixer_open) return true;
    if (!p.audio_started) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = SDL_GetError();
            return false;
        }
        p.audio_started = true;
    }
    const sdl::MixerLibrary* mixer = sdl::open_mixer_library(error);
    if (!mixer) return false;
    // Mixed in float, which the mixer sums without clipping; SDL converts to whatever the device takes.
    // The format may not change, so the limiter always sees float stereo.
    if (mixer->open_audio_device(MIX_RATE, AUDIO_F32SYS, OUT_CHANNELS, 1024, nullptr,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) != 0) {
        error = Mix_GetError();
        return false;
    }
    p.mixer_open = true;
    int rate = MIX_RATE;
    mixer->query_spec(&rate, nullptr, nullptr);
    p.limiter = std::make_unique<Limiter>(rate, OUT_CHANNELS);
    mixer->set_post_mix(limit_output, p.limiter.get());
    return true;
}

std::optional<Effect> load_effect(Platform& p, const std::string& path, std::string& error) {
    if (!p.mixer_open) {
        error = "the sound system is not started";
        return std::nullopt;
    }
    std::string bytes;
    if (!posix::read_file(path, sdl::EFFECT_FILE_LIMIT, bytes, error)) return std::nullopt;
    // Closed here rather than by the mixer, which forgets to when the data is too short.
    SDL_RWops* file = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!file) {
        error = SDL_GetError();
        return std::nullopt;
    }
    sdl::ChunkPtr chunk(sdl::mixer_library().load_wav_rw(file, 0));
    SDL_RWclose(file);
    if (!chunk) {
        error = Mix_GetError();
        return std::nullopt;
    }
    p.effects.push_back(std::move(chunk));
    return Effect{static_cast<int>(p.effects.size())};
}

void play_effect(Platform& p, Effect effect) {
    if (!p.mixer_open || effect.id < 1 || static_cast<std::size_t>(effect.id) > p.effects.size()) return;
    // With every channel busy the effect is simply not heard.
    sdl::mixer_library().play_channel(-1, p.effects[static_cast<std::size_t>(effect.id - 1)].get(), 0);
}

bool load_music(Platform& p, const std::string& path, std::string& error) {
    if (!p.mixer_open) {
        error = "the sound system is not started";
        return false;
    }
    sdl::mixer_library().halt_music();
    p.music.reset();
    p.music_bytes.clear();
    // The mixer streams the track while it plays: from the checked bytes, never from the file,
    // which may have turned into a pipe by then.
    if (!posix::read_file(path, sdl::TRACK_FILE_LIMIT, p.music_bytes, error)) return false;
    SDL_RWops* memory = SDL_RWFromConstMem(p.music_bytes.data(), static_cast<int>(p.music_bytes.size()));
    if (!memory) {
        error = SDL_GetError();
        return false;
    }
    p.music.reset(sdl::mixer_library().load_mus_rw(memory, 1));
    if (!p.music) {
        error = Mix_GetError();
        p.music_bytes.clear();
        return false;
    }
    return true;
}

bool check_music(Platform&, const std::string& path, std::string& reason) {
    posix::OpenFile file;
    if (!posix::open_file(path, file, reason)) return false;
    if (file.size <= sdl::TRACK_FILE_LIMIT) return true;
    reason = "larger than the " + std::to_string(sdl::TRACK_FILE_LIMIT >> 20) + " MiB a track may have";
    return false;
}

void play_music(Platform& p, const std::string& path) {
    std::string error;
    if (!load_music(p, path, error)) {
        say(p, "Could not play music " + path + ": " + error);
        return;
    }
    if (sdl::mixer_library().play_music(p.music.get(), -1) != 0) say(p, "Could not play music " + path + ": " + Mix_GetError());
}

}  // namespace platform
