// SDL_mixer and SDL_image, opened when first needed rather than linked: each brings codec
// libraries that would cost milliseconds at exec, before the first picture could be shown.

#include <dlfcn.h>

#include "platform/sdl/sdl_state.h"

namespace platform::sdl {

namespace {

// Kept open for the rest of the process: the mixer's audio thread may still run at exit.
void* open_library(const char* file, const char* what, std::string& error) {
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the open
    // with a reason instead of ending the game at a later call. RTLD_LOCAL keeps its symbols out
    // of the global lookup.
    void* library = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror forgets its message once read, so it is called once and the result kept.
        const char* reason = ::dlerror();
        error = std::string("cannot open ") + what + ": " + (reason ? reason : "unknown reason");
    }
    return library;
}

// Function is deduced from the pointer passed in, so the address takes that pointer's type.
// Nothing checks that type against the library: the declared signature has to match.
template <typename Function>
bool find(void* library, const char* what, const char* name, Function& function, std::string& error) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (!function) error = std::string(what) + " has no " + name;
    return function != nullptr;
}

MixerLibrary loaded_mixer;
bool mixer_loaded = false;

ImageLibrary loaded_image;
bool image_loaded = false;
// Apart from image_loaded because quit_image_library undoes the start but not the load.
bool image_started = false;

}  // namespace

const MixerLibrary* open_mixer_library(std::string& error) {
    if (mixer_loaded) return &loaded_mixer;
    constexpr const char* what = "SDL_mixer";
    void* library = open_library("libSDL2_mixer-2.0.so.0", what, error);
    if (!library) return nullptr;
    // Filled aside and copied over only when complete: after a failure loaded_mixer is unchanged,
    // and the next call tries again.
    MixerLibrary m;
    // The chain stops at the first function not found, so the error names that one.
    if (!find(library, what, "Mix_OpenAudioDevice", m.open_audio_device, error) ||
        !find(library, what, "Mix_QuerySpec", m.query_spec, error) ||
        !find(library, what, "Mix_SetPostMix", m.set_post_mix, error) ||
        !find(library, what, "Mix_CloseAudio", m.close_audio, error) || !find(library, what, "Mix_Quit", m.quit, error) ||
        !find(library, what, "Mix_LoadWAV_RW", m.load_wav_rw, error) ||
        !find(library, what, "Mix_FreeChunk", m.free_chunk, error) ||
        !find(library, what, "Mix_PlayChannel", m.play_channel, error) ||
        !find(library, what, "Mix_LoadMUS_RW", m.load_mus_rw, error) ||
        !find(library, what, "Mix_FreeMusic", m.free_music, error) ||
        !find(library, what, "Mix_PlayMusic", m.play_music, error) ||
        !find(library, what, "Mix_HaltMusic", m.halt_music, error))
        return nullptr;
    loaded_mixer = m;
    mixer_loaded = true;
    return &loaded_mixer;
}

const MixerLibrary* loaded_mixer_library() {
    return mixer_loaded ? &loaded_mixer : nullptr;
}

// Does no check of its own: its pointers can be called only after open_mixer_library has
// succeeded.
const MixerLibrary& mixer_library() {
    return loaded_mixer;
}

// Chunks and tracks exist only once the library is open.
void free_chunk(Mix_Chunk* chunk) {
    loaded_mixer.free_chunk(chunk);
}

void free_music(Mix_Music* music) {
    loaded_mixer.free_music(music);
}

const ImageLibrary* open_image_library(std::string& error) {
    constexpr const char* what = "SDL_image";
    if (!image_loaded) {
        void* library = open_library("libSDL2_image-2.0.so.0", what, error);
        if (!library) return nullptr;
        ImageLibrary i;
        if (!find(library, what, "IMG_Init", i.init, error) || !find(library, what, "IMG_Load_RW", i.load_rw, error) ||
            !find(library, what, "IMG_Quit", i.quit, error))
            return nullptr;
        loaded_image = i;
        image_loaded = true;
    }
    if (!image_started) {
        constexpr int wanted = IMG_INIT_PNG | IMG_INIT_JPG;
        // Clears any older SDL error, so that the text read below can't be blamed on this start.
        SDL_ClearError();
        const int started = loaded_image.init(wanted);
        // IMG_Init returns the formats it has as bits, and one of the two is not enough. With only
        // the PNG bit set, the missing format is "JPEG".
        if ((started & wanted) != wanted) {
            // SDL_image does not always say why: the formats it could not start are said then.
            const std::string why = SDL_GetError();
            const std::string missing = (started & IMG_INIT_PNG) ? "JPEG" : (started & IMG_INIT_JPG) ? "PNG" : "PNG and JPEG";
            error = "cannot start SDL_image: " + (why.empty() ? "it has no " + missing + " support on this machine" : why);
            return nullptr;
        }
        image_started = true;
    }
    return &loaded_image;
}

void quit_image_library() {
    // Does nothing unless a start succeeded, so a second call is harmless. The functions stay
    // loaded, and a later open_image_library only runs init again.
    if (!image_started) return;
    loaded_image.quit();
    image_started = false;
}

}  // namespace platform::sdl
