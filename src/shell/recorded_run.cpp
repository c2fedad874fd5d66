/*
 * Reads the command line and runs the game as plain play, as a recording or as a replay. Recording
 * and replay both wrap the hooks from make_hooks and drop the timer hook: UpdateClock steps the
 * tile animations by the count of updates instead, so that a replay can repeat a run frame by
 * frame. The recorder notes held keys, presses and clicks before the game acts on them, and
 * ReplayPlayer feeds them back in that order. The hooks refer to the recorder, clock and player,
 * which must live as long as the loop can call them.
 */
#include "shell/recorded_run.h"

#include <filesystem>
#include <mutex>
#include <optional>

#include "level/enemies.h"
#include "level/text_map.h"
#include "level/tile_animation.h"
#include "shell/hooks.h"
#include "shell/startup.h"
#include "state/game_state.h"
#include "state/rules.h"

// Makes every animation call that is due at this frame, then counts the frame. It has to run once
// before each update, or the animations drift away from the frames.
void UpdateClock::before_update(GameState& state) {
    while (interval_call_due(interval_calls_, frame_)) {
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
        // Each update adds one recorded frame, noted before the state changes. The clock then runs
        // ahead of update, an order ReplayPlayer::update keeps too.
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
        // No position is kept, as on_mouse_down does not use it; a replay clicks the middle of the
        // screen.
        recorder.click();
        on_mouse_down(state, x, y);
    };
    return hooks;
}

// The frame count is taken from script_, since the parameter has been moved from by then. Members
// are initialised in the order of their declaration, so script_ must be declared before
// frame_count_.
ReplayPlayer::ReplayPlayer(GameState& state, replay::Script script, int speed)
    : state_(state), script_(std::move(script)), frame_count_(script_.frame_count()), speed_(speed) {}

platform::Hooks ReplayPlayer::hooks() {
    platform::Hooks hooks = make_hooks(state_);
    hooks.interval = nullptr;
    hooks.update = [this] {
        // With speed 4 one frame of the loop makes up to four updates; the extra ones stop as soon
        // as the script runs out.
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

// Plays one frame of the script, or one live frame once it has ended. Take a press followed by a
// hold of 2 frames: the first call acts on the press, loads 2 and leaves 1; the second leaves 0;
// the third reads the next instruction.
void ReplayPlayer::update() {
    if (!finished_) {
        // The presses and clicks before this frame, up to the span it belongs to.
        while (left_in_span_ == 0 && next_ < script_.instructions.size()) {
            const replay::Instruction& step = script_.instructions[next_++];
            if (step.kind == replay::Instruction::Kind::hold) {
                left_in_span_ = step.frames;
                span_held_ = step.held;
            } else if (step.kind == replay::Instruction::Kind::click) {
                on_mouse_down(state_, state_.WIDTH / 2, state_.HEIGHT / 2);
            } else {
                on_key_down(state_, step.key);
            }
        }
        if (left_in_span_ > 0) {
            --left_in_span_;
            // This must come before the update below, whose motion step asks which keys are held.
            platform::script_held_keys(io(state_), platform::HeldKeys{span_held_.up, span_held_.left, span_held_.right});
        } else {
            // Reached when the script has nothing left, after any presses behind the last hold
            // have been acted on. The empty value hands the held keys back to the player, and the
            // update below is already the first live frame.
            finished_ = true;
            platform::script_held_keys(io(state_), std::nullopt);
            say(state_, "The replay has ended after " + std::to_string(frame_count_) + " frames; the keys are yours.");
        }
    }
    // Animations first, then the game's own update, as in a recording. The :: is needed because a
    // bare update would find this method instead of the free function.
    clock_.before_update(state_);
    ::update(state_);
    if (after_update) after_update(state_);
}

namespace {

namespace fs = std::filesystem;

constexpr const char* USAGE = "Usage: four-figures [--level DIR] [--record FILE | --replay FILE [--speed N]]";
constexpr const char* HELP =
    "Four Figures, a side-view platform game. Without options it plays the level beside the game.\n"
    "\n"
    "  --level DIR    play the level in DIR: its textova_mapa.txt and enemy.txt\n"
    "  --record FILE  keep every key of the run in FILE, a replay; FILE is a new file or an\n"
    "                 earlier recording, and is written when the game ends (- for standard output)\n"
    "  --replay FILE  play a replay in the window; the keys are yours again when it ends\n"
    "  --speed N      with --replay: N updates a frame (1 to 16) until the replay ends\n"
    "  --help         show this help and stop\n"
    "  --version      show the game's version and stop\n"
    "\n"
    "Escape or closing the window quits.";

// The level the game has just loaded, as a replay notes it.
std::string loaded_level_digest(GameState& state) {
    // Call this after start_up: the map's bytes come from the state as loaded, while the enemy
    // file is read anew.
    std::string enemies, reason;
    platform::read_file(io(state), level_file(state, ENEMY_FILE), ENEMY_FILE_LIMIT, enemies, reason);
    return replay::level_digest(state.loaded_map_bytes, enemies);
}

int usage(GameState& state, const std::string& problem) {
    platform::say_error(io(state), problem);
    platform::say_error(io(state), USAGE);
    return 2;
}

struct Options {
    std::optional<std::string> record, replay, speed, level;
    bool help = false, version = false;
};

// Every word is known or refused: a run meant to be recorded must not start as plain play.
std::optional<std::string> parse(const std::vector<std::string>& arguments, Options& options) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--help" || word == "-h") {
            options.help = true;
            continue;
        }
        if (word == "--version") {
            options.version = true;
            continue;
        }
        // --speed=4 splits at position 7 into the name --speed and the value 4. Without an equals
        // sign, substr with npos keeps the whole word.
        const std::size_t equals = word.find('=');
        const std::string name = word.starts_with("--") ? word.substr(0, equals) : word;
        std::optional<std::string>* slot = name == "--record"   ? &options.record
                                           : name == "--replay" ? &options.replay
                                           : name == "--speed"  ? &options.speed
                                           : name == "--level"  ? &options.level
                                                                : nullptr;
        if (!slot) return "unknown " + std::string(word.starts_with("-") ? "option" : "argument") + " '" + word + "'";
        if (*slot) return name + " is given twice";
        // A value after the equals sign wins, even an empty one; otherwise the next word is taken
        // whatever it starts with, which lets --record - name standard output.
        if (word.starts_with("--") && equals != std::string::npos)
            *slot = word.substr(equals + 1);
        else if (i + 1 < arguments.size())
            *slot = arguments[++i];
        else
            return name + (name == "--speed" ? " needs a number" : name == "--level" ? " needs a folder" : " needs a file name");
    }
    if (options.record && options.replay) return "--record and --replay cannot be used together";
    if (options.speed && !options.replay) return "--speed goes with --replay";
    return std::nullopt;
}

