// The real renderer: one full 1920x1080 frame of the play field drawn through the SDL platform,
// against a bare SDL loop that copies the same textures to the same places and presents, with
// nothing else. Both use the one renderer of this run, so the ratio is the cost of our layer
// (the game's drawing code, picture lookup by name, the text cache) over the stack's own limit.
//
// The bare loop's list of copies is taken from a frame the platform drew: the link wraps
// SDL_RenderCopy (see CMakeLists.txt), and so also TTF_RenderUTF8_Blended, which counts every
// text render; the platform counts its decodes. Both show the timed frames never decode again.
// Our frame and the bare one are drawn in turns and timed each on its own (run_paired).

#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/levels.h"
#include "common/results.h"
#include "platform/sdl/sdl_platform.h"
#include "shell/hooks.h"
#include "state/game_state.h"
#include "view/play_field.h"

namespace {

struct Copy {
    SDL_Texture* texture = nullptr;
    SDL_Rect source{};  // empty: the whole texture
    SDL_Rect target{};
};

std::vector<Copy>* capturing = nullptr;
SDL_Renderer* seen_renderer = nullptr;
long text_renders = 0;

}  // namespace

extern "C" {
int __real_SDL_RenderCopy(SDL_Renderer*, SDL_Texture*, const SDL_Rect*, const SDL_Rect*);
SDL_Surface* __real_TTF_RenderUTF8_Blended(TTF_Font*, const char*, SDL_Color);

int __wrap_SDL_RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source,
                          const SDL_Rect* target) {
    if (capturing) {
        if (!target) std::abort();
        capturing->push_back({texture, source ? *source : SDL_Rect{}, *target});
        seen_renderer = renderer;
    }
    return __real_SDL_RenderCopy(renderer, texture, source, target);
}
SDL_Surface* __wrap_TTF_RenderUTF8_Blended(TTF_Font* font, const char* text, SDL_Color color) {
    ++text_renders;
    return __real_TTF_RenderUTF8_Blended(font, text, color);
}
}

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;

struct Scene {
    platform::SdlPlatformPtr io = platform::make_sdl_platform();
    GameState state;
    std::string error;
    std::string driver, renderer_name, gl_renderer;
    double cold_frame_ms = 0, warm_frame_ms = 0;
    long cold_decodes = 0, cold_text_renders = 0;
    std::vector<Copy> play_field, tiles;
};

void game_play_field_frame(Scene& s) {
    platform::fill_screen(*s.io, {0, 0, 0});
    draw_play_field(s.state);
    platform::present_frame(*s.io);
}

void game_tiles_frame(Scene& s) {
    platform::fill_screen(*s.io, {0, 0, 0});
    draw_tiles(s.state);
    platform::present_frame(*s.io);
}

// What the frame loop draws after update: the draw hook (its own clear first), then present.
void game_loop_frame(Scene& s) {
    draw(s.state);
    platform::present_frame(*s.io);
}

void bare_frame(SDL_Renderer* renderer, const std::vector<Copy>& copies) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (const Copy& copy : copies)
        __real_SDL_RenderCopy(renderer, copy.texture, SDL_RectEmpty(&copy.source) ? nullptr : &copy.source,
                              &copy.target);
    SDL_RenderPresent(renderer);
}

