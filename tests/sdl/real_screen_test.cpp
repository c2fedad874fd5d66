// In a real X server: a run of frames shown in part, the rest of the picture moved by the server,
// leaves on screen exactly what the same frames drawn whole leave, frame after frame, and frames
// made from the platform's own blocks leave what SDL's renderer leaves. The scene is the play
// screen's: textured chunks of background scrolled by a camera, sprites with soft edges and empty
// margins walking over them, a label fixed on the screen, a chunk composed anew, a picture loaded
// and the window exposed along the way; once with another window over part of the game's, whose
// pixels the server cannot copy. What is on screen is read from the X server itself.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/sdl_state.h"

// Last: X11's headers define macros (None, Bool) that other headers use as names.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int CHUNK = 128;
constexpr int FRAMES = 100;

// A picture file of `w` x `h` whose every pixel differs from its neighbours, so a part of it
// moved by a pixel too few or too many shows; `margin` columns on the left and rows at the bottom
// wholly transparent.
std::string write_picture(const std::string& name, int w, int h, bool soft_edges, int margin = 0) {
    const std::string path = testing::TempDir() + "ff_real_screen_" + std::to_string(::getpid()) + "_" + name + ".png";
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto r = static_cast<Uint8>(x * 7 + y * 3), g = static_cast<Uint8>(y * 5 + (x ^ y)),
                       b = static_cast<Uint8>(x * y + 11);
            Uint8 a = 255;
            if (soft_edges) a = static_cast<Uint8>(x < 4 || y < 4 || x >= w - 4 || y >= h - 4 ? 40 * (x % 5) : 200);
            if (x < margin || y >= h - margin) a = 0;
            static_cast<Uint32*>(surface->pixels)[y * (surface->pitch / 4) + x] =
                SDL_MapRGBA(surface->format, r, g, b, a);
        }
    EXPECT_EQ(IMG_SavePNG(surface, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(surface);
    return path;
}

// Reads the window's pixels from the X server on a connection of our own.
class ScreenReader {
public:
    explicit ScreenReader(SDL_Window* window) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) window_ = info.info.x11.window;
        display_ = XOpenDisplay(nullptr);
    }
    ~ScreenReader() {
        if (display_) XCloseDisplay(display_);
    }
    bool ready() const { return display_ && window_; }

    // While the server is grabbed it serves only this connection: a picture sent to it waits.
    void grab(bool on) {
        if (on)
            XGrabServer(display_);
        else
            XUngrabServer(display_);
        XSync(display_, False);
    }

    // A plain window of our own over the game's.
    void cover(int x, int y, int w, int h) {
        const int screen = DefaultScreen(display_);
        const Window cover = XCreateSimpleWindow(display_, RootWindow(display_, screen), x, y, static_cast<unsigned>(w),
                                                 static_cast<unsigned>(h), 0, 0, 0x00FF00);
        XMapRaised(display_, cover);
        XSync(display_, False);
    }

    // A digest of the window's picture.
    std::uint64_t digest(int width, int height) {
        XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  AllPlanes, ZPixmap);
        if (!image) return 0;
        std::uint64_t hash = 1469598103934665603ull;
        if (image->bits_per_pixel != 32) return 0;
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
            for (int x = 0; x < width; ++x) {
                hash ^= row[x] & 0xFFFFFF;  // a depth of 24 in 32 bits: the top byte means nothing
                hash *= 1099511628211ull;
            }
        }
        XDestroyImage(image);
        return hash;
    }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
};

struct Setting {
    platform::Size size;
    bool covered = false;
};

struct RealScreen : testing::TestWithParam<Setting> {
    platform::Size size() const { return GetParam().size; }

    platform::SdlPlatformPtr io = platform::make_sdl_platform();
    platform::Platform& p = *io;
    std::string error;
    std::vector<platform::Layer> chunks;
    int columns = 0, rows = 0;
    std::string ground, sprite, label, late;

