#include "shell/recorded_run.h"

#include <filesystem>
#include <optional>

#include "level/enemies.h"
#include "level/tile_animation.h"
#include "shell/hooks.h"
#include "shell/startup.h"
#include "state/game_state.h"

void UpdateClock::before_update(GameState& state) {
    // The k-th timer call is due at k * 0.125 s, that is before update 7.5 k.
    while (15 * (interval_calls_ + 1) <= 2 * frame_) {
        ++interval_calls_;
        update_tile_animations(state);
    }
    ++frame_;
}

platform::Hooks make_recording_hooks(GameState& state, replay::Recorder& recorder, UpdateClock& clock) {
    platform::Hooks hooks = make_hooks(state);
    hooks.interval = nullptr;
    hooks.update = [&state, &recorder, &clock] {
        platform::Platform& p = io(state);
        recorder.frame({platform::is_held(p, platform::HeldKey::up), platform::is_held(p, platform::HeldKey::left),
                        platform::is_held(p, platform::HeldKey::right)});
        clock.before_update(state);
        update(state);
    };
    hooks.on_key_down = [&state, &recorder](platform::Key key) {
        // Escape ends the loop: a replay ends there by running out.
        if (key != platform::Key::escape) recorder.press(key);
        on_key_down(state, key);
    };
    hooks.on_mouse_down = [&state, &recorder](int x, int y) {
        recorder.click();
        on_mouse_down(state, x, y);
    };
    return hooks;
}

ReplayPlayer::ReplayPlayer(GameState& state, replay::Timeline timeline, int speed)
    : state_(state), timeline_(std::move(timeline)), speed_(speed) {}

platform::Hooks ReplayPlayer::hooks() {
    platform::Hooks hooks = make_hooks(state_);
    hooks.interval = nullptr;
    hooks.update = [this] {
        update();
        // Fast-forward only while replaying: the player's own frames run at the game's pace.
        for (int extra = 1; extra < speed_ && !finished_; ++extra) update();
    };
    hooks.on_key_down = [this](platform::Key key) {
        if (finished_) on_key_down(state_, key);
    };
    hooks.on_mouse_down = [this](int x, int y) {
        if (finished_) on_mouse_down(state_, x, y);
    };
    return hooks;
}

void ReplayPlayer::update() {
    const long frame = clock_.frame();
    const long count = static_cast<long>(timeline_.held.size());
    const auto deliver_until = [this](long index) {
        for (; next_press_ < timeline_.presses.size() && timeline_.presses[next_press_].first <= index; ++next_press_) {
            const replay::Instruction& step = timeline_.presses[next_press_].second;
            if (step.kind == replay::Instruction::Kind::click)
                on_mouse_down(state_, state_.WIDTH / 2, state_.HEIGHT / 2);
            else
                on_key_down(state_, step.key);
        }
    };
    if (!finished_ && frame < count) {
        deliver_until(frame);
        const replay::Held held = timeline_.held[static_cast<std::size_t>(frame)];
        platform::script_held_keys(io(state_), platform::HeldKeys{held.up, held.left, held.right});
    } else if (!finished_) {
        deliver_until(count);
        finished_ = true;
        platform::script_held_keys(io(state_), std::nullopt);
        say(state_, "The replay has ended after " + std::to_string(count) + " frames; the keys are yours.");
    }
    clock_.before_update(state_);
    ::update(state_);
    if (after_update) after_update(state_);
}

namespace {

namespace fs = std::filesystem;

// Far beyond any replay a person plays: one line a frame is 2.4 MB an hour.
constexpr std::size_t LARGEST_REPLAY = 64u << 20;

// The level the game has just loaded, as a replay notes it.
std::string loaded_level_digest(GameState& state) {
    std::string enemies, reason;
    platform::read_file(io(state), "enemy.txt", ENEMY_FILE_LIMIT, enemies, reason);
    return replay::level_digest(state.loaded_map_bytes, enemies);
}

int usage(GameState& state, const std::string& problem) {
    say(state, problem);
    say(state, "Usage: four-figures [--record FILE | --replay FILE [--speed N]]");
    return 2;
}

}  // namespace

int run_game_with_arguments(GameState& state, const std::vector<std::string>& arguments) {
    std::optional<std::string> record_path, replay_path, speed_text;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word != "--record" && word != "--replay" && word != "--speed") continue;  // the game ignores the rest
        if (i + 1 >= arguments.size())
            return usage(state, word + (word == "--speed" ? " needs a number" : " needs a file name"));
        (word == "--record" ? record_path : word == "--replay" ? replay_path : speed_text) = arguments[++i];
    }
    if (record_path && replay_path) return usage(state, "--record and --replay cannot be used together");
    int speed = 1;
    if (speed_text) {
        if (!replay_path) return usage(state, "--speed goes with --replay");
        if (speed_text->size() > 2 || speed_text->find_first_not_of("0123456789") != std::string::npos ||
            speed_text->empty() || std::stoi(*speed_text) < 1 || std::stoi(*speed_text) > 16)
            return usage(state, "--speed takes a whole number from 1 to 16");
        speed = std::stoi(*speed_text);
    }
    if (!record_path && !replay_path) return run_game(state);

    // Start-up moves into the game's folder: names given relative to where the player stands are
    // resolved first, and a bad replay is refused before a window opens.
    fs::path path = record_path ? *record_path : *replay_path;
    if (path.is_relative()) path = fs::path(platform::working_directory(io(state))) / path;
    if (replay_path) {
        std::string bytes, reason;
        if (!platform::read_file(io(state), path.string(), LARGEST_REPLAY, bytes, reason)) {
            say(state, "Cannot play the replay: cannot read " + path.string() + ": " + reason);
            return 1;
        }
        replay::ReadResult read = replay::read_script(bytes);
        if (!read.script) {
            say(state, "Cannot play the replay: " + path.filename().string() + " " + read.error);
            return 1;
        }
        if (const std::optional<int> status = start_up(state)) return *status;
        if (read.script->level && *read.script->level != loaded_level_digest(state))
            say(state, "Warning: " + path.filename().string() +
                           " was recorded on another level than this one; it will not play the same");
        ReplayPlayer player(state, replay::lay_out(*read.script), speed);
        platform::run_frame_loop(io(state), player.hooks());
        return 0;
    }
    replay::Recorder recorder;
    std::string reason;
    if (!recorder.open(path, reason)) {
        say(state, "Cannot record: " + reason);
        return 1;
    }
    if (const std::optional<int> status = start_up(state)) {
        recorder.finish(reason);  // a recording of no frames, still a whole one
        return *status;
    }
    recorder.level(loaded_level_digest(state));
    UpdateClock clock;
    platform::run_frame_loop(io(state), make_recording_hooks(state, recorder, clock));
    if (!recorder.finish(reason)) {
        say(state, "Recording to " + path.string() + " failed: " + reason);
        return 1;
    }
    say(state, "Recorded " + std::to_string(recorder.frames()) + " frames to " + path.string());
    return 0;
}
