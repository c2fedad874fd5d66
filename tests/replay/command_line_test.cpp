// The game's command line on the recording platform: what it refuses before any window, and what
// --record, --replay and --level do with the files they are given.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "level/enemies.h"
#include "level/text_map.h"
#include "replay.h"
#include "shell/hooks.h"
#include "shell/recorded_run.h"

namespace {

namespace fs = std::filesystem;
using Platform = platform::Platform;

// Binary mode keeps the bytes exactly as given, and opening for output cuts an existing file to
// nothing first. The stream is a temporary, so it is flushed and closed before the function
// returns and a read straight afterwards sees the new content.
void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A game folder of the shipped level (from GameRun) and a launch of the game's command line in it;
// `frames` frames of play, each holding the keys `held(frame)`, then the loop ends.
struct Launch {
    // The folder outlives each run, so files that a test writes or a run leaves behind are there
    // for the next run of the same Launch.
    replay::GameRun files;
    platform::Platform io;
    GameState state;
    // Adds up over the runs of one Launch, as run() does not set it back to zero.
    long frames_played = 0;

    // Gives the game's exit status. Each call starts with a fresh platform and state, so io and
    // state afterwards tell of the latest run only, and a test must look at them before it calls
    // run() again.
    int run(const std::vector<std::string>& arguments, long frames = 0,
            std::function<void(Platform&, long)> each_frame = {}) {
        io = platform::Platform{};
        io.application_folder = files.folder().string();
        io.keep_draws = false;
        // The script stays in io after run() has returned, so it holds its own copies of the frame
        // limit and the callback. It also holds this, so a Launch must stay where it is.
        io.loop_script = [this, frames, each_frame](platform::Platform& p, const platform::Hooks& hooks, long frame) {
            if (frame >= frames) return false;
            // The callback comes before update(), so keys it sets count for the same frame, and
            // whatever it does at frame N happens after exactly N updates.
            if (each_frame) each_frame(p, frame);
            hooks.update();
            ++frames_played;
            return true;
        };
        // The state is cleared before its io is set, since clearing it afterwards would wipe the
        // pointer.
        state = GameState{};
        state.io = &io;
        return run_game_with_arguments(state, arguments);
    }
    fs::path path(const std::string& name) const { return files.folder() / name; }
};
TEST(CommandLine, RefusesWhatItDoesNotKnowBeforeAnyWindow) {
    Launch launch;
    ASSERT_TRUE(launch.files.started());
    const std::string usage = "Usage: four-figures [--level DIR] [--record FILE | --replay FILE [--speed N]]";
    // Two links that point at each other: loop leads to loop-too and that back to loop, so
    // resolving either one ends in ELOOP. The targets are relative and resolve inside the game
    // folder.
    const fs::path loop = launch.path("loop");
    fs::create_symlink("loop-too", loop);
    fs::create_symlink("loop", launch.path("loop-too"));
    // Far beyond the length a single path component may have, so the lookup fails on the name
    // itself and not because the folder is absent.
    const std::string long_name(100'000, 'a');
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"stray"}, "unknown argument 'stray'"},
        {{"-record", "run.txt"}, "unknown option '-record'"},
        {{"--recrod=run.txt"}, "unknown option '--recrod=run.txt'"},
        {{"--record"}, "--record needs a file name"},
        {{"--level"}, "--level needs a folder"},
        {{"--record", "a.txt", "--record", "b.txt"}, "--record is given twice"},
        {{"--record", "a.txt", "--replay", "b.txt"}, "--record and --replay cannot be used together"},
        {{"--speed", "4"}, "--speed goes with --replay"},
        {{"--replay", "a.txt", "--speed", "17"}, "--speed takes a whole number from 1 to 16"},
        {{"--level", "/no/such/folder"}, "--level takes a folder: /no/such/folder: No such file or directory"},
        {{"--level", loop.string()}, "--level takes a folder: " + loop.string() + ": Too many levels of symbolic links"},
        {{"--level", "/" + long_name}, "--level takes a folder: /" + long_name + ": File name too long"},
    };
    for (const auto& [arguments, problem] : cases) {
        EXPECT_EQ(launch.run(arguments), 2) << problem;
        // The whole list is compared: the problem comes first, the usage line second, and nothing
        // else may follow.
        EXPECT_EQ(launch.io.error_lines, (std::vector<std::string>{problem, usage}));
        EXPECT_TRUE(launch.io.lines.empty()) << problem;  // start-up did not begin
    }
    EXPECT_EQ(launch.frames_played, 0);

    EXPECT_EQ(launch.run({"--help"}), 0);
    ASSERT_FALSE(launch.io.lines.empty());
    EXPECT_EQ(launch.io.lines[0], usage);
    EXPECT_EQ(launch.run({"--version"}), 0);
    ASSERT_EQ(launch.io.lines.size(), 1u);
    // rfind with position 0 tests for a prefix, which leaves the version that follows free to
    // change.
    EXPECT_EQ(launch.io.lines[0].rfind("Four Figures ", 0), 0u);
    EXPECT_TRUE(launch.io.error_lines.empty());
}

