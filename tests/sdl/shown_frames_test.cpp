// Every picture the platform hands to the X server is one update's whole drawing: the winning
// replay played by the real game in a real Xvfb, and after every picture shown, the window's
// pixels read back from the server and held against the same frame drawn whole by SDL's own
// renderer. Along the way the frame's measured durations are forced far over the frame (as a
// slow machine would measure them, while the platform is still learning what a frame costs),
// the forced refresh of the whole screen comes round, the view scrolls every way the run goes and
// the screen fills with coins and enemies, and for a stretch other processes keep cores busy.
//
// The game finds its pictures, sounds and level beside its executable, so the test runs as a
// copy of itself in a folder laid out as the game's (see main).

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/common/replay_script.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/sdl_state.h"
#include "shell/recorded_run.h"
#include "shell/startup.h"
#include "state/game_state.h"

// Last: X11's headers define macros (None, Bool) that other headers use as names.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;

// Updates a frame: the whole run in well under a minute, the view moving 15 pixels a frame as
// it walks.
constexpr int SPEED = 3;

// The window's pixels as the X server holds them, on a connection of our own.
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
    // 0x00RRGGBB, row by row; empty when the server would not give them.
    std::vector<std::uint32_t> read(int width, int height) {
        std::vector<std::uint32_t> pixels;
        XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image) return pixels;
        if (image->bits_per_pixel == 32) {
            pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            for (int y = 0; y < height; ++y) {
                const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
                for (int x = 0; x < width; ++x)
                    pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                        row[x] & 0xFFFFFF;
            }
        }
        XDestroyImage(image);
        return pixels;
    }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
};

// The frame `draws` drawn whole by SDL's renderer alone, into a picture of its own; empty when
// the frame holds a draw this cannot make (the title's rows read from their file).
std::vector<std::uint32_t> drawn_whole(platform::Platform& p, const std::vector<platform::sdl::ScreenDraw>& draws,
                                       int width, int height) {
    std::vector<std::uint32_t> pixels;
    for (const platform::sdl::ScreenDraw& d : draws)
        if (d.rows) return pixels;
    SDL_Renderer* renderer = p.renderer.get();
    SDL_Texture* target =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!target || SDL_SetRenderTarget(renderer, target) != 0) {
        ADD_FAILURE() << "no picture to draw into: " << SDL_GetError();
        if (target) SDL_DestroyTexture(target);
        return pixels;
    }
    for (const platform::sdl::ScreenDraw& d : draws) {
        if (d.texture) {
            SDL_RenderCopy(renderer, d.texture, SDL_RectEmpty(&d.source) ? nullptr : &d.source, &d.target);
        } else {
            SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(renderer, static_cast<Uint8>(d.color >> 16), static_cast<Uint8>(d.color >> 8),
                                   static_cast<Uint8>(d.color), 255);
            SDL_RenderFillRect(renderer, nullptr);
        }
    }
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    EXPECT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), width * 4), 0)
        << SDL_GetError();
    for (std::uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_DestroyTexture(target);
    return pixels;
}

// Processes that keep cores busy until they are stopped.
class Load {
public:
    void start(int processes) {
        for (int i = 0; i < processes; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                volatile std::uint64_t spin = 0;
                for (;;) spin = spin + 1;
            }
            if (child > 0) children_.push_back(child);
        }
    }
    void stop() {
        for (const pid_t child : children_) kill(child, SIGKILL);
        for (const pid_t child : children_) waitpid(child, nullptr, 0);
        children_.clear();
    }
    ~Load() { stop(); }

private:
    std::vector<pid_t> children_;
};