    void SetUp() override {
        ASSERT_TRUE(platform::init_video(p, error)) << error;
        ASSERT_TRUE(platform::open_window(p, size(), error)) << error;
        ground = write_picture("ground", 3 * CHUNK, 3 * CHUNK, false);
        sprite = write_picture("sprite", 24, 32, true, 5);  // its margins damage nothing
        label = write_picture("label", 90, 20, true);
        late = write_picture("late", 30, 30, true);
        columns = size().width / CHUNK + 4;
        rows = size().height / CHUNK + 4;
        for (int i = 0; i < columns * rows; ++i) {
            const std::optional<platform::Layer> layer = platform::make_layer(p, {CHUNK, CHUNK});
            ASSERT_TRUE(layer);
            chunks.push_back(*layer);
            compose(i, 0);
        }
    }
    void TearDown() override {
        for (const std::string& path : {ground, sprite, label, late}) std::remove(path.c_str());
    }

    // Chunk i shows its own part of the ground picture, and a sprite-sized mark at `mark`.
    void compose(int i, int mark) {
        platform::begin_layer(p, chunks[static_cast<std::size_t>(i)]);
        platform::fill_screen(p, {20, 30, 40});
        platform::draw_picture_file(p, ground, -(i * 37) % (2 * CHUNK), -(i * 53) % (2 * CHUNK));
        if (mark) platform::draw_picture_file(p, sprite, mark, mark);
        platform::end_layer(p);
    }

    // Frame f of the scene, drawn as the game draws: the fill, the chunks the view touches, the
    // sprites, the label.
    void draw(int f) {
        // The camera: walks right, climbs, stands, jumps far, walks back diagonally.
        int cx = 0, cy = 0;
        if (f < 30) cx = f * 4, cy = 0;
        else if (f < 45) cx = 120, cy = (f - 30) * 3;
        else if (f < 55) cx = 120, cy = 45;
        else if (f == 55) cx = 120 + CHUNK * 2 + 5, cy = 45 + CHUNK;
        else cx = 120 + CHUNK * 2 + 5 - (f - 55) * 5, cy = 45 + CHUNK - (f - 55) * 2;
        platform::fill_screen(p, {0, 0, 0});
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const int x = c * CHUNK - cx, y = r * CHUNK - cy;
                if (x + CHUNK <= 0 || y + CHUNK <= 0 || x >= size().width || y >= size().height) continue;
                platform::draw_layer(p, chunks[static_cast<std::size_t>(r * columns + c)], x, y);
            }
        for (int s = 0; s < 3; ++s)
            platform::draw_picture_file(p, sprite, 60 + s * 90 + (f * (s + 1)) % 70 - cx, 50 + s * 40 - cy + f % 9);
        platform::draw_picture_file(p, label, 6, 4);
        if (f >= 70) platform::draw_picture_file(p, late, 100, 20);
    }

    // The digests of the screen after each frame of the scene.
    std::vector<std::uint64_t> run(bool server_moves, bool composed = true) {
        platform::let_server_move_frames(p, server_moves);
        platform::compose_frames(p, composed);
        ScreenReader reader(p.window.get());
        EXPECT_TRUE(reader.ready());
        if (GetParam().covered) reader.cover(100, 50, 80, 60);
        std::vector<std::uint64_t> digests;
        for (int f = 0; f < FRAMES; ++f) {
            if (f == 35) compose(5, 20);  // a torch flips
            if (f == 60) {
                SDL_Event exposed{};
                exposed.type = SDL_WINDOWEVENT;
                exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
                SDL_PushEvent(&exposed);
                platform::Hooks hooks;
                hooks.update = [] {
                    SDL_Event quit{};
                    quit.type = SDL_QUIT;
                    SDL_PushEvent(&quit);
                };
                hooks.draw = [&] { draw(f); };
                platform::run_frame_loop(p, hooks);  // handles the event, draws one frame
            } else {
                draw(f);
                platform::present_frame(p);
            }
            digests.push_back(reader.digest(size().width, size().height));
        }
        compose(5, 0);
        return digests;
    }
};

