#pragma once
// Two ways to run the game besides plain play: recording the player's keys to a replay file
// while they play, and playing a replay file into the window. Both advance the tile animation
// per update (every 7.5 updates, as the 0.125 s timer does at 60 frames a second) instead of by
// the wall clock, so that a recording replays to the same state on any machine.

#include <functional>
#include <string>
#include <vector>

#include "platform/common/replay_script.h"
#include "platform/platform.h"

struct GameState;

// Counts updates and runs the tile animation calls due before each one.
class UpdateClock {
public:
    void before_update(GameState& state);
    long frame() const { return frame_; }

private:
    long frame_ = 0;
    long interval_calls_ = 0;
};

// The game's hooks with every frame's held keys and every press written to `recorder`.
platform::Hooks make_recording_hooks(GameState& state, replay::Recorder& recorder, UpdateClock& clock);

// Plays a script into the game: before each update its presses and held keys, while the player's
// own keys are ignored (Escape still ends the loop). After the last frame the keys are the
// player's again. It walks the script's lines as it goes: a line of many frames takes no memory.
class ReplayPlayer {
public:
    // `speed` updates run in each frame of the loop (fast-forward); one plays at the game's pace.
    ReplayPlayer(GameState& state, replay::Script script, int speed = 1);
    platform::Hooks hooks();
    bool finished() const { return finished_; }
    long frame() const { return clock_.frame(); }
    // Called after every update (tests compare the state frame by frame).
    std::function<void(GameState&)> after_update;

private:
    void update();
    GameState& state_;
    replay::Script script_;
    long frame_count_ = 0;
    std::size_t next_ = 0;       // the next instruction
    long left_in_span_ = 0;      // frames still to play of the span begun
    replay::Held span_held_;
    UpdateClock clock_;
    bool finished_ = false;
    int speed_ = 1;
};

// The command line of the game: nothing (plain play), --record FILE, or --replay FILE with
// --speed N (1 to 16 updates a frame until the replay ends), each with --level DIR or without;
// --help and --version. Anything else is refused with the usage on standard error, status 2,
// before any window. Gives the process's exit status.
int run_game_with_arguments(GameState& state, const std::vector<std::string>& arguments);
