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

// Plays a timeline into the game: before each update its presses and held keys, while the
// player's own keys are ignored (Escape still ends the loop). After the last frame the keys are
// the player's again.
class ReplayPlayer {
public:
    // `speed` updates run in each frame of the loop (fast-forward); one plays at the game's pace.
    ReplayPlayer(GameState& state, replay::Timeline timeline, int speed = 1);
    platform::Hooks hooks();
    bool finished() const { return finished_; }
    long frame() const { return clock_.frame(); }
    // Called after every update (tests compare the state frame by frame).
    std::function<void(GameState&)> after_update;

private:
    void update();
    GameState& state_;
    replay::Timeline timeline_;
    std::size_t next_press_ = 0;
    UpdateClock clock_;
    bool finished_ = false;
    int speed_ = 1;
};

// The command line of the game: nothing (plain play), --record FILE, or --replay FILE with
// --speed N (1 to 16 updates a frame until the replay ends).
// Gives the process's exit status.
int run_game_with_arguments(GameState& state, const std::vector<std::string>& arguments);
