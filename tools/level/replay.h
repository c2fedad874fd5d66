#pragma once
// Replays: plain-text input scripts (platform/common/replay_script.h) played through the game's
// own hooks from a fresh start-up of the shipped level, on the recording platform.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/replay_script.h"
#include "platform/recording/recording.h"
#include "state/game_state.h"

namespace replay {

// The folder of the shipped level and enemy list.
std::filesystem::path assets_folder();
// The folder of the committed replays.
std::filesystem::path replay_folder();

// One game from start-up: a fresh application folder holding copies of the shipped map and
// enemy list and stand-ins for the files start-up checks, the recording platform, no window.
// The folder is the working directory while the run lives; `display` is the screen it runs on.
class GameRun {
public:
    explicit GameRun(const std::filesystem::path& assets = assets_folder(), platform::Size display = {1280, 720});
    ~GameRun();
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    bool started() const { return started_; }
    const std::string& start_error() const { return start_error_; }

    // One frame as the frame loop runs it: the due interval calls (every 7.5 frames at 60
    // frames a second), update, draw. Presses come before it through press() and click().
    void run_frame(Held held);
    void press(platform::Key key);
    void click();
    // Plays the whole script; `after_frame` (if any) sees the run after every frame.
    void play(const Script& script, const std::function<void(GameRun&)>& after_frame = {});

    // The whole game as it stands, to try something from here and come back.
    struct Snapshot {
        GameState state;
        long frame = 0;
        long interval_calls = 0;
    };
    Snapshot snapshot() const { return {state, frame_, interval_calls_}; }
    void restore(const Snapshot& saved);
    // Plays frames [from, to) of a timeline (with the presses before each), from wherever the run
    // stands; to = -1 plays to the end and delivers the presses after the last frame too.
    void play(const Timeline& timeline, long from, long to = -1);

    double x() const { return state.camera_x + state.character.x; }
    double y() const { return state.camera_y + state.character.y; }
    long frame() const { return frame_; }
    std::filesystem::path folder() const { return folder_; }

    platform::Platform io;
    GameState state;

private:
    std::filesystem::path folder_;
    std::filesystem::path previous_folder_;
    long frame_ = 0;
    long interval_calls_ = 0;
    bool started_ = false;
    std::string start_error_;
};

// Reads a shipped-style file as the game would; empty when it cannot be read.
std::string read_text_file(const std::filesystem::path& path);

// For the command lines of the replay tools: the script at `path`, or nothing after its error is
// printed on standard error.
std::optional<Script> read_script_or_say(const std::filesystem::path& path);
// Whether the run started; when it did not, says why on standard error.
bool started_or_say(const GameRun& run);

}  // namespace replay
