// Start-up and memory of the real game under an X server (Xvfb), from outside the game: it
// prints nothing at its first frame, so this watches the screen instead.
//
// For each run: the probe notes the time, starts the game (fork + exec), and from then on reads
// seven full-width rows of the game's window (XGetImage) as fast as the server answers, keeping
// a hash of each read with its time. Once the picture has stood still for two seconds, that
// still picture is the title frame; the first read that already showed it is the first frame
// drawn. The first window's mapping (MapNotify on the root) is noted too. Then it presses Space (the
// game starts), holds Right for the play time, and reads VmHWM, the peak resident memory, from
// /proc/<pid>/status. Keys are sent with xdotool; the game is stopped with SIGTERM.
//
// Given a bare SDL program too (bench/bare_window.cpp), each run starts it the same way right after
// the game, and the figure is the ratio of the two medians: the game's start-up against the least
// an SDL program needs to show a picture on the same server, measured in one run.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool x_failed = false;
int note_x_error(Display*, XErrorEvent*) {
    x_failed = true;
    return 0;
}

// A hash of seven full-width rows of the window; nothing when the window cannot be read yet.
std::optional<std::uint64_t> read_rows(Display* display, Window window) {
    XWindowAttributes attributes{};
    x_failed = false;
    if (!XGetWindowAttributes(display, window, &attributes) || x_failed || attributes.map_state != IsViewable)
        return std::nullopt;
    std::uint64_t hash = 1469598103934665603ull;
    for (int k = 1; k <= 7; ++k) {
        const int y = attributes.height * k / 8;
        XImage* image =
            XGetImage(display, window, 0, y, static_cast<unsigned>(attributes.width), 1, AllPlanes, ZPixmap);
        if (!image) return std::nullopt;
        const int bytes = image->bytes_per_line;
        for (int i = 0; i < bytes; ++i) hash = (hash ^ static_cast<unsigned char>(image->data[i])) * 1099511628211ull;
        XDestroyImage(image);
    }
    return hash;
}

long status_kib(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::strtol(line.c_str() + length + 1, nullptr, 10);
    return -1;
}