// A path given on the command line, made absolute: start-up moves into the game's folder.
fs::path from_where_the_player_stands(GameState& state, const std::string& given) {
    fs::path path = given;
    // An empty path stays empty; joined to the working folder it would turn into that folder.
    if (!path.empty() && path.is_relative()) path = fs::path(platform::working_directory(io(state))) / path;
    return path;
}

int play_replay(GameState& state, const fs::path& path, int speed) {
    std::string bytes, reason;
    if (!platform::read_file(io(state), path.string(), replay::LARGEST_SCRIPT, bytes, reason)) {
        say(state, "Cannot play the replay: cannot read " + path.string() + ": " + reason);
        return 1;
    }
    replay::ReadResult read = replay::read_script(bytes);
    bytes = std::string();
    if (!read.script) {
        say(state, "Cannot play the replay: " + path.filename().string() + " " + read.error);
        return 1;
    }
    // The script is read before start-up, so a bad file is refused without starting the game. A
    // status from start_up ends the run; an empty result means go on.
    if (const std::optional<int> status = start_up(state)) return *status;
    if (!read.warning.empty())
        say(state, "Warning: " + path.filename().string() + " " + read.warning + "; it plays the " +
                       std::to_string(read.script->frame_count()) + " frames before");
    if (read.script->level && *read.script->level != loaded_level_digest(state))
        say(state, "Warning: " + path.filename().string() +
                       " was recorded on another level than this one; it will not play the same");
    ReplayPlayer player(state, std::move(*read.script), speed);
    platform::run_frame_loop(io(state), player.hooks());
    return 0;
}

