#include "platform/common/replay_script.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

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

constexpr std::string_view HEADER_PREFIX = "# Four Figures replay, format ";
constexpr std::string_view END_PREFIX = "# end of replay: ";
constexpr std::string_view LEVEL_PREFIX = "# level: ";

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

std::optional<long> frame_count_of(std::string_view word) {
    if (word.empty() || word.size() > 9) return std::nullopt;
    long value = 0;
    for (char ch : word) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + (ch - '0');
    }
    return value;
}

// The whole number that opens `text` ("12 frames" gives 12).
std::optional<long> leading_number(std::string_view text) {
    const std::size_t end = text.find_first_not_of("0123456789");
    return frame_count_of(text.substr(0, end));
}

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
}

}  // namespace

long Script::frame_count() const {
    long total = 0;
    for (const Instruction& step : instructions)
        if (step.kind == Instruction::Kind::hold) total += step.frames;
    return total;
}

std::string recording_header() {
    return std::string(HEADER_PREFIX) + std::to_string(FORMAT_VERSION);
}
std::string level_digest(std::string_view map_bytes, std::string_view enemy_bytes) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over both files, a zero byte between
    for (std::string_view part : {map_bytes, std::string_view("\0", 1), enemy_bytes})
        for (const char ch : part) hash = (hash ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string recording_end(long frames) {
    return std::string(END_PREFIX) + std::to_string(frames) + " frames";
}

ReadResult read_script(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return {std::nullopt, "line 1: this is not a replay: it holds binary data, not text"};
    Script script;
    int line_number = 0;
    bool recorded = false;           // it starts with the header of a recording
    std::optional<long> end_frames;  // the frame count of its end line
    int end_line = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++line_number;
        const auto fail = [&](const std::string& what) {
            return ReadResult{std::nullopt, "line " + std::to_string(line_number) + ": " + what};
        };
        const std::string_view whole = trimmed(line);
        if (line_number == 1 && whole.starts_with(HEADER_PREFIX)) {
            const std::optional<long> version = frame_count_of(whole.substr(HEADER_PREFIX.size()));
            if (version != FORMAT_VERSION)
                return fail("recorded in replay format '" + std::string(whole.substr(HEADER_PREFIX.size())) +
                            "' by another version of the game; this one plays format " +
                            std::to_string(FORMAT_VERSION));
            recorded = true;
        } else if (whole.starts_with(LEVEL_PREFIX) && script.instructions.empty()) {
            script.level = std::string(whole.substr(LEVEL_PREFIX.size()));
        } else if (whole.starts_with(END_PREFIX)) {
            end_frames = leading_number(whole.substr(END_PREFIX.size()));
            if (!end_frames) return fail("the end line does not say how many frames the replay has");
            end_line = line_number;
        }
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::vector<std::string> words = words_of(line);
        if (end == text.size() && words.empty()) break;
        if (words.empty()) continue;
        if (end_frames) return fail("an instruction after the end line");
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
    if (recorded && !end_frames)
        return {std::nullopt,
                "line " + std::to_string(line_number) + ": the recording is cut short: its end line is missing"};
    if (end_frames && *end_frames != script.frame_count())
        return {std::nullopt, "line " + std::to_string(end_line) + ": the recording is cut short or damaged: its " +
                                  "end line counts " + std::to_string(*end_frames) + " frames, the file holds " +
                                  std::to_string(script.frame_count())};
    return {std::move(script), {}};
}

ReadResult read_script_file(const fs::path& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) return {std::nullopt, path.string() + " is a folder, not a replay"};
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
                    if (held) {
                        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "+" + string.
                        if (!keys.empty()) keys += '+';
                        keys += name;
                    }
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

bool Recorder::open(const fs::path& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error = "cannot write " + path.string();
        return false;
    }
    write(recording_header() + "\n");
    return !failed_;
}

void Recorder::level(const std::string& digest) {
    write(std::string(LEVEL_PREFIX) + digest + "\n");
}

Recorder::~Recorder() {
    if (file_) std::fclose(file_);
}

void Recorder::write(const std::string& line) {
    if (!file_ || failed_) return;
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) failed_ = true;
}

void Recorder::flush_span() {
    if (span_frames_ == 0) return;
    Instruction step;
    step.frames = span_frames_;
    step.held = span_held_;
    write(write_script({{step}}));
    span_frames_ = 0;
}

void Recorder::press(platform::Key key) {
    flush_span();
    Instruction step;
    step.kind = Instruction::Kind::press;
    step.key = key;
    write(write_script({{step}}));
}

void Recorder::click() {
    flush_span();
    write("click\n");
}

void Recorder::frame(Held held) {
    // Spans stay below the reader's longest frame count.
    if (span_frames_ > 0 && (held != span_held_ || span_frames_ >= 999'999'999)) flush_span();
    span_held_ = held;
    ++span_frames_;
    ++frames_;
}

bool Recorder::finish(std::string& error) {
    if (!file_) return true;
    flush_span();
    write(recording_end(frames_) + "\n");
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (failed_ || !closed) {
        error = "the recording could not be written completely";
        return false;
    }
    return true;
}

}  // namespace replay