double time_ms(const std::function<void()>& what) {
    const auto start = std::chrono::steady_clock::now();
    what();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::unique_ptr<Scene> make_scene() {
    auto scene = std::make_unique<Scene>();
    Scene& s = *scene;
    platform::Platform& p = *s.io;
    if (!platform::init_video(p, s.error) || !platform::open_window(p, {WIDTH, HEIGHT}, s.error)) return scene;
    // Every timed frame is the same picture: each must still be drawn to be measured.
    platform::skip_unchanged_frames(p, false);
    // Drawn by SDL copy by copy, as the bare loop draws the same copies: the software renderer's
    // own frames from blocks would leave the bare loop nothing to copy.
    platform::compose_frames(p, false);
    platform::set_picture_root(p, FF_RUNTIME_DIR);
    if (!platform::init_text(p, s.error)) return scene;
    const auto small = platform::load_font(p, FF_RUNTIME_DIR "/FreeSansBold.ttf", 20, s.error);
    const auto large = platform::load_font(p, FF_RUNTIME_DIR "/FreeSansBold.ttf", 40, s.error);
    if (!small || !large) return scene;
    s.state.io = &p;
    s.state.font = *small;
    s.state.game_over_font = *large;
    bench::set_up_playing_state(s.state, WIDTH, HEIGHT);
    // Every visible cell holds a picture, except the corridor the character stands in.
    bench::Level level = bench::make_level({200, 100, 1.0, 0.01});
    s.state.text_map = std::move(level.map);
    s.state.enemies = std::move(level.enemies);
    s.state.coins = 7;
    s.state.has_blue_key = s.state.has_red_gem = true;
    s.state.fullscreen_set = true;  // the window already has the screen's size
    bench::place_in_cell(s.state, level.start_row, level.start_col);
    s.state.camera_x += 21;  // not on a cell edge, as while walking
    s.state.camera_y += 5;

    s.driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?";
    // The first frame decodes every picture and renders every text; none after it.
    s.cold_frame_ms = time_ms([&] { game_play_field_frame(s); });
    s.cold_decodes = static_cast<long>(platform::pictures_decoded(*s.io));
    s.cold_text_renders = text_renders;
    s.warm_frame_ms = time_ms([&] { game_play_field_frame(s); });
    capturing = &s.play_field;
    game_play_field_frame(s);
    capturing = &s.tiles;
    game_tiles_frame(s);
    capturing = nullptr;
    if (!seen_renderer) {
        s.error = "no picture was drawn";
        return scene;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(seen_renderer, &info) == 0) s.renderer_name = info.name;
    if (s.renderer_name == "opengl") {
        using GetString = const unsigned char* (*)(unsigned);
        if (auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString")))
            if (const unsigned char* text = get(0x1F01 /* GL_RENDERER */))
                s.gl_renderer = reinterpret_cast<const char*>(text);
    }
    return scene;
}

Scene& scene() {
    static std::unique_ptr<Scene> s = make_scene();
    return *s;
}

template <typename Frame>
void run(benchmark::State& st, Frame frame) {
    Scene& s = scene();
    if (!s.error.empty()) {
        st.SkipWithError(s.error.c_str());
        return;
    }
    for (auto _ : st) frame(s);
}

// Our frame and the bare one in turns (ours first, then bare first, and so on), each timed on
// its own: a busy spell of the machine falls on both alike, so their ratio holds still even
// when the machine is shared. The benchmark's own time is that of the pair.
template <typename Ours, typename Bare>
void run_paired(benchmark::State& st, Ours ours, Bare bare) {
    Scene& s = scene();
    if (!s.error.empty()) {
        st.SkipWithError(s.error.c_str());
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration ours_total{}, bare_total{};
    const auto timed = [](auto&& frame, Scene& sc, Clock::duration& total) {
        const Clock::time_point start = Clock::now();
        frame(sc);
        total += Clock::now() - start;
    };
    bool ours_first = true;
    for (auto _ : st) {
        if (ours_first) {
            timed(ours, s, ours_total);
            timed(bare, s, bare_total);
        } else {
            timed(bare, s, bare_total);
            timed(ours, s, ours_total);
        }
        ours_first = !ours_first;
    }
    const double frames = static_cast<double>(st.iterations());
    const double ours_us = std::chrono::duration<double, std::micro>(ours_total).count() / frames;
    const double bare_us = std::chrono::duration<double, std::micro>(bare_total).count() / frames;
    st.counters["ours_us"] = ours_us;
    st.counters["bare_us"] = bare_us;
    st.counters["ratio"] = ours_us / bare_us;
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::initialize(argc, argv)) return 2;

    Scene& s = scene();
    if (!s.error.empty()) {
        std::cerr << "render benchmark cannot start: " << s.error << "\n";
        return 1;
    }
    const int repetitions = 9;
    const auto pair = [&](const char* name, auto ours, auto bare) {
        benchmark::RegisterBenchmark(name, [ours, bare](benchmark::State& st) { run_paired(st, ours, bare); })
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.5)
            ->Repetitions(repetitions)
            ->DisplayAggregatesOnly();
    };
    const auto bare_play_field = [](Scene& sc) { bare_frame(seen_renderer, sc.play_field); };
    pair(
        "render/play_field", [](Scene& sc) { game_play_field_frame(sc); }, bare_play_field);
    pair(
        "render/tiles", [](Scene& sc) { game_tiles_frame(sc); },
        [](Scene& sc) { bare_frame(seen_renderer, sc.tiles); });
    pair(
        "render/draw_hook", [](Scene& sc) { game_loop_frame(sc); }, bare_play_field);
    // The stack's floor: a clear and a present with nothing drawn.
    static const std::vector<Copy> nothing;
    bench::with_min(
        benchmark::RegisterBenchmark(
            "render/empty", [](benchmark::State& st) { run(st, [](Scene&) { bare_frame(seen_renderer, nothing); }); }))
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.3)
        ->Repetitions(repetitions)
        ->DisplayAggregatesOnly();

    bench::Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    bench::Summary summary;
    summary.heading("Real renderer, one 1920x1080 frame: SDL video driver " + s.driver + ", renderer " +
                    s.renderer_name + (s.gl_renderer.empty() ? "" : " (" + s.gl_renderer + ")") +
                    "; ours and the bare loop drawn in turns, "
                    "median of " +
                    std::to_string(repetitions) + " repetitions");
    summary.line("play field frame: " + std::to_string(s.play_field.size()) +
                 " copies; tiles only: " + std::to_string(s.tiles.size()) + " copies");
    summary.line("first frame (decodes " + std::to_string(s.cold_decodes) + " pictures, renders " +
                 std::to_string(s.cold_text_renders) + " texts): " + bench::format(s.cold_frame_ms, 2) +
                 " ms; second frame: " + bench::format(s.warm_frame_ms, 2) + " ms");
    const auto ratio = [&](const std::string& what, const std::string& name) {
        const std::optional<bench::Figure> f = collector.find(name);
        if (!f) return;
        const double ours = f->counters.at("ours_us"), bare = f->counters.at("bare_us");
        summary.line(what + ": ours " + bench::format(ours, 1) + " us, bare SDL " + bench::format(bare, 1) +
                     " us a frame; ours is " + bench::format(100 * ours / (1e6 / 60), 1) + " % of 16.7 ms");
        summary.ratio(what + ", ours / bare", f->counters.at("ratio"), 1.15);
    };
    ratio("play field (draw_play_field)", "render/play_field");
    ratio("tile layer (draw_tiles)", "render/tiles");
    ratio("the whole draw hook, as the frame loop calls it", "render/draw_hook");
    if (const auto f = collector.find("render/empty"))
        summary.line(
            "the stack's floor, a clear and a present with nothing drawn: " + bench::format(f->real_ns / 1000, 1) +
            " us (fastest " + bench::format(f->min_ns / 1000, 1) + ") a frame");
    const auto decodes = static_cast<long>(platform::pictures_decoded(*s.io));
    summary.mark(
        "pictures decoded / texts rendered after the first frame: " + std::to_string(decodes - s.cold_decodes) + " / " +
            std::to_string(text_renders - s.cold_text_renders),
        decodes == s.cold_decodes && text_renders == s.cold_text_renders, "mark: 0, the cache holds them");
    std::cout << "\n"
              << (summary.all_met() ? "every mark met" : std::to_string(summary.missed()) + " mark(s) missed") << "\n";
    return summary.all_met() ? 0 : 1;
}
