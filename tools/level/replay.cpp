/*
 * Runs the game without a window by feeding it recorded input, one frame at a time. The GameRun
 * constructor builds a temporary application folder and starts the game in it; both forms of
 * play() then turn a script or a timeline into presses, clicks and calls of run_frame(). The frame
 * number and the interval call count move along with the state, so a snapshot can be restored and
 * played on with the same timing.
 */
#include "replay.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "level/tile_animation.h"
#include "shell/hooks.h"
#include "shell/startup.h"
#include "state/rules.h"

namespace replay {

namespace {

namespace fs = std::filesystem;

// Everything start-up opens, as stand-ins: the recording platform only checks that they can be read.
constexpr const char* STAND_IN_FILES[] = {
    "sounds/sfx_jump.ogg", "sounds/sfx_coin.ogg", "sounds/sfx_gem.ogg", "sounds/sfx_hurt.ogg",
    "sounds/intro.ogg",    "sounds/first.ogg",    "sounds/win.ogg",     "images/postava/character_green_walk_al.png",
};

}  // namespace

fs::path assets_folder() {
    return fs::path(FF_SOURCE_DIR) / "assets";
}
fs::path replay_folder() {
    return fs::path(FF_SOURCE_DIR) / "tests" / "replay";
}

// Binary mode keeps line ends as they are in the file. A file that cannot be opened gives the same
// empty string as an empty one.
std::string read_text_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    return bytes.str();
}

GameRun::GameRun(const fs::path& assets, platform::Size display) {
    std::random_device seed;
    // The random name keeps runs that are alive at the same time out of each other's folders.
    folder_ = fs::temp_directory_path() / ("ff-replay-" + std::to_string(seed()) + std::to_string(seed()));
    fs::create_directories(folder_);
    for (const char* name : {"textova_mapa.txt", "enemy.txt"}) fs::copy_file(assets / name, folder_ / name);
    for (const char* name : STAND_IN_FILES) {
        fs::create_directories((folder_ / name).parent_path());
        std::ofstream(folder_ / name, std::ios::binary);
    }
    // Must be read before start_up, because the destructor returns to this folder.
    previous_folder_ = fs::current_path();
    io.application_folder = folder_.string();
    io.display = display;
    io.keep_draws = false;
    state.io = &io;
    const std::optional<int> status = start_up(state);
    // An empty status means start-up went through; a value means it stopped, and the last line
    // printed is kept as the reason.
    started_ = !status;
    if (status) start_error_ = io.lines.empty() ? "start-up stopped" : io.lines.back();
}

// Leaves the folder before removing it, as some systems refuse to delete the working directory.
// Errors are swallowed so that the destructor does not throw. Runs that overlap must end in
// reverse order, or the working directory goes back to the wrong place.
GameRun::~GameRun() {
    std::error_code ignored;
    fs::current_path(previous_folder_, ignored);
    fs::remove_all(folder_, ignored);
}

void GameRun::press(platform::Key key) {
    on_key_down(state, key);
}
void GameRun::click() {
    on_mouse_down(state, static_cast<int>(state.WIDTH / 2), static_cast<int>(state.HEIGHT / 2));
}

void GameRun::run_frame(Held held) {
    io.held_up = held.up;
    io.held_left = held.left;
    io.held_right = held.right;
    // A loop, so that each call due by this frame is made even when there is more than one.
    while (interval_call_due(interval_calls_, frame_)) {
        ++interval_calls_;
        update_tile_animations(state);
    }
    update(state);
    draw(state);
    ++frame_;
}

void GameRun::play(const Script& script, const std::function<void(GameRun&)>& after_frame) {
    for (const Instruction& step : script.instructions) {
        switch (step.kind) {
            case Instruction::Kind::press: press(step.key); break;
            case Instruction::Kind::click: click(); break;
            case Instruction::Kind::hold:
                for (long i = 0; i < step.frames; ++i) {
                    run_frame(step.held);
                    if (after_frame) after_frame(*this);
                }
                break;
        }
    }
}

// The saved state points at the io of the run it was taken from, so restore it into that same run.
// Held keys are not saved; run_frame() sets them afresh.
void GameRun::restore(const Snapshot& saved) {
    state = saved.state;
    frame_ = saved.frame;
    interval_calls_ = saved.interval_calls;
}

void GameRun::play(const Timeline& timeline, long from, long to) {
    const long count = static_cast<long>(timeline.held.size());
    const long end = to < 0 ? count : std::min(to, count);
    // Needs presses sorted by frame. Those before `from` count as already delivered, while one at
    // `from` itself is still to come.
    auto next = std::lower_bound(timeline.presses.begin(), timeline.presses.end(), from,
                                 [](const auto& press, long frame) { return press.first < frame; });
    const auto deliver_until = [&](long frame) {
        for (; next != timeline.presses.end() && next->first <= frame; ++next) {
            if (next->second.kind == Instruction::Kind::click)
                click();
            else
                press(next->second.key);
        }
    };
    for (long frame = from; frame < end; ++frame) {
        deliver_until(frame);
        run_frame(timeline.held[static_cast<std::size_t>(frame)]);
    }
    // A bounded call leaves presses at frame `to` for the next one: play(t, 0, 100) followed by
    // play(t, 100) delivers a press at frame 100 once, in the second call.
    if (to < 0) deliver_until(count);
}

std::optional<Script> read_script_or_say(const std::filesystem::path& path) {
    ReadResult read = read_script_file(path);
    if (!read.script) std::fprintf(stderr, "%s\n", read.error.c_str());
    return std::move(read.script);
}

bool started_or_say(const GameRun& run) {
    if (!run.started()) std::fprintf(stderr, "start-up stopped: %s\n", run.start_error().c_str());
    return run.started();
}

}  // namespace replay
