// The real stack a player has: the game's own frame loop, hooks and SDL platform in the real
// window at the display's size, measured from inside as the whole process (every thread's
// processor time from getrusage, frames counted at the present), against bare SDL loops that only
// clear and present on the same display. Each scene runs in a process of its own, so no scene
// inherits another's threads or caches; this program starts them itself and prints the figures.
//
//   ff_bench_stack                 every scene, then the ratios and marks for this display
//   ff_bench_stack --scene NAME    one scene; prints one "result" line
//   ff_bench_stack --shot FILE     one fixed play frame, held on screen for 3 s, then read back
//                                  from the renderer into FILE (BMP)
//
// Scenes: title, play (a screen full of tiles, scrolling), play-whole (the same with every frame
// drawn and sent whole, the X server moving nothing), play-uncached (every tile drawn every
// frame, FOUR_FIGURES_TILE_CACHE=0), the crowded screens coins (every cell off the corridor an
// animated coin or torch), coins-uncached, enemies (a hundred more in view) and labels (a
// pedestal every second cell of every other row), and the bare loops bare-opengl,
// bare-software-texture (the window surface uploaded through OpenGL) and bare-software-native.

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/levels.h"
#include "common/results.h"
#include "level/enemies.h"
#include "level/text_map.h"
#include "level/tile_animation.h"
#include "platform/common/frame_clock.h"
#include "platform/sdl/sdl_platform.h"
#include "shell/hooks.h"
#include "state/game_state.h"
#include "state/rules.h"

namespace {

constexpr double WARM_UP_SECONDS = 1.0;
constexpr double MEASURED_SECONDS = 6.0;
constexpr int WALK_FRAMES = 240;
const char* SHOT_FILE = "";  // the play scene scrolls this many frames one way, then back

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);  // every thread of the process
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int thread_count() {
    int threads = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++threads;
        closedir(tasks);
    }
    return threads;
}

// The process of the X server behind $DISPLAY on this machine: the one holding the listening
// socket of the display's number (found by its inode in /proc/net/unix); -1 if there is none.
int find_server_process() {
    const char* display = std::getenv("DISPLAY");
    if (!display || display[0] != ':') return -1;
    const std::string number = std::string(display + 1).substr(0, std::strcspn(display + 1, "."));
    const std::string path = "/tmp/.X11-unix/X" + number;
    std::vector<std::string> inodes;
    if (std::FILE* table = std::fopen("/proc/net/unix", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, table)) {
            std::istringstream fields(line);
            std::string field, inode, name;
            for (int i = 0; i < 6 && fields >> field; ++i) {
            }
            fields >> inode >> name;
            // Abstract sockets are listed with a leading '@'.
            if (name == path || name == "@" + path) inodes.push_back("socket:[" + inode + "]");
        }
        std::fclose(table);
    }
    if (inodes.empty()) return -1;
    int found = -1;
    if (DIR* processes = opendir("/proc")) {
        while (const dirent* entry = readdir(processes)) {
            const std::string pid = entry->d_name;
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string fds = "/proc/" + pid + "/fd";
            DIR* folder = opendir(fds.c_str());
            if (!folder) continue;
            while (const dirent* fd = readdir(folder)) {
                char target[128] = {};
                const ssize_t got = readlink((fds + "/" + fd->d_name).c_str(), target, sizeof target - 1);
                if (got > 0 && std::find(inodes.begin(), inodes.end(), std::string(target)) != inodes.end()) {
                    found = std::stoi(pid);
                    break;
                }
            }
            closedir(folder);
            if (found > 0) break;
        }
        closedir(processes);
    }
    return found;
}