TEST_P(RealScreen, FramesDrawnInPartLeaveWhatWholeFramesLeave) {
    // SDL's own drawing of every frame, against which the platform's own blocks are held.
    const std::vector<std::uint64_t> by_sdl = run(false, false);
    EXPECT_EQ(p.composer.kept(), 0u);
    const std::vector<std::uint64_t> whole = run(false);
    EXPECT_GT(p.composer.kept(), 0u);  // the sprites' blocks were made by the platform
    for (int f = 0; f < FRAMES; ++f)
        EXPECT_EQ(whole[static_cast<std::size_t>(f)], by_sdl[static_cast<std::size_t>(f)]) << "frame " << f;
    const platform::FrameCounts after_whole = platform::frame_counts(p);
    EXPECT_EQ(after_whole.moved, 0u);
    // Without the blocks the whole frames kept, the damage's blocks are made anew, in part.
    p.composer.clear();
    const std::vector<std::uint64_t> in_part = run(true);
    const platform::FrameCounts after_part = platform::frame_counts(p);
    // Most frames of the second run were drawn in part (all but the jump, the composed chunk, the
    // exposed window and the first one), or this test compared nothing; under a window, those
    // whose move the server could not copy whole were sent whole.
    if (!GetParam().covered) {
        EXPECT_GE(after_part.moved - after_whole.moved, static_cast<std::uint64_t>(FRAMES - 10));
    }
    for (int f = 0; f < FRAMES; ++f) EXPECT_EQ(in_part[static_cast<std::size_t>(f)], whole[static_cast<std::size_t>(f)]) << "frame " << f;
}

// A server connection for the moves that cannot be made (made at the first move, so it can fail
// in play): every move is reported as not made, and each such frame is drawn whole.
TEST_P(RealScreen, MovesWithoutAConnectionLeaveWhatWholeFramesLeave) {
    const std::vector<std::uint64_t> whole = run(false);
    p.scroller = platform::sdl::make_window_scroller(p.window.get(), ":65535");  // no such display
    ASSERT_TRUE(p.scroller);
    const std::vector<std::uint64_t> unmoved = run(true);
    for (int f = 0; f < FRAMES; ++f) EXPECT_EQ(unmoved[static_cast<std::size_t>(f)], whole[static_cast<std::size_t>(f)]) << "frame " << f;
}

// The frame loop itself, each frame measured, some far over the frame: while the server is held up
// (grabbed by another client) the frames wait for it, the loop falls behind and catches up with
// no update dropped; once the scene rests, the screen holds exactly its last frame drawn whole.
TEST_P(RealScreen, TheFrameLoopHeldUpByTheServerEndsOnTheWholePicture) {
    ScreenReader reader(p.window.get());
    ASSERT_TRUE(reader.ready());
    if (GetParam().covered) reader.cover(100, 50, 80, 60);
    const int last = FRAMES - 1;
    platform::let_server_move_frames(p, false);
    draw(last);
    platform::present_frame(p);
    const std::uint64_t whole = reader.digest(size().width, size().height);
    platform::let_server_move_frames(p, true);
    draw(0);
    platform::present_frame(p);

    constexpr int UPDATES = FRAMES + 60;
    int f = 0, updates = 0;
    platform::Hooks hooks;
    std::thread release;
    hooks.update = [&] {
        // Frames measured at half a second, as a machine far too slow would measure them.
        if (f < 5 || f == last - 1) platform::sdl::frame_measured(p, 0.5);
        if (f < last) ++f;
        if (updates == 30) {
            reader.grab(true);
            release = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                reader.grab(false);
            });
        }
        if (++updates == UPDATES) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    };
    hooks.draw = [&] { draw(f); };
    platform::run_frame_loop(p, hooks);
    release.join();
    EXPECT_EQ(updates, UPDATES + 1);  // the frame that sees the quit still updates
    if (!GetParam().covered) {
        EXPECT_GT(platform::frame_counts(p).moved, 0u);  // or this compared whole frames only
    }
    EXPECT_EQ(reader.digest(size().width, size().height), whole);
}

// 320x200: SDL copies the chunks; 2560x1800: the screen outgrows the cache, and the chunks are
// copied from shared blocks.
INSTANTIATE_TEST_SUITE_P(Sizes, RealScreen,
                         testing::Values(Setting{{320, 200}}, Setting{{2560, 1800}}, Setting{{320, 200}, true}),
                         [](const testing::TestParamInfo<Setting>& setting) {
                             return std::to_string(setting.param.size.width) + "x" +
                                    std::to_string(setting.param.size.height) +
                                    (setting.param.covered ? "_covered" : "");
                         });

}  // namespace
