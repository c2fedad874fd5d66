// The replay script format: what it accepts, what it refuses, and that a laid-out timeline
// delivers presses before the right frame.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "replay.h"

namespace {

using replay::Held;
using replay::Instruction;

TEST(ReplayScript, ReadsSpansPressesClicksAndComments) {
    const replay::ReadResult read = replay::read_script(
        "# a comment line\n"
        "press space   # leave the title screen\n"
        "\n"
        "40 right\r\n"
        "12 up+right\n"
        "3 left up\n"
        "5 -\n"
        "7 none\n"
        "click\n");
    ASSERT_TRUE(read.script) << read.error;
    const std::vector<Instruction>& steps = read.script->instructions;
    // Must stop the test on a wrong count, since the indexes below would run past the end of the
    // vector.
    ASSERT_EQ(steps.size(), 7u);
    EXPECT_EQ(steps[0].kind, Instruction::Kind::press);
    EXPECT_EQ(steps[0].key, platform::Key::space);
    EXPECT_EQ(steps[1].frames, 40);
    // Held lists up, left, right in that order. This line also ends in a carriage return, which
    // must not become part of the key name.
    EXPECT_EQ(steps[1].held, (Held{false, false, true}));
    EXPECT_EQ(steps[2].held, (Held{true, false, true}));
    EXPECT_EQ(steps[3].held, (Held{true, true, false}));
    // A dash and the word none both read as a span with no key held.
    EXPECT_EQ(steps[4].held, Held{});
    EXPECT_EQ(steps[5].held, Held{});
    EXPECT_EQ(steps[6].kind, Instruction::Kind::click);
    EXPECT_EQ(steps[6].line, 9);
    // Only spans add frames: 40 + 12 + 3 + 5 + 7 = 67; the press and the click take none.
    EXPECT_EQ(read.script->frame_count(), 67);
}

TEST(ReplayScript, RefusesWhatItCannotPlayAndNamesTheLine) {
    // The twenty-digit count is past what 64 bits hold, yet must be reported with its digits
    // intact. The binary case gives its length, 16, because a string built from the bare literal
    // would end at the zero byte and lose the letters after it.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"10 right\nwalk right\n", "line 2: expected a frame count"},
        {"10 jump\n", "line 1: unknown held key 'jump'"},
        {"press\n", "line 1: 'press' takes one key name"},
        {"press shift\n", "line 1: unknown key 'shift'"},
        {"click twice\n", "line 1: 'click' takes nothing"},
        {"-5 right\n", "line 1: expected a frame count"},
        {"1234567890 -\n", "line 1: 1234567890 frames is more than a line may hold, 999999999"},
        {"99999999999999999999 right\n", "line 1: 99999999999999999999 frames is more than a line may hold"},
        {std::string("10 right\n5 le\0ft\n", 16), "line 2: this is not a replay: it holds binary data"},
        // What cannot be seen is named, not printed as it is.
        {"\xEF\xBB\xBFpress space\n", "line 1: the file begins with a byte order mark (U+FEFF)"},
        {"10 right\n\x1b[2J\n", "line 2: expected a frame count, 'press' or 'click', found '<0x1B>[2J'"},
    };
    for (const auto& [text, error] : cases) {
        const replay::ReadResult read = replay::read_script(text);
        EXPECT_FALSE(read.script) << text;
        // A match at position 0 only: the message has to open with the line number, while its tail
        // may go on past the expected text.
        EXPECT_EQ(read.error.rfind(error, 0), 0u) << read.error;
    }
}

TEST(ReplayScript, WritesWhatItReads) {
    const std::string text = "press space\n40 right\n12 up+right\n3 up+left\n5 -\nclick\npress other\n";
    const replay::ReadResult read = replay::read_script(text);
    ASSERT_TRUE(read.script);
    // Exact equality works because the input already uses the writer's spelling: up before left or
    // right, plus signs between keys, a dash for none.
    EXPECT_EQ(replay::write_script(*read.script), text);
}

TEST(ReplayScript, TimelinePutsPressesBeforeTheirFrame) {
    const replay::ReadResult read = replay::read_script("press space\n2 right\npress up\n1 up\nclick\n");
    ASSERT_TRUE(read.script);
    const replay::Timeline timeline = replay::lay_out(*read.script);
    ASSERT_EQ(timeline.held.size(), 3u);
    EXPECT_EQ(timeline.held[2], (Held{true, false, false}));
    ASSERT_EQ(timeline.presses.size(), 3u);
    // A press carries the number of frames laid out before it: 0 for space, 2 for up after the two
    // right frames, and 3 for the click, which equals held.size(). A loop over held alone would
    // therefore miss the click.
    EXPECT_EQ(timeline.presses[0].first, 0);
    EXPECT_EQ(timeline.presses[1].first, 2);
    EXPECT_EQ(timeline.presses[2].first, 3);  // after the last frame
}

}  // namespace

// A script file is read the safe way: a pipe, a folder, a missing file and one past the size limit
// are refused at once with the reason, never waited on or read whole.
TEST(ReplayScript, RefusesFilesItShouldNotReadWithTheReason) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("ff-script-files-" + std::to_string(::getpid()));
    // Clears leftovers of an earlier process with the same number; mkfifo fails if its path
    // already exists.
    fs::remove_all(folder);
    fs::create_directories(folder / "a folder");
    // Nothing ever writes to this pipe, so a plain blocking open would hang the test instead of
    // failing it.
    ASSERT_EQ(::mkfifo((folder / "a pipe").c_str(), 0600), 0);
    {
        // The inner block closes the stream, so its line is written out before the file is
        // resized.
        std::ofstream huge(folder / "huge.txt");
        huge << "10 right\n";
    }
    fs::resize_file(folder / "huge.txt", replay::LARGEST_SCRIPT + 1);  // sparse: costs no disk
    const std::vector<std::pair<std::string, std::string>> cases{
        {"missing.txt", "No such file or directory"},
        {"a folder", "Is a directory"},
        {"a pipe", "not a regular file"},
        {"huge.txt", "larger than the 64 MiB"},
    };
    for (const auto& [name, reason] : cases) {
        const replay::ReadResult read = replay::read_script_file(folder / name);
        // EXPECT rather than ASSERT lets the remaining cases run and the folder be removed at the
        // end.
        EXPECT_FALSE(read.script) << name;
        EXPECT_NE(read.error.find("cannot read " + (folder / name).string()), std::string::npos) << read.error;
        EXPECT_NE(read.error.find(reason), std::string::npos) << read.error;
    }
    fs::remove_all(folder);
}
