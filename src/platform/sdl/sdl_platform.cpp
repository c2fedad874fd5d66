// The SDL platform's life cycle, diagnostics, video start-up and window.

#include "platform/sdl/sdl_platform.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/posix/posix.h"
#include "platform/sdl/sdl_probe.h"
#include "platform/sdl/sdl_state.h"

namespace platform {

Platform::~Platform() {
    handover.stop();  // it may be sending the window's picture
    // Everything made with a library goes before that library is shut down.
    if (mixer_open) sdl::mixer_library().halt_music();
    music.reset();
    effects.clear();
    if (mixer_open) sdl::mixer_library().close_audio();
    limiter.reset();
    if (const sdl::MixerLibrary* mixer = sdl::loaded_mixer_library()) mixer->quit();
    if (audio_started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    texts.clear();
    fonts.clear();
    if (text_started) TTF_Quit();
    layers.clear();
    pictures.clear();
    picture_files.clear();
    composer.clear();
    bin.empty();
    pads.clear();
    scroller.reset();
    renderer.reset();
    window.reset();
    sdl::quit_image_library();
    // An ending signal from here on has no loop to ask.
    posix::ask_on_ending_signal(nullptr);
    if (sdl_started) SDL_Quit();
}

namespace {
void destroy_platform(Platform* p) {
    delete p;
}
}  // namespace

SdlPlatformPtr make_sdl_platform() {
    // Before SDL opens anything: a closed standard output would otherwise become the display's
    // connection, and the first line written would go into it.
    posix::guard_standard_streams();
    // From the first moment on, an ending signal leaves a recording whole.
    posix::catch_ending_signals();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SdlPlatformPtr(new Platform, &destroy_platform);
}

PlatformPtr make_platform() {
    return make_sdl_platform();
}

std::string application_folder(Platform&) {
    char* base = SDL_GetBasePath();
    if (!base) return {};
    std::string folder = base;
    SDL_free(base);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

bool init_video(Platform& p, std::string& error) {
    if (!p.sdl_started) {
        // The probe runs beside this process's own start-up; it is forked before any thread starts.
        if (SDL_getenv("SDL_RENDER_DRIVER") == nullptr) sdl::start_opengl_probe();
        if (!sdl::start_video_on_display(error)) return false;
        p.sdl_started = true;
        sdl::watch_for_endings();
    }
    return true;
}

std::optional<Size> display_size(Platform&, std::string& error) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        error = SDL_GetError();
        return std::nullopt;
    }
    return Size{mode.w, mode.h};
}

namespace {

bool hint_is_off(const char* value) {
    return value && (std::string_view(value) == "0" || SDL_strcasecmp(value, "false") == 0);
}

}  // namespace

// Whether a screen of pixels outgrows the processor's last cache, where it no longer stays between
// frames. Then the software renderer's copies of the tile layer make each row of the frame from
// blocks kept once and stream it to the window surface; a smaller screen stays cached and SDL's
// own copy into it is as fast. Measured: a 1920x1080 screen (8 MB) stays in a 32 MiB cache,
// 3840x2160 (33 MB) does not. The size is fixed: virtual machines report caches they do not have.
namespace {
bool screen_outgrows_cache(Size size) {
    constexpr long long cache_bytes = 16LL << 20;
    return static_cast<long long>(size.width) * size.height * 4 > cache_bytes;
}
}  // namespace

bool open_window(Platform& p, Size size, std::string& error) {
    p.handover.wait();
    p.scroller.reset();  // it belongs to the window being replaced
    // Pixel art stays sharp when the renderer has to scale.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // OpenGL rasterised in software (a machine without a graphics card) draws a full view in about
    // twice the frame's time; SDL's own software renderer draws it well within, as long as SDL
    // shows its window surface natively instead of uploading it through OpenGL again. A renderer
    // or presentation the player chose with SDL_RENDER_DRIVER or SDL_FRAMEBUFFER_ACCELERATION stays.
    const bool player_chose_renderer = SDL_getenv("SDL_RENDER_DRIVER") != nullptr;
    const bool player_chose_presentation = SDL_getenv("SDL_FRAMEBUFFER_ACCELERATION") != nullptr;
    // The window opens while the probe runs.
    sdl::WindowPtr window(SDL_CreateWindow("Four Figures", 0, 0, size.width, size.height, SDL_WINDOW_SHOWN));
    if (!window) {
        error = SDL_GetError();
        return false;
    }
    bool software = false;
    if (!player_chose_renderer && sdl::opengl_is_software()) {
        software = true;
        const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        if (!player_chose_presentation && (driver == "x11" || driver == "wayland"))
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    // No vsync flag: the frame loop keeps its own time.
    sdl::RendererPtr renderer;
    if (!software) renderer.reset(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_ACCELERATED));
    if (!renderer) renderer.reset(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!renderer) {
        error = SDL_GetError();
        return false;
    }
    // Textures belong to the renderer they were made with.
    p.frame_draws.clear();
    p.shown_draws.clear();
    p.draws_done = 0;
    p.composing = nullptr;
    sdl::screen_changed(p);
    p.layers.clear();
    p.composer.clear();
    p.blocks.clear();
    p.pictures.clear();
    p.picture_files.clear();
    p.texts.clear();
    p.bin.empty();  // before the renderer they belong to goes
    SDL_RendererInfo info{};
    // FOUR_FIGURES_TILE_CACHE=0 draws every tile every frame, to compare the two pictures.
    const char* cache = SDL_getenv("FOUR_FIGURES_TILE_CACHE");
    p.layers_work = SDL_GetRendererInfo(renderer.get(), &info) == 0 && (info.flags & SDL_RENDERER_TARGETTEXTURE) &&
                    !hint_is_off(cache);
    p.copies_own_rows = p.layers_work && std::string_view(info.name) == "software" && screen_outgrows_cache(size);
    p.keeps_pixels = std::string_view(info.name) == "software";
    p.renderer = std::move(renderer);
    p.window = std::move(window);
    sdl::start_moves(p, p.window.get(), p.renderer.get());
    return true;
}

std::string describe_video(Platform& p) {
    if (!p.renderer) return "no renderer";
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(p.renderer.get(), &info) != 0) return "unknown renderer";
    const std::string_view name = info.name;
    std::string line = "video driver " + std::string(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?") +
                       ", renderer " + std::string(name);
    if (name.rfind("opengl", 0) == 0) {
        using GetString = const unsigned char* (*)(unsigned int);
        const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        if (const unsigned char* gl = get_string ? get_string(0x1F01) : nullptr)
            line += " (" + std::string(reinterpret_cast<const char*>(gl)) + ")";
        line += ", drawn and presented by OpenGL";
    } else if (name == "software") {
        line += hint_is_off(SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION))
                    ? ", window surface presented natively"
                    : ", window surface presented through a texture (framebuffer acceleration)";
        if (p.scroller && p.server_moves) line += ", the X server moving the picture between frames";
    } else {
        line += ", presented by the renderer";
    }
    line += p.layers_work ? "; tile layer cached" : "; every tile drawn every frame";
    return line;
}