int record(GameState& state, const fs::path& path) {
    replay::Recorder recorder;
    std::string reason;
    const bool stream = path == replay::Recorder::STANDARD_OUTPUT;
    const std::string shown = stream ? std::string("standard output") : path.string();
    // The level's own files never take a recording, whatever they hold.
    const std::string folder = state.level_folder.empty() ? platform::application_folder(io(state)) : state.level_folder;
    // Once, whoever comes first: the game at the loop's end, or the last words on the way out.
    std::once_flag finished;
    int status = 0;
    // Runs at the loop's end or as the last words. Apart from shown and stream it holds
    // references, some of them to this function's locals, so the last words must be cleared before
    // each return.
    const auto finish = [&state, &recorder, &finished, &status, shown, stream] {
        std::call_once(finished, [&] {
            std::string why;
            const bool whole = recorder.finish(why);
            if (!recorder.began()) return;  // ended before the recording could begin: nothing to say
            if (!whole) {
                platform::say_error(io(state), "Recording to " + shown + " is not whole: " + why);
                status = 1;
                return;
            }
            // When the recording itself goes to standard output, this closing line must go
            // elsewhere or it would land in the recording.
            const std::string done = "Recorded " + std::to_string(recorder.frames()) + " frames to " + shown;
            if (stream)
                platform::say_error(io(state), done);
            else
                say(state, done);
        });
    };
    // A display that goes away, or a signal the frame loop cannot answer, ends the process
    // without ending the loop; a signal during start-up ends it at once. Either way the recording
    // is made whole first.
    platform::set_last_words(io(state), finish);
    // Set before the file is opened: a signal as it opens waits for it, then makes it whole.
    if (!recorder.open(path, reason, {folder + "/" + MAP_FILE, folder + "/" + ENEMY_FILE})) {
        platform::set_last_words(io(state), nullptr);
        platform::say_error(io(state), "Cannot record to " + (path.empty() ? std::string("''") : path.string()) + ": " + reason);
        return 2;
    }
    // What goes wrong with the recording is said on standard error: standard output may be the
    // recording itself, or the stream that broke.
    recorder.on_write_failure = [&state, shown](const std::string& why) {
        platform::say_error(io(state), "Recording to " + shown + " stopped: " + why +
                                           "; the game goes on, and the frames recorded so far are kept");
    };
    // The file is opened before start-up, so one that cannot be written ends the run early. A
    // failed start-up drops the recording through abandon instead of finishing it.
    if (const std::optional<int> failed = start_up(state)) {
        platform::set_last_words(io(state), nullptr);
        recorder.abandon();
        return *failed;
    }
    recorder.level(loaded_level_digest(state));
    UpdateClock clock;
    platform::run_frame_loop(io(state), make_recording_hooks(state, recorder, clock));
    // Finish first, then clear: the other way round, the process could end between the two with
    // the recording unfinished. If the last words already ran, the once flag makes this call do
    // nothing.
    finish();
    platform::set_last_words(io(state), nullptr);
    return status;
}

}  // namespace

int run_game_with_arguments(GameState& state, const std::vector<std::string>& arguments) {
    Options options;
    if (const std::optional<std::string> problem = parse(arguments, options)) return usage(state, *problem);
    if (options.help) {
        say(state, USAGE);
        say(state, HELP);
        return 0;
    }
    if (options.version) {
        say(state, std::string("Four Figures ") + FF_VERSION);
        return 0;
    }
    int speed = 1;
    if (options.speed) {
        const std::string& text = *options.speed;
        // Allowing two digits at most, and nothing but digits, keeps std::stoi from throwing. 08
        // passes as 8; 0 and 17 are refused.
        if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(text) < 1 || std::stoi(text) > 16)
            return usage(state, "--speed takes a whole number from 1 to 16");
        speed = std::stoi(text);
    }
    if (options.level) {
        const fs::path folder = from_where_the_player_stands(state, *options.level);
        if (options.level->empty()) return usage(state, "--level takes a folder: '' is none");
        if (platform::entry_kind(io(state), folder.string()) != platform::EntryKind::folder) {
            // The system's reason: no such folder, a file, a link loop, a name too long.
            std::vector<std::string> names;
            std::string reason = "not a folder";
            platform::list_folder(io(state), folder.string(), names, reason);
            return usage(state, "--level takes a folder: " + folder.string() + ": " + reason);
        }
        // /levels/a/../b/ becomes /levels/b/ and then /levels/b, as file names are later joined on
        // with a slash. The size test keeps the root folder from shrinking to nothing.
        state.level_folder = folder.lexically_normal().string();
        while (state.level_folder.size() > 1 && state.level_folder.back() == '/') state.level_folder.pop_back();
    }
    if (options.replay) return play_replay(state, from_where_the_player_stands(state, *options.replay), speed);
    // A lone - is passed on as it is; made absolute, it would name a file in the working folder.
    if (options.record)
        return record(state, *options.record == replay::Recorder::STANDARD_OUTPUT
                                 ? fs::path(*options.record)
                                 : from_where_the_player_stands(state, *options.record));
    return run_game(state);
}