TEST(CommandLine, RecordWritesOnlyOverItsOwnRecordings) {
    Launch launch;
    ASSERT_TRUE(launch.files.started());
    const fs::path map = launch.path(MAP_FILE);
    // Kept from before the refused runs, to show afterwards that naming the map as the target left
    // it untouched.
    const std::string map_bytes = replay::read_text_file(map);
    const fs::path pipe = launch.path("pipe.txt");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    fs::create_directory(launch.path("folder"));
    // An empty enemy list is a level's, not an old recording.
    fs::create_directory(launch.path("other"));
    const fs::path empty_enemies = launch.path("other") / ENEMY_FILE;
    write(empty_enemies, "");
    const std::string not_own = "it is not a recording, and the game writes over nothing but its own recordings";
    const std::vector<std::pair<fs::path, std::string>> refused{
        {map, not_own},
        {launch.path(ENEMY_FILE), not_own},
        {pipe, "a pipe that nobody reads"},  // refused, not waited on
        {"/dev/full", "No space left on device"},  // written into, as a device is, and full
        {empty_enemies, "it is named as a level's file, and the game writes over nothing but its own recordings"},
        {launch.path("folder"), "Is a directory"},
        {launch.path("missing/run.txt"), "No such file or directory"},
        {"", "no file name given"},
    };
    for (const auto& [path, reason] : refused) {
        EXPECT_EQ(launch.run({"--record", path.string()}), 2) << path;
        // Just one line is expected here: unlike a malformed command line, an unusable target does
        // not bring up the usage text. The assertion also guards the index below.
        ASSERT_EQ(launch.io.error_lines.size(), 1u) << path;
        EXPECT_EQ(launch.io.error_lines[0], "Cannot record to " + (path.empty() ? "''" : path.string()) + ": " + reason);
    }
    EXPECT_EQ(replay::read_text_file(map), map_bytes);
    EXPECT_EQ(launch.frames_played, 0);

    // An earlier recording is replaced only at the end; until then it stays as it was.
    const fs::path run = launch.path("run.txt");
    // A small complete recording with its header and end line, so that the game takes the file for
    // one of its own and agrees to replace it.
    write(run, replay::recording_header() + "\n5 -\n" + replay::recording_end(5) + "\n");
    const std::string before = replay::read_text_file(run);
    std::vector<std::string> during;
    EXPECT_EQ(launch.run({"--record", run.string()}, 30,
                         [&](Platform& p, long frame) {
                             p.held_right = frame >= 10;
                             if (frame == 20) during.push_back(replay::read_text_file(run));
                         }),
              0);
    // Comparing a list rather than a string also proves that the callback reached frame 20, once;
    // an empty list would fail.
    EXPECT_EQ(during, std::vector<std::string>{before});
    const replay::ReadResult read = replay::read_script(replay::read_text_file(run));
    ASSERT_TRUE(read.script) << read.error;
    EXPECT_EQ(read.warning, "");
    EXPECT_EQ(read.script->frame_count(), 30);
    EXPECT_EQ(launch.io.lines.back(), "Recorded 30 frames to " + run.string());
    for (const fs::directory_entry& entry : fs::directory_iterator(launch.files.folder()))
        EXPECT_EQ(entry.path().filename().string().find("run.txt."), std::string::npos) << entry.path();
}

