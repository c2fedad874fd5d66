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
// reader uses them to refuse a recording of another format, and to warn of one that was cut short
// (no end line, or a last line cut off), which plays to where it stops.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix.h"

namespace replay {

inline constexpr int FORMAT_VERSION = 1;
// The most frames one line may hold: more than 190 days of play.
inline constexpr long LONGEST_SPAN = 999'999'999;
// The largest script file read: far beyond any run a person plays (one line a frame is 2.4 MB an
// hour).
inline constexpr std::size_t LARGEST_SCRIPT = 64u << 20;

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
    std::string error;    // "line N: ..." when the script could not be read
    std::string warning{};  // "line N: ..." for a recording that plays only in part; empty when whole
};

ReadResult read_script(std::string_view text);
// The same on a file of at most LARGEST_SCRIPT bytes, read the safe way (a regular file only:
// never waits on a pipe or device); the error names the file and the system's reason.
ReadResult read_script_file(const std::filesystem::path& path);
// The script in the format above, one instruction a line (comments are not kept).
std::string write_script(const Script& script);

// The line a recording starts with, and the one it ends with.
std::string recording_header();
std::string recording_end(long frames);
// A short digest of a level's two files, to tell a replay played on another level.
std::string level_digest(std::string_view map_bytes, std::string_view enemy_bytes);

// A script laid out frame by frame: the keys held in each frame, and the presses and clicks
// delivered before a frame (a press at index frame count comes after the last frame). It takes
// memory for every frame: for the tools' own scripts, not for a file a player hands the game.
struct Timeline {
    std::vector<Held> held;
    std::vector<std::pair<long, Instruction>> presses;  // in order of delivery
};
Timeline lay_out(const Script& script);

// Writes a run as it is played: held keys frame by frame and presses as they come, joined into
// spans. Each finished line goes at once to a temporary file beside the recording's, which takes
// the recording's name when the run ends: a run that ends badly keeps its inputs there, and the
// file named is never left half written. A device or a pipe (standard output, "-") is written
// into as the game goes, never waiting on its reader. Every call may come from another thread
// than the game's (the one that ends the process on a signal finishes the recording).
class Recorder {
public:
    // "-" is standard output, written as the game goes (for tests that follow a run live).
    static constexpr const char* STANDARD_OUTPUT = "-";
    // Refuses a regular file that is no recording of this format (the game writes over nothing
    // else; an empty file counts as one, unless it is named as a level's file), any of `keep`
    // (the level's own files), and whatever the one output rule refuses (platform/posix/posix.h);
    // false with the reason then. Nothing is waited on.
    bool open(const std::filesystem::path& path, std::string& error, const std::vector<std::string>& keep = {});
    // Notes the level played (level_digest), before the first frame.
    void level(const std::string& digest);
    void press(platform::Key key);
    void click();
    void frame(Held held);
    // Writes the last span and the end line and puts the recording in place; false with the
    // reason when it could not be. Once finished, further calls do nothing, and a finish that
    // comes before open() (the game ending as it starts) leaves open() nothing to begin.
    bool finish(std::string& error);
    // Whether open() succeeded: only a begun recording is announced as made.
    bool began() const;
    // Removes the temporary file, leaving the path as it was (start-up failed).
    void abandon();
    bool is_open() const;
    long frames() const;
    // Frames in the file: all of them, unless a write failed during play.
    long frames_kept() const;
    const std::string& temporary_path() const { return out_.temporary(); }
    // Called once, at the first write that fails, with the reason; the recording then keeps the
    // whole lines written before it and takes no more.
    std::function<void(const std::string&)> on_write_failure;
    ~Recorder();

private:
    void write(const std::string& line, long frames);
    void flush_span();
    mutable std::mutex mutex_;
    platform::posix::Output out_;
    bool open_ = false;
    bool began_ = false;
    bool ended_ = false;
    std::uint64_t whole_bytes_ = 0;  // the bytes of the whole lines written
    long frames_written_ = 0;
    Held span_held_;
    long span_frames_ = 0;
    long frames_ = 0;
    bool failed_ = false;
};

}  // namespace replay