// The X server's own processor time, when its process is on this machine and ours to read; -1 if
// not. Shown beside the game's: work the game hands to the server is not hidden.
double server_cpu_seconds() {
    static const int server = find_server_process();
    if (server < 0) return -1;
    std::FILE* file = std::fopen(("/proc/" + std::to_string(server) + "/stat").c_str(), "r");
    if (!file) return -1;
    char text[1024] = {};
    const std::size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    // After the name in parentheses: state, then fields 4 to 13, then user and system time.
    const char* after = std::strrchr(text, ')');
    if (!after || got == 0) return -1;
    std::istringstream fields(after + 2);
    std::string field;
    for (int i = 3; i <= 13; ++i) fields >> field;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The clock the picture counter (outside/picture_counter.c) writes its times in.
long long monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

double now_seconds() {
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

// Measures a fixed number of frame starts after a warm-up: the wall time they took, the
// processor time spent meanwhile and the pictures presented.
struct Meter {
    static constexpr long MEASURED_FRAMES = static_cast<long>(MEASURED_SECONDS * 60);
    double started = now_seconds();
    bool measuring = false;
    double measure_from = 0, cpu_from = 0;
    long frames = 0, updates = 0;
    long presented = -1;  // pictures presented, of the frames drawn; -1: not known (bare loops present each)
    long moved = 0;       // of those, drawn in part while the X server moved the rest
    long long window_from_ns = 0, window_to_ns = 0;  // the measured span on the counter's clock
    double wall = 0, cpu = 0;
    double server_from = -1, server = -1;  // the X server's processor time, when it is known
    // The longest time from one frame's start to the next's: more than 16.7 ms is a frame whose
    // work overran its budget (the next then starts late).
    double last_start = 0, longest = 0;
    // The longest drawing of a frame: the game's draw hook, then making the picture and handing
    // it to the screen (the game loop's only); -1 where it is not measured.
    double longest_draw = -1;

    bool counting() const { return measuring && wall == 0; }

    // Called at the start of every frame; false once the measured span is over.
    bool tick() {
        const double now = now_seconds();
        if (!measuring) {
            if (now - started >= WARM_UP_SECONDS) {
                measuring = true;
                measure_from = now;
                cpu_from = cpu_seconds();
                server_from = server_cpu_seconds();
                window_from_ns = monotonic_ns();
            }
            return true;
        }
        if (wall != 0) return false;
        if (last_start > 0) longest = std::max(longest, now - last_start);
        last_start = now;
        // A scene far too slow for its pace ends early, its figures taken over what it managed.
        if (++updates < MEASURED_FRAMES && now - measure_from < 4 * MEASURED_SECONDS) return true;
        wall = now - measure_from;
        window_to_ns = monotonic_ns();
        cpu = cpu_seconds() - cpu_from;
        if (server_from >= 0) server = server_cpu_seconds() - server_from;
        return false;
    }
};

void print_result(const std::string& scene, const Meter& m, const std::string& video) {
    std::printf(
        "result scene=%s frames=%ld presented=%ld moved=%ld updates=%ld fps=%.2f updates_per_second=%.2f "
        "cpu_ms_per_frame=%.3f server_ms_per_frame=%.3f longest_frame_ms=%.2f longest_draw_ms=%.2f threads=%d "
        "window_from_ns=%lld window_to_ns=%lld video=%s\n",
        scene.c_str(), m.frames, m.presented < 0 ? m.frames : m.presented, m.moved, m.updates,
        static_cast<double>(m.frames) / m.wall, static_cast<double>(m.updates) / m.wall,
        1000.0 * m.cpu / (m.wall * 60.0), m.server < 0 ? -1.0 : 1000.0 * m.server / (m.wall * 60.0), 1000.0 * m.longest,
        m.longest_draw < 0 ? -1.0 : 1000.0 * m.longest_draw, thread_count(), m.window_from_ns, m.window_to_ns,
        video.c_str());
    std::fflush(stdout);
}

const std::vector<std::string> GAME_SCENES{"title",  "play",           "play-whole", "play-uncached",
                                           "coins",  "coins-uncached", "enemies",    "labels"};
// The crowded screens, each held to the same marks as the play scene.
const std::vector<std::string> CROWDED_SCENES{"coins", "enemies", "labels"};

bool is_game_scene(const std::string& scene) {
    return std::find(GAME_SCENES.begin(), GAME_SCENES.end(), scene) != GAME_SCENES.end();
}

int run_game_scene(const std::string& scene) {
    platform::SdlPlatformPtr io = platform::make_sdl_platform();
    platform::Platform& p = *io;
    std::string error;
    if (!platform::init_video(p, error)) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    const std::optional<platform::Size> display = platform::display_size(p, error);
    const bool uncached = scene.size() > 9 && scene.compare(scene.size() - 9, 9, "-uncached") == 0;
    if (uncached) setenv("FOUR_FIGURES_TILE_CACHE", "0", 1);
    if (!display || !platform::open_window(p, *display, error)) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    // The same play scene with every frame drawn and sent whole, for the figure before the move.
    if (scene == "play-whole") platform::let_server_move_frames(p, false);
    // The title picture is found relative to the game's folder, as the game finds it.
    if (chdir(FF_RUNTIME_DIR) != 0) return std::fprintf(stderr, "cannot enter " FF_RUNTIME_DIR "\n"), 1;
    platform::set_picture_root(p, FF_RUNTIME_DIR);
    const auto small =
        platform::init_text(p, error) ? platform::load_font(p, "FreeSansBold.ttf", 20, error) : std::nullopt;
    const auto large = small ? platform::load_font(p, "FreeSansBold.ttf", 40, error) : std::nullopt;
    if (!large) return std::fprintf(stderr, "%s\n", error.c_str()), 1;

    GameState state;
    state.io = &p;
    state.font = *small;
    state.game_over_font = *large;
    bench::set_up_playing_state(state, display->width, display->height);
    // Every visible cell holds a picture, except the corridor the character stands in.
    const bool coins = scene.rfind("coins", 0) == 0;
    bench::Level level = bench::make_level({400, 100, coins ? 0.0 : 1.0, coins ? 1.0 : 0.01});
    if (scene == "labels") {
        // A label over every second cell of every other row (but the corridor's), of all four kinds.
        std::vector<std::u32string> rows = level.map.rows;
        for (int r = 1; r < static_cast<int>(rows.size()); r += 2)
            if (std::abs(r - level.start_row) > 1)
                for (std::size_t c = 0; c < rows[static_cast<std::size_t>(r)].size(); c += 2)
                    rows[static_cast<std::size_t>(r)][c] = COLOURS[FIGURE_ORDER[(c / 2 + static_cast<std::size_t>(r)) % 4]].pedestal;
        level.map = make_text_map(std::move(rows));
    }
    if (scene == "enemies") {
        // A hundred more, of every kind and pace, spread over the rows above and below the
        // corridor in the part of the level the walk keeps in view at 1920x1080.
        const char* types[] = {"slime", "bee", "fly", "snail"};
        for (int i = 0; i < 100; ++i) {
            const int band = i % 14, row = level.start_row + (band < 7 ? -2 - band : 2 + band - 7);
            const int col = level.start_col + 4 + (i / 14 * 3 + band) % 10;
            level.enemies.push_back(make_enemy(types[i % 4], row, col, col + 2, 2 + i % 5));
        }
    }
    state.text_map = std::move(level.map);
    state.enemies = std::move(level.enemies);
    state.coins = 7;
    state.has_blue_key = state.has_red_gem = true;
    bench::place_in_cell(state, level.start_row, level.start_col);
    state.camera_y += 5;  // not on a cell edge
    state.game_started = scene != "title";

    if (scene == "shot") {
        // A tool mode: the same play frame after flips, pick-ups and scrolling, held on screen for
        // a while for an outside screenshot (as shown: in part, when the X server moves the
        // picture), then drawn again whole and read back from the renderer into a BMP file.
        for (int frame = 0; frame < 90; ++frame) {
            state.camera_x += 7.3;
            if (frame % 3 == 0) update_tile_animations(state);
            if (frame % 20 == 7) set_cell(state.text_map, level.start_row - 3, level.start_col + frame / 2, U' ');
            draw(state);
            platform::present_frame(p);
        }
        std::printf("shown: %llu frames presented, %llu of them drawn in part\n",
                    static_cast<unsigned long long>(platform::frame_counts(p).presented),
                    static_cast<unsigned long long>(platform::frame_counts(p).moved));
        std::fflush(stdout);
        SDL_Delay(3000);
        draw(state);
        const bool saved = platform::save_screen(p, SHOT_FILE);
        platform::present_frame(p);
        std::printf("%s %s; %s\n", saved ? "saved" : "could not save", SHOT_FILE, platform::describe_video(p).c_str());
        return saved ? 0 : 1;
    }

    Meter meter;
    platform::Hooks hooks = make_hooks(state);
    const platform::Hooks game = hooks;
    long frame = 0;
    platform::FrameCounts before{};
    hooks.update = [&] {
        game.update();
        // Scrolls as a walk would, so new parts of the level keep coming into view.
        if (state.game_started) state.camera_x += (frame++ / WALK_FRAMES) % 2 == 0 ? 5 : -5;
        // A frame equal to the one on screen is drawn by the game but not presented again.
        const bool was_counting = meter.counting();
        const bool more = meter.tick();
        if (!was_counting && meter.counting()) {
            before = platform::frame_counts(p);
            platform::clear_longest_draw(p);
        }
        if (was_counting && !meter.counting()) {
            const platform::FrameCounts after = platform::frame_counts(p);
            meter.presented = static_cast<long>(after.presented - before.presented);
            meter.moved = static_cast<long>(after.moved - before.moved);
            meter.longest_draw = after.longest_draw_seconds;
        }
        if (!more) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    };
    hooks.draw = [&] {
        game.draw();
        if (meter.counting()) ++meter.frames;
    };
    platform::run_frame_loop(p, hooks);
    print_result(scene, meter, platform::describe_video(p));
    return 0;
}

int run_bare_scene(const std::string& scene) {
    const bool opengl = scene == "bare-opengl";
    if (!opengl) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, scene == "bare-software-native" ? "0" : "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::fprintf(stderr, "%s\n", SDL_GetError()), 1;
    SDL_DisplayMode mode{};
    SDL_GetDesktopDisplayMode(0, &mode);
    SDL_Window* window = SDL_CreateWindow("bare", 0, 0, mode.w, mode.h, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1, opengl ? SDL_RENDERER_ACCELERATED : SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_RendererInfo info{};
    if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0 || (opengl && std::strcmp(info.name, "opengl") != 0))
        return std::fprintf(stderr, "no such renderer here: %s\n", SDL_GetError()), 1;
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);

    // Paced like the game: one frame due every 1/60 s on the same clock, sleeping in between.
    platform::FrameClockSettings settings;
    settings.ticks_per_second = SDL_GetPerformanceFrequency();
    settings.interval_seconds = 0;
    platform::FrameClock clock(settings, SDL_GetPerformanceCounter());
    Meter meter;
    for (bool running = true; running;) {
        std::uint64_t now = SDL_GetPerformanceCounter();
        while (const std::uint64_t wait = clock.ticks_to_wait(now)) {
            SDL_Delay(static_cast<Uint32>(std::max<std::uint64_t>(1, wait * 1000 / settings.ticks_per_second)));
            now = SDL_GetPerformanceCounter();
        }
        clock.begin_frame(now);
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        running = meter.tick();
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        if (meter.counting()) ++meter.frames;
    }
    const std::string video =
        std::string("video driver ") + SDL_GetCurrentVideoDriver() + ", renderer " + info.name +
        (opengl                            ? ", presented by OpenGL"
         : scene == "bare-software-native" ? ", window surface presented natively"
                                           : ", window surface presented through a texture (framebuffer acceleration)");
    print_result(scene, meter, video);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

struct Result {
    double fps = 0, updates_per_second = 0, cpu_ms = 0, server_ms = -1, longest_ms = 0, longest_draw_ms = -1;
    long frames = 0, presented = 0, moved = 0, updates = 0;
    int threads = 0;
    std::string video;
    long long window_from_ns = 0, window_to_ns = 0;
    // Counted from outside: the pictures that reached the X server a second, and the longest run
    // of 60 Hz frames in which none did; negative where the counter saw nothing.
    double shown_per_second = -1;
    long longest_unshown = -1;
};

// The picture counter's log of a run: the pictures within the measured span, a second, and the
// longest run of frames with none.
void count_pictures(const std::string& log, Result& r) {
    std::ifstream file(log);
    std::vector<long long> times;
    for (long long t = 0; file >> t;)
        if (t >= r.window_from_ns && t <= r.window_to_ns) times.push_back(t);
    std::remove(log.c_str());
    if (times.empty() || r.window_to_ns <= r.window_from_ns) return;
    const double span = static_cast<double>(r.window_to_ns - r.window_from_ns) * 1e-9;
    r.shown_per_second = static_cast<double>(times.size()) / span;
    const double frame_ns = 1e9 / 60;
    long longest = 0;
    long long last = r.window_from_ns;
    times.push_back(r.window_to_ns);
    for (const long long t : times) {
        longest = std::max(longest, std::lround(static_cast<double>(t - last) / frame_ns) - 1);
        last = t;
    }
    r.longest_unshown = longest;
}

// A log file for the picture counter, and the environment that preloads it into a child.
std::string picture_log() {
    char path[] = "/tmp/ff_pictures_XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    return path;
}
void count_pictures_in_this_process(const std::string& log) {
    setenv("FF_PICTURE_LOG", log.c_str(), 1);
    setenv("LD_PRELOAD", FF_PICTURE_COUNTER, 1);
}

// Runs one scene in a process of its own and reads its result line.
std::optional<Result> run_child(const std::string& scene) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    const std::string log = picture_log();
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        count_pictures_in_this_process(log);
        execl("/proc/self/exe", "ff_bench_stack", "--scene", scene.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const std::size_t at = text.find("result ");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) return std::nullopt;
    std::istringstream line(text.substr(at));
    Result r;
    std::string field;
    while (line >> field) {
        const std::size_t eq = field.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
        if (key == "fps") r.fps = std::stod(value);
        if (key == "updates_per_second") r.updates_per_second = std::stod(value);
        if (key == "frames") r.frames = std::stol(value);
        if (key == "presented") r.presented = std::stol(value);
        if (key == "moved") r.moved = std::stol(value);
        if (key == "window_from_ns") r.window_from_ns = std::stoll(value);
        if (key == "window_to_ns") r.window_to_ns = std::stoll(value);
        if (key == "updates") r.updates = std::stol(value);
        if (key == "cpu_ms_per_frame") r.cpu_ms = std::stod(value);
        if (key == "server_ms_per_frame") r.server_ms = std::stod(value);
        if (key == "longest_frame_ms") r.longest_ms = std::stod(value);
        if (key == "longest_draw_ms") r.longest_draw_ms = std::stod(value);
        if (key == "threads") r.threads = std::stoi(value);
        if (key == "video") {
            std::string rest;
            std::getline(line, rest);
            r.video = value + rest;
        }
    }
    count_pictures(log, r);
    return r;
}

// A process's own processor time, user and system, all its threads, from /proc; -1 if gone.
double process_cpu_seconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(file, text);
    const std::size_t after = text.rfind(')');
    if (after == std::string::npos) return -1;
    std::istringstream fields(text.substr(after + 2));
    std::string field;
    for (int i = 3; i <= 13; ++i) fields >> field;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The shipped game itself playing the winning replay, watched from outside: its processor time
// and the server's over a span of play, and the pictures that reached the server.
std::optional<Result> run_replay() {
    const std::string game = FF_RUNTIME_DIR "/four-figures", script = FF_SOURCE_DIR "/tests/replay/win.txt";
    const std::string log = picture_log();
    const pid_t child = fork();
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        count_pictures_in_this_process(log);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(game.c_str(), "four-figures", "--replay", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0) return std::nullopt;
    constexpr double FROM = 2.0, TO = 2.0 + MEASURED_SECONDS;
    SDL_Delay(static_cast<Uint32>(FROM * 1000));
    Result r;
    const double cpu_from = process_cpu_seconds(child), server_from = server_cpu_seconds();
    r.window_from_ns = monotonic_ns();
    SDL_Delay(static_cast<Uint32>((TO - FROM) * 1000));
    const double cpu_to = process_cpu_seconds(child), server_to = server_cpu_seconds();
    r.window_to_ns = monotonic_ns();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    if (cpu_from < 0 || cpu_to < 0) return std::nullopt;
    const double wall = static_cast<double>(r.window_to_ns - r.window_from_ns) * 1e-9;
    r.cpu_ms = 1000.0 * (cpu_to - cpu_from) / (wall * 60.0);
    if (server_from >= 0) r.server_ms = 1000.0 * (server_to - server_from) / (wall * 60.0);
    count_pictures(log, r);
    r.fps = r.updates_per_second = 60;  // the game's pace; what reached the screen is counted above
    r.frames = r.presented = static_cast<long>(r.shown_per_second * wall);
    r.video = "the shipped game, " + script.substr(script.rfind('/') + 1) + " from " + bench::format(FROM, 0) + " s to " +
              bench::format(TO, 0) + " s, measured from outside";
    return r;
}

int run_all() {
    SDL_Init(SDL_INIT_VIDEO);
    SDL_DisplayMode mode{};
    SDL_GetDesktopDisplayMode(0, &mode);
    const std::string size = std::to_string(mode.w) + "x" + std::to_string(mode.h);
    SDL_Quit();

    std::map<std::string, Result> results;
    std::vector<std::string> scenes{"bare-opengl", "bare-software-texture", "bare-software-native"};
    scenes.insert(scenes.end(), GAME_SCENES.begin(), GAME_SCENES.end());
    for (const std::string& scene : scenes) {
        if (const std::optional<Result> r = run_child(scene))
            results[scene] = *r;
        else
            std::cout << "scene " << scene << " could not run here\n";
    }
    if (const std::optional<Result> r = run_replay())
        results["replay"] = *r;
    else
        std::cout << "scene replay could not run here\n";
    bench::Summary summary;
    summary.heading("The real stack at " + size + ": whole-process processor time per 16.7 ms frame, " +
                    bench::format(MEASURED_SECONDS, 0) + " s after " + bench::format(WARM_UP_SECONDS, 0) +
                    " s of warm-up, each scene in its own process");
    std::string floor_scene;
    for (const auto& [scene, r] : results) {
        // Pictures a second: those presented (a frame equal to the picture on screen, or drawn
        // while the last one was still being handed to the server, is not).
        const double pictures = r.frames > 0 ? r.fps * static_cast<double>(r.presented) / static_cast<double>(r.frames) : 0;
        summary.line(scene + ": " + bench::format(r.fps, 1) + " fps, " + bench::format(r.updates_per_second, 1) +
                     " updates a second, " + bench::format(pictures, 1) + " pictures a second, " + bench::format(r.cpu_ms, 2) + " ms a frame" +
                     (r.server_ms >= 0 ? " (the X server " + bench::format(r.server_ms, 2) + " ms more)" : std::string()) +
                     ", longest frame " + bench::format(r.longest_ms, 1) + " ms" +
                     (r.longest_draw_ms >= 0 ? " (its drawing " + bench::format(r.longest_draw_ms, 1) + " ms)" : std::string()) +
                     ", " + std::to_string(r.threads) +
                     " threads; " + std::to_string(r.updates) + " updates, " +
                     std::to_string(r.frames) + " pictures drawn, " + std::to_string(r.presented) +
                     " presented" +
                     (r.moved > 0 ? ", " + std::to_string(r.moved) + " of them drawn in part, the X server moving the rest"
                                  : std::string()) +
                     "; " + r.video);
        if (scene.rfind("bare-", 0) == 0 && (floor_scene.empty() || r.cpu_ms < results[floor_scene].cpu_ms))
            floor_scene = scene;
    }
    if (floor_scene.empty() || !results.count("title") || !results.count("play")) {
        summary.mark("every scene ran", false, "see above");
        return 1;
    }
    const double floor = results[floor_scene].cpu_ms;
    summary.line("the floor, the cheapest bare clear + present SDL offers here: " + floor_scene + ", " +
                 bench::format(floor, 2) + " ms a frame");
    // The whole stack: the game's time and the X server's beside the bare loop's pair (the bare
    // loop with the least of the two together), and the pictures that reached the server, counted
    // from outside the game.
    std::string pair_scene;
    double pair = -1;
    for (const auto& [scene, r] : results)
        if (scene.rfind("bare-", 0) == 0 && r.server_ms >= 0 &&
            (pair_scene.empty() || r.cpu_ms + r.server_ms < results[pair_scene].cpu_ms + results[pair_scene].server_ms))
            pair_scene = scene;
    if (!pair_scene.empty()) {
        const Result& bare = results[pair_scene];
        pair = bare.cpu_ms + bare.server_ms;
        summary.line("the bare pair: " + pair_scene + ", " + bench::format(bare.cpu_ms, 2) + " ms of its own and " +
                     bench::format(bare.server_ms, 2) + " ms of the X server's a frame, " +
                     bench::format(bare.shown_per_second, 1) + " pictures a second reached the server");
        for (const auto& [scene, r] : results) {
            if (scene.rfind("bare-", 0) == 0 || r.server_ms < 0) continue;
            summary.line(scene + ": game " + bench::format(r.cpu_ms, 2) + " ms (" + bench::format(r.cpu_ms / bare.cpu_ms, 2) +
                         "x), X server " + bench::format(r.server_ms, 2) + " ms (" +
                         bench::format(r.server_ms / bare.server_ms, 2) + "x), together " +
                         bench::format((r.cpu_ms + r.server_ms) / pair, 2) + "x the bare pair; " +
                         bench::format(r.shown_per_second, 1) + " pictures a second shown (the bare loop " +
                         bench::format(bare.shown_per_second, 1) + "), the longest run of frames not shown " +
                         std::to_string(r.longest_unshown) +
                         (scene == "replay" || scene == "title"
                              ? " (a frame equal to the picture on screen is not sent again: the screen stood still)"
                              : ""));
        }
    }
    for (const char* scene : {"title", "play"}) {
        const Result& r = results[scene];
        summary.mark(std::string(scene) + " holds " + bench::format(r.fps, 1) + " fps", r.fps >= 59.95, "mark: 60.0");
    }
    summary.ratio("title screen processor time / floor", results["title"].cpu_ms / floor, 1.2);
    // The play scenes are held to the whole stack's time where the server's is known: the game can
    // hand work to the server (a move of the picture) or take it (a whole picture made), and only
    // the pair tells which costs less. The goal is the bare pair's; the mark is twice it.
    const auto held_to_the_pair = [&](const std::string& scene) {
        const Result& r = results[scene];
        if (pair > 0 && r.server_ms >= 0)
            summary.ratio(scene + ": game + X server / the bare pair", (r.cpu_ms + r.server_ms) / pair, 2.0);
        else
            summary.ratio(scene + " processor time / floor", r.cpu_ms / floor, 2.0);
        if (r.shown_per_second >= 0)
            summary.mark(scene + ": " + bench::format(r.shown_per_second, 1) +
                             " pictures a second reached the server, counted from outside",
                         r.shown_per_second >= 59.5, "mark: 60, as the bare loop's");
    };
    held_to_the_pair("play");
    for (const std::string& scene : CROWDED_SCENES) {
        if (!results.count(scene)) {
            summary.mark(scene + " ran", false, "see above");
            continue;
        }
        const Result& r = results[scene];
        summary.mark(scene + " keeps " + bench::format(r.updates_per_second, 1) + " updates a second",
                     r.updates_per_second >= 59.95, "mark: 60.0");
        held_to_the_pair(scene);
    }
    // Every tile drawn every frame still keeps the pace on a screen of the common size.
    if (results.count("play-uncached")) {
        const Result& r = results["play-uncached"];
        if (mode.w * mode.h <= 1920 * 1080)
            summary.mark("play-uncached keeps " + bench::format(r.updates_per_second, 1) + " updates a second",
                         r.updates_per_second >= 59.95, "mark: 60.0");
        else
            summary.line("play-uncached keeps " + bench::format(r.updates_per_second, 1) +
                         " updates a second; marked at 1920x1080 only");
    }
    // No frame's drawing outlasts its frame, in any scene of the game as it plays; play-whole, the
    // server's moves turned off for comparison, must draw every frame whole and is only shown.
    for (const std::string& scene : GAME_SCENES) {
        if (!results.count(scene) || results[scene].longest_draw_ms < 0) continue;
        if (scene == "play-whole") {
            summary.line("play-whole: the longest drawing of a frame, " +
                         bench::format(results[scene].longest_draw_ms, 1) + " ms; no mark");
            continue;
        }
        summary.mark(scene + ": the longest drawing of a frame, " + bench::format(results[scene].longest_draw_ms, 1) +
                         " ms, within the frame",
                     results[scene].longest_draw_ms <= 1000.0 / 60, "mark: 16.7 ms");
    }
    if (results.count("play-whole"))
        summary.line("play drawn whole every frame (the server moving nothing) / floor = " +
                     bench::format(results["play-whole"].cpu_ms / floor, 2) + ", for comparison; no mark");
    std::cout << "\n"
              << (summary.all_met() ? "every mark met" : std::to_string(summary.missed()) + " mark(s) missed") << "\n";
    return summary.all_met() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--shot") {
        SHOT_FILE = argv[2];
        return run_game_scene("shot");
    }
    if (argc == 3 && std::string(argv[1]) == "--scene") {
        const std::string scene = argv[2];
        if (is_game_scene(scene)) return run_game_scene(scene);
        if (scene.rfind("bare-", 0) == 0) return run_bare_scene(scene);
        std::fprintf(stderr, "unknown scene %s\n", scene.c_str());
        return 2;
    }
    if (argc != 1) {
        std::fprintf(stderr,
                     "usage: %s [--scene title|play|play-whole|play-uncached|coins|coins-uncached|enemies|labels|"
                     "bare-opengl|bare-software-texture|bare-software-native]\n",
                     argv[0]);
        return 2;
    }
    return run_all();
}