bool alive(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

void stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

struct RunResult {
    bool ok = false;
    std::string problem;
    double mapped_ms = 0;
    double first_frame_ms = 0;
    double poll_ms = 0;  // the mean time between two reads: the resolution of first_frame_ms
    long title_hwm_kib = 0;
    long hwm_kib = 0;
    long rss_kib = 0;
    bool play_changed_screen = false;
};

RunResult run_once(Display* display, const std::string& game, const std::string& log, double play_seconds) {
    RunResult result;
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True);  // forget events from earlier runs

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        execl(game.c_str(), game.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }

    Window window = 0;
    std::vector<std::pair<double, std::uint64_t>> reads;
    double last_change = 0;
    while (seconds_since(start) < 30) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            // SDL may make its window again for the renderer it picks: the last one mapped is read.
            if (event.type == MapNotify && event.xmap.event == root) {
                if (!window) result.mapped_ms = seconds_since(start) * 1000;
                window = event.xmap.window;
            }
        }
        if (!alive(pid)) {
            result.problem = "the game ended during start-up (see " + log + ")";
            return result;
        }
        if (!window) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        const double now = seconds_since(start);
        const std::optional<std::uint64_t> hash = read_rows(display, window);
        if (!hash) continue;
        if (reads.empty() || reads.back().second != *hash) last_change = now;
        reads.emplace_back(now, *hash);
        if (now - last_change >= 2.0 && now * 1000 - result.mapped_ms >= 2000) break;
    }
    if (reads.empty()) {
        stop(pid);
        result.problem = "the game's window never showed";
        return result;
    }
    const std::uint64_t title = reads.back().second;
    for (const auto& [time, hash] : reads)
        if (hash == title) {
            result.first_frame_ms = time * 1000;
            break;
        }
    result.poll_ms = (reads.back().first - reads.front().first) * 1000 / static_cast<double>(reads.size());
    result.title_hwm_kib = status_kib(pid, "VmHWM");
    if (play_seconds <= 0) {
        stop(pid);
        result.play_changed_screen = true;
        result.ok = true;
        return result;
    }

    // Play: Space leaves the title, Right is held for the play time.
    std::system("xdotool key space");
    std::system("xdotool keydown Right");
    const Clock::time_point play = Clock::now();
    while (seconds_since(play) < play_seconds && alive(pid)) {
        if (const auto hash = read_rows(display, window); hash && *hash != title) result.play_changed_screen = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::system("xdotool keyup Right");
    if (!alive(pid)) {
        result.problem = "the game ended during play (see " + log + ")";
        return result;
    }
    result.hwm_kib = status_kib(pid, "VmHWM");
    result.rss_kib = status_kib(pid, "VmRSS");
    stop(pid);
    result.ok = true;
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: " << argv[0] << " GAME LOG [RUNS] [PLAY_SECONDS] [BARE_SDL_PROGRAM [MARK]]\n";
        return 2;
    }
    const std::string game = argv[1], log = argv[2];
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    const double play_seconds = argc > 4 ? std::atof(argv[4]) : 10;
    const std::string bare = argc > 5 ? argv[5] : "";
    const double mark = argc > 6 ? std::atof(argv[6]) : 1.3;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::cerr << "cannot open the X display " << (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(unset)")
                  << "\n";
        return 2;
    }
    XSetErrorHandler(note_x_error);

    std::vector<double> first, mapped, hwm, bare_first;
    for (int run = 1; run <= runs; ++run) {
        const RunResult r = run_once(display, game, log, play_seconds);
        if (!r.ok) {
            std::cout << "  run " << run << ": " << r.problem << "\n";
            return 1;
        }
        if (!bare.empty()) {
            const RunResult b = run_once(display, bare, log, 0);
            if (!b.ok) {
                std::cout << "  run " << run << ", bare SDL program: " << b.problem << "\n";
                return 1;
            }
            std::printf("  run %d: bare SDL program's first frame drawn at %.1f ms (window mapped at %.1f ms)\n", run,
                        b.first_frame_ms, b.mapped_ms);
            bare_first.push_back(b.first_frame_ms);
        }
        std::printf(
            "  run %d: window mapped at %.1f ms, first frame drawn at %.1f ms (reads every %.2f ms); "
            "VmHWM %.1f MiB at the title, %.1f MiB after %.0f s of play (VmRSS then %.1f MiB)%s\n",
            run, r.mapped_ms, r.first_frame_ms, r.poll_ms, static_cast<double>(r.title_hwm_kib) / 1024,
            static_cast<double>(r.hwm_kib) / 1024, play_seconds, static_cast<double>(r.rss_kib) / 1024,
            r.play_changed_screen ? "" : "; the screen did not change in play!");
        first.push_back(r.first_frame_ms);
        mapped.push_back(r.mapped_ms);
        hwm.push_back(static_cast<double>(r.hwm_kib) / 1024);
        if (!r.play_changed_screen) return 1;
    }
    std::printf(
        "  median of %d: process start to first frame drawn %.1f ms (window mapped %.1f ms); "
        "peak memory (VmHWM) after %.0f s of play %.1f MiB\n",
        runs, median(first), median(mapped), play_seconds, median(hwm));
    XCloseDisplay(display);
    if (bare.empty()) return 0;
    const double ratio = median(first) / median(bare_first);
    std::printf("  start-up, process start to first frame drawn, median of %d: the game %.1f ms, the bare SDL program "
                "%.1f ms: %.2fx (mark %.2fx: %s)\n",
                runs, median(first), median(bare_first), ratio, mark, ratio <= mark ? "met" : "MISSED");
    return ratio <= mark ? 0 : 1;
}