TEST(CommandLine, ARecordingEndsWholeWhenTheDisplayGoesAway) {
    Launch launch;
    ASSERT_TRUE(launch.files.started());
    const fs::path run = launch.path("gone.txt");
    // Frames 0 to 39 have been updated when the callback runs at frame 40, hence the 40 frames
    // expected below. The loop still plays on to 100, and those later frames must not alter the
    // finished file.
    launch.run({"--record", run.string()}, 100, [&](Platform& p, long frame) {
        p.held_left = frame % 7 < 3;
        if (frame == 40) {
            ASSERT_TRUE(p.last_words);
            p.last_words();  // what the platform calls before the process ends
        }
    });
    // The file was put in place at frame 40, whole.
    const replay::ReadResult read = replay::read_script(replay::read_text_file(run));
    ASSERT_TRUE(read.script) << read.error;
    EXPECT_EQ(read.warning, "");
    EXPECT_EQ(read.script->frame_count(), 40);
}

TEST(CommandLine, AWriteThatFailsDuringPlaySaysSoOnceAndKeepsWhatWasWritten) {
    Launch launch;
    ASSERT_TRUE(launch.files.started());
    const fs::path run = launch.path("full.txt");
    // Files of this process may grow to 400 bytes: the next write fails as on a full disk.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with EFBIG, the "File too large" looked for below.
    const auto old_signal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered; with the hard one unchanged, an unprivileged process can
    // raise it again after the run.
    small.rlim_cur = 400;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int status = launch.run({"--record", run.string()}, 300, [](Platform& p, long frame) {
        p.held_right = frame % 4 < 2;  // a line every two frames
    });
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, old_signal);

    EXPECT_EQ(launch.frames_played, 300);  // the game went on
    // Input goes on changing long after the first failed write, so a message for each failure
    // would push this count above one.
    int stopped = 0;
    for (const std::string& line : launch.io.error_lines)
        if (line.rfind("Recording to " + run.string() + " stopped: File too large", 0) == 0) ++stopped;
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(launch.io.error_lines.back().rfind("Recording to " + run.string() + " is not whole: it holds the first ", 0), 0u);
    const std::string bytes = replay::read_text_file(run);
    EXPECT_LE(bytes.size(), 400u);
    ASSERT_FALSE(bytes.empty());
    // The limit may fall in the middle of a line, yet the file has to end after a whole one, so
    // that the reader accepts it with a mere warning.
    EXPECT_EQ(bytes.back(), '\n');
    const replay::ReadResult read = replay::read_script(bytes);
    ASSERT_TRUE(read.script) << read.error;
    EXPECT_NE(read.warning.find("its end line is missing"), std::string::npos);
    EXPECT_GT(read.script->frame_count(), 0);
}

TEST(CommandLine, LevelFolderIsPlayedAndReloadedOnRestart) {
    Launch launch;
    ASSERT_TRUE(launch.files.started());
    const fs::path folder = launch.path("mine");
    fs::create_directory(folder);
    write(folder / MAP_FILE, "XXXXX\nXS  X\nXXXXX\n");
    write(folder / ENEMY_FILE, "slime::row=1::col_start=2::col_end=3::speed=10\n");
    const fs::path run = launch.path("mine-run.txt");
    std::vector<std::string> rows;
    std::size_t enemies = 0;
    // All the work happens at frame 0: note the level as loaded, rewrite both files, then restart.
    // The second map is one column wider with S moved from column 1 to 2, so a reload from memory
    // or from the game's own folder would show.
    launch.run({"--level", folder.string(), "--record", run.string()}, 2, [&](Platform&, long frame) {
        if (frame == 0) {
            rows = {to_utf8(launch.state.text_map.rows[1])};
            enemies = launch.state.enemies.size();
            write(folder / MAP_FILE, "XXXXXX\nX S  X\nXXXXXX\n");
            write(folder / ENEMY_FILE, "# none\n");
            reset_game(launch.state);
            rows.push_back(to_utf8(launch.state.text_map.rows[1]));
        }
    });
    EXPECT_EQ(rows, (std::vector<std::string>{"XS  X", "X S  X"}));
    EXPECT_EQ(enemies, 1u);
    EXPECT_TRUE(launch.state.enemies.empty());
    // The recording names the level it was played on: the folder's, not the game's own.
    const replay::ReadResult read = replay::read_script(replay::read_text_file(run));
    ASSERT_TRUE(read.script && read.script->level);
    // The digest is of the first pair of files, although the folder holds the second pair by the
    // time the run ends.
    EXPECT_EQ(*read.script->level,
              replay::level_digest("XXXXX\nXS  X\nXXXXX\n", "slime::row=1::col_start=2::col_end=3::speed=10\n"));
}

}  // namespace