std::string read_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ShownFrames, EveryPictureOfTheWinningRunIsItsUpdateDrawnWhole) {
    replay::ReadResult read = replay::read_script(read_text(fs::path(FF_SOURCE_DIR) / "tests/replay/win.txt"));
    ASSERT_TRUE(read.script) << read.error;
    const long updates = read.script->frame_count();

    platform::SdlPlatformPtr io = platform::make_sdl_platform();
    platform::Platform& p = *io;
    GameState state;
    state.io = &p;
    ASSERT_FALSE(start_up(state)) << "start-up stopped";
    const int width = state.WIDTH, height = state.HEIGHT;
    ASSERT_TRUE(p.scroller) << "the X server cannot move the picture here: this would test nothing";
    ScreenReader reader(p.window.get());
    ASSERT_TRUE(reader.ready());

    ReplayPlayer player(state, std::move(*read.script), SPEED);
    platform::Hooks hooks = player.hooks();
    const platform::Hooks game = hooks;
    Load load;
    long update = 0, checked = 0, wrong = 0;
    std::uint64_t last_checked = 0;
    std::string first_wrong;
    hooks.update = [&] {
        // The picture the last frame handed over, once the server has it.
        p.handover.wait();
        const std::uint64_t shown = platform::frame_counts(p).presented;
        if (shown != last_checked) {
            last_checked = shown;
            const std::vector<std::uint32_t> expected = drawn_whole(p, p.shown_draws, width, height);
            if (!expected.empty()) {
                const std::vector<std::uint32_t> on_screen = reader.read(width, height);
                ASSERT_EQ(on_screen.size(), expected.size()) << "the server gave no picture";
                long differ = 0;
                for (std::size_t i = 0; i < expected.size(); ++i) differ += on_screen[i] != expected[i];
                ++checked;
                if (differ > 0 && wrong++ == 0)
                    first_wrong = "update " + std::to_string(update) + ": " + std::to_string(differ) + " pixels";
            }
        }
        // A slow machine as the frame loop measures it: the first seconds, and two stretches
        // later on, each long enough for the forced refresh of the whole screen to come round.
        const long at = update / SPEED;
        if (at < 300 || (at >= 900 && at < 1100) || (at >= 1600 && at < 1750))
            platform::sdl::frame_measured(p, 0.5);
        // A busy machine for a stretch: as many spinning processes as there are cores.
        if (at == 1200) load.start(static_cast<int>(std::max(2L, sysconf(_SC_NPROCESSORS_ONLN))));
        if (at == 1500) load.stop();
        ++update;
        game.update();
        if (player.finished()) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    };
    platform::run_frame_loop(p, hooks);
    load.stop();

    EXPECT_TRUE(player.finished());
    EXPECT_EQ(wrong, 0) << "of " << checked << " pictures checked; the first: " << first_wrong;
    // Most frames were shown and checked, and many of them moved by the server, or this compared
    // little.
    EXPECT_GT(checked, updates / SPEED / 2);
    EXPECT_GT(platform::frame_counts(p).moved, static_cast<std::uint64_t>(checked / 10));
}

}  // namespace

// Runs the tests as a copy of this program in a folder of links to the game's own files, so that
// start-up finds them beside it as it finds them beside the game.
int main(int argc, char** argv) {
    const char* inside = std::getenv("FF_SHOWN_FRAMES_GAME_FOLDER");
    if (!inside) {
        const char* scratch = std::getenv("TEST_TMPDIR");
        const fs::path folder = fs::path(scratch ? scratch : "/tmp") / ("ff_shown_frames_" + std::to_string(getpid()));
        std::error_code error;
        fs::create_directories(folder, error);
        for (const fs::directory_entry& entry : fs::directory_iterator(FF_RUNTIME_DIR, error))
            if (entry.path().filename().string().rfind("four-figures", 0) != 0)
                fs::create_symlink(entry.path(), folder / entry.path().filename(), error);
        const fs::path copy = folder / "ff_sdl_shown_frames_tests";
        fs::copy_file("/proc/self/exe", copy, fs::copy_options::overwrite_existing, error);
        if (error) {
            std::fprintf(stderr, "cannot lay out the game's folder in %s: %s\n", folder.c_str(), error.message().c_str());
            return 1;
        }
        setenv("FF_SHOWN_FRAMES_GAME_FOLDER", folder.c_str(), 1);
        const pid_t child = fork();
        if (child == 0) {
            argv[0] = const_cast<char*>(copy.c_str());
            execv(copy.c_str(), argv);
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        fs::remove_all(folder, error);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
