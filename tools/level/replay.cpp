#include "replay.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "level/tile_animation.h"
#include "shell/hooks.h"
#include "shell/startup.h"

namespace replay {

namespace {

namespace fs = std::filesystem;

struct KeyName {
    std::string_view name;
    platform::Key key;
};
constexpr KeyName KEY_NAMES[] = {
    {"space", platform::Key::space},   {"up", platform::Key::up},       {"down", platform::Key::down},
    {"left", platform::Key::left},     {"right", platform::Key::right}, {"enter", platform::Key::enter},
    {"escape", platform::Key::escape}, {"other", platform::Key::other},
};

std::vector<std::string> words_of(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    for (char ch : line) {
        if (ch == ' ' || ch == '\t' || ch == '+') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += ch;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::optional<long> frame_count_of(const std::string& word) {
    if (word.empty() || word.size() > 9) return std::nullopt;
    long value = 0;
    for (char ch : word) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + (ch - '0');
    }
    return value;
}

// Everything start-up opens, as stand-ins: the recording platform only checks that they can be read.
constexpr const char* STAND_IN_FILES[] = {
    "sounds/sfx_jump.ogg", "sounds/sfx_coin.ogg", "sounds/sfx_gem.ogg", "sounds/sfx_hurt.ogg",
    "sounds/intro.ogg",    "sounds/first.ogg",    "sounds/win.ogg",     "images/postava/character_green_walk_al.png",
};

}  // namespace

long Script::frame_count() const {
    long total = 0;
    for (const Instruction& step : instructions)
        if (step.kind == Instruction::Kind::hold) total += step.frames;
    return total;
}

ReadResult read_script(std::string_view text) {
    Script script;
    int line_number = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++line_number;
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::vector<std::string> words = words_of(line);
        if (words.empty()) continue;
        const auto fail = [&](const std::string& what) {
            return ReadResult{std::nullopt, "line " + std::to_string(line_number) + ": " + what};
        };
        Instruction step;
        step.line = line_number;
        if (words[0] == "press") {
            if (words.size() != 2) return fail("'press' takes one key name");
            const KeyName* found = nullptr;
            for (const KeyName& name : KEY_NAMES)
                if (name.name == words[1]) found = &name;
            if (!found) return fail("unknown key '" + words[1] + "'");
            step.kind = Instruction::Kind::press;
            step.key = found->key;
        } else if (words[0] == "click") {
            if (words.size() != 1) return fail("'click' takes nothing after it");
            step.kind = Instruction::Kind::click;
        } else {
            const std::optional<long> frames = frame_count_of(words[0]);
            if (!frames) return fail("expected a frame count, 'press' or 'click', found '" + words[0] + "'");
            step.kind = Instruction::Kind::hold;
            step.frames = *frames;
            for (std::size_t i = 1; i < words.size(); ++i) {
                const std::string& key = words[i];
                if (key == "up")
                    step.held.up = true;
                else if (key == "left")
                    step.held.left = true;
                else if (key == "right")
                    step.held.right = true;
                else if (key != "-" && key != "none")
                    return fail("unknown held key '" + key + "'");
            }
        }
        script.instructions.push_back(step);
        if (end == text.size()) break;
    }
    return {std::move(script), {}};
}

ReadResult read_script_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {std::nullopt, "cannot read " + path.string()};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    ReadResult result = read_script(bytes.str());
    if (!result.script) result.error = path.filename().string() + " " + result.error;
    return result;
}

std::string write_script(const Script& script) {
    std::string out;
    for (const Instruction& step : script.instructions) {
        switch (step.kind) {
            case Instruction::Kind::press:
                for (const KeyName& name : KEY_NAMES)
                    if (name.key == step.key) out += "press " + std::string(name.name) + "\n";
                break;
            case Instruction::Kind::click: out += "click\n"; break;
            case Instruction::Kind::hold: {
                std::string keys;
                for (auto [held, name] :
                     {std::pair{step.held.up, "up"}, {step.held.left, "left"}, {step.held.right, "right"}})
                    if (held) keys += (keys.empty() ? "" : "+") + std::string(name);
                out += std::to_string(step.frames) + " " + (keys.empty() ? "-" : keys) + "\n";
                break;
            }
        }
    }
    return out;
}

Timeline lay_out(const Script& script) {
    Timeline timeline;
    for (const Instruction& step : script.instructions) {
        if (step.kind == Instruction::Kind::hold)
            timeline.held.insert(timeline.held.end(), static_cast<std::size_t>(step.frames), step.held);
        else
            timeline.presses.emplace_back(static_cast<long>(timeline.held.size()), step);
    }
    return timeline;
}

fs::path assets_folder() {
    return fs::path(FF_SOURCE_DIR) / "assets";
}
fs::path replay_folder() {
    return fs::path(FF_SOURCE_DIR) / "tests" / "replay";
}

std::string read_text_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    return bytes.str();
}

GameRun::GameRun(const fs::path& assets, platform::Size display) {
    std::random_device seed;
    folder_ = fs::temp_directory_path() / ("ff-replay-" + std::to_string(seed()) + std::to_string(seed()));
    fs::create_directories(folder_);
    for (const char* name : {"textova_mapa.txt", "enemy.txt"}) fs::copy_file(assets / name, folder_ / name);
    for (const char* name : STAND_IN_FILES) {
        fs::create_directories((folder_ / name).parent_path());
        std::ofstream(folder_ / name, std::ios::binary);
    }
    previous_folder_ = fs::current_path();
    io.application_folder = folder_.string();
    io.display = display;
    io.keep_draws = false;
    state.io = &io;
    const std::optional<int> status = start_up(state);
    started_ = !status;
    if (status) start_error_ = io.lines.empty() ? "start-up stopped" : io.lines.back();
}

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
    // The interval timer's k-th call is due at k * 0.125 s, that is at frame 7.5 k.
    while (15 * (interval_calls_ + 1) <= 2 * frame_) {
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

void GameRun::restore(const Snapshot& saved) {
    state = saved.state;
    frame_ = saved.frame;
    interval_calls_ = saved.interval_calls;
}

void GameRun::play(const Timeline& timeline, long from, long to) {
    const long count = static_cast<long>(timeline.held.size());
    const long end = to < 0 ? count : std::min(to, count);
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
    if (to < 0) deliver_until(count);
}

}  // namespace replay
