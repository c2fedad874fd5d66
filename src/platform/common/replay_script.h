#pragma once
// Replay scripts: the keys of a run, frame by frame, as plain text. Hand-written test runs and
// the game's own recordings (--record) share this format, and --replay plays either.
//
// One instruction a line ('#' starts a comment, blank lines are skipped):
//
//   <frames> <keys>   hold these arrow keys for that many frames; keys are any of up, left,
//                     right, joined by '+' or blanks; '-' (or none) holds nothing
//   press <key>       one key press before the next frame: space up down left right enter
//                     escape other
//   click             one mouse-button press before the next frame
//
// Example:   press space      # leave the title screen
//            40 right
//            12 up+right      # a running jump
//            30 -
//
// A recording made by the game starts with the line "# Four Figures replay, format 1" and ends
// with "# end of replay: N frames". Both are comments to a reader that does not know them; this
// reader uses them to refuse a recording of another format and one that was cut short.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace replay {

inline constexpr int FORMAT_VERSION = 1;

struct Held {
    bool up = false;
    bool left = false;
    bool right = false;
    friend bool operator==(const Held&, const Held&) = default;
};

struct Instruction {
    enum class Kind { hold, press, click };
    Kind kind = Kind::hold;
    long frames = 0;                           // hold only
    Held held;                                 // hold only
    platform::Key key = platform::Key::other;  // press only
    int line = 0;                              // where it stood in the script, for messages
    friend bool operator==(const Instruction&, const Instruction&) = default;
};

struct Script {
    std::vector<Instruction> instructions;
    // A recording's "# level: ..." line: a digest of the map and enemy list it was played on.
    std::optional<std::string> level{};
    long frame_count() const;
};

struct ReadResult {
    std::optional<Script> script;
    std::string error;  // "line N: ..." when the script could not be read
};

ReadResult read_script(std::string_view text);
// The same on a file; the error names the file.
ReadResult read_script_file(const std::filesystem::path& path);
// The script in the format above, one instruction a line (comments are not kept).
std::string write_script(const Script& script);

// The line a recording starts with, and the one it ends with.
std::string recording_header();
std::string recording_end(long frames);
// A short digest of a level's two files, to tell a replay played on another level.
std::string level_digest(std::string_view map_bytes, std::string_view enemy_bytes);

// A script laid out frame by frame: the keys held in each frame, and the presses and clicks
// delivered before a frame (a press at index frame count comes after the last frame).
struct Timeline {
    std::vector<Held> held;
    std::vector<std::pair<long, Instruction>> presses;  // in order of delivery
};
Timeline lay_out(const Script& script);

// Writes a run as it is played: held keys frame by frame and presses as they come, joined into
// spans. Each finished line goes to the file at once, so a run that ends badly keeps its inputs.
class Recorder {
public:
    // Opens (and empties) the file; false with the reason when it cannot be written.
    bool open(const std::filesystem::path& path, std::string& error);
    // Notes the level played (level_digest), before the first frame.
    void level(const std::string& digest);
    void press(platform::Key key);
    void click();
    void frame(Held held);
    // Writes the last span and the end line; false when the file could not be written.
    bool finish(std::string& error);
    bool is_open() const { return file_ != nullptr; }
    long frames() const { return frames_; }
    ~Recorder();

private:
    void write(const std::string& line);
    void flush_span();
    std::FILE* file_ = nullptr;
    Held span_held_;
    long span_frames_ = 0;
    long frames_ = 0;
    bool failed_ = false;
};

}  // namespace replay