bool save_screen(Platform& p, const char* path) {
    int width = 0, height = 0;
    if (!p.renderer || SDL_GetRendererOutputSize(p.renderer.get(), &width, &height) != 0) return false;
    sdl::flush_screen(p);
    const sdl::SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    return surface &&
           SDL_RenderReadPixels(p.renderer.get(), nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch) ==
               0 &&
           SDL_SaveBMP(surface.get(), path) == 0;
}

void set_icon_path(Platform& p, const std::string& path) {
    p.icon_path = path;
}

bool apply_window_icon(Platform& p, std::string& error) {
    if (p.icon_path.empty()) return true;
    if (!p.window) {
        error = "there is no window";
        return false;
    }
    sdl::SurfacePtr icon = sdl::load_surface(p.icon_path, error);
    if (!icon) return false;
    // An X server takes a window's icon in one request, which a large picture overflows (2048 x
    // 2048 already); no window manager shows one larger than this.
    constexpr int LARGEST_ICON = 256;
    if (icon->w > LARGEST_ICON || icon->h > LARGEST_ICON) {
        const double scale = static_cast<double>(LARGEST_ICON) / std::max(icon->w, icon->h);
        sdl::SurfacePtr small(SDL_CreateRGBSurfaceWithFormat(0, std::max(1, static_cast<int>(icon->w * scale)),
                                                             std::max(1, static_cast<int>(icon->h * scale)), 32,
                                                             SDL_PIXELFORMAT_RGBA32));
        sdl::SurfacePtr rgba(SDL_ConvertSurfaceFormat(icon.get(), SDL_PIXELFORMAT_RGBA32, 0));
        if (!small || !rgba || SDL_SoftStretchLinear(rgba.get(), nullptr, small.get(), nullptr) != 0) {
            error = std::string("cannot make the icon smaller: ") + SDL_GetError();
            return false;
        }
        icon = std::move(small);
    }
    SDL_SetWindowIcon(p.window.get(), icon.get());
    return true;
}

bool switch_to_fullscreen(Platform& p) {
    p.handover.wait();
    // The window surface is made anew at the new size, holding nothing yet.
    sdl::screen_changed(p);
    if (p.window && sdl::covers_screen_without_window_manager(p.window.get())) return true;
    return p.window && SDL_SetWindowFullscreen(p.window.get(), SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
}

void set_last_words(Platform&, std::function<void()> last_words) {
    sdl::set_last_words(std::move(last_words));
}

void set_picture_root(Platform& p, const std::string& root) {
    p.picture_root = root;
}

}  // namespace platform
