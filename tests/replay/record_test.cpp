// Recording a run and playing it back through the hooks the game's command line uses: the
// recording holds what was played, and the replay goes through the same state, frame by frame.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "replay.h"
#include "shell/recorded_run.h"
#include "state/phases.h"

namespace {

// Everything of the state that play can change, folded into one number.
std::uint64_t digest(const GameState& s) {
    std::ostringstream text;
    text.precision(17);
    text << s.camera_x << ' ' << s.camera_y << ' ' << s.character_velocity_y << ' ' << s.on_ground << ' '
         << s.animation_frame << ' ' << s.character.image << ' ' << s.coins << ' ' << s.current_health << ' '
         << s.invincibility_timer << ' ' << s.game_started << ' ' << s.win_timer << ' ' << s.game_over_timer << ' '
         << s.tick_counter_c << ' ' << s.tick_counter_t << ' ' << static_cast<int>(s.c_state)
         << static_cast<int>(s.t_state);
    for (bool flag : {s.has_blue_key, s.has_green_key, s.has_red_key, s.has_yellow_key, s.has_blue_gem, s.has_green_gem,
                      s.has_red_gem, s.has_yellow_gem, s.has_pink_player, s.has_purple_player, s.has_yellow_player,
                      s.has_green_player})
        text << flag;
    for (const Enemy& e : s.enemies)
        text << ' ' << e.current_col << ' ' << e.direction << ' ' << e.move_timer << ' ' << e.animation_frame;
    for (const std::u32string& row : s.text_map.rows)
        for (char32_t cell : row) text << static_cast<char>(cell & 0x7F);
    std::uint64_t hash = 14695981039346656037ull;
    for (char ch : text.str()) hash = (hash ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    return hash;
}

TEST(RecordAndReplay, ARecordedWinReplaysThroughTheSameStates) {
    const replay::ReadResult read = replay::read_script_file(replay::replay_folder() / "win.txt");
    ASSERT_TRUE(read.script) << read.error;
    const replay::Timeline played = replay::lay_out(*read.script);
    // A name of this process's own: runs of the suite side by side must not share the file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("ff-record-test-" + std::to_string(::getpid()) + ".txt");

    // The player's run: keys held on the machine, presses through the hooks, the recorder listening.
    std::vector<std::uint64_t> recorded_states;
    {
        replay::GameRun run;
        ASSERT_TRUE(run.started()) << run.start_error();
        replay::Recorder recorder;
        std::string error;
        ASSERT_TRUE(recorder.open(file, error)) << error;
        UpdateClock clock;
        const platform::Hooks hooks = make_recording_hooks(run.state, recorder, clock);
        std::size_t next = 0;
        for (std::size_t frame = 0; frame <= played.held.size(); ++frame) {
            for (; next < played.presses.size() && played.presses[next].first <= static_cast<long>(frame); ++next) {
                if (played.presses[next].second.kind == replay::Instruction::Kind::click)
                    hooks.on_mouse_down(3, 4);
                else
                    hooks.on_key_down(played.presses[next].second.key);
            }
            if (frame == played.held.size()) break;
            run.io.held_up = played.held[frame].up;
            run.io.held_left = played.held[frame].left;
            run.io.held_right = played.held[frame].right;
            hooks.update();
            hooks.draw();
            recorded_states.push_back(digest(run.state));
        }
        ASSERT_EQ(current_phase(run.state, PhaseOrder::won_first), Phase::won);
        ASSERT_TRUE(recorder.finish(error)) << error;
    }

    const replay::ReadResult recording = replay::read_script_file(file);
    std::filesystem::remove(file);
    ASSERT_TRUE(recording.script) << recording.error;
    const replay::Timeline timeline = replay::lay_out(*recording.script);
    EXPECT_EQ(timeline.held, played.held);
    EXPECT_EQ(timeline.presses.size(), played.presses.size());

    // The replay, with the player pressing keys of their own meanwhile: they are ignored.
    replay::GameRun run;
    ASSERT_TRUE(run.started()) << run.start_error();
    ReplayPlayer player(run.state, *recording.script);
    std::vector<std::uint64_t> replayed_states;
    player.after_update = [&](GameState& state) { replayed_states.push_back(digest(state)); };
    const platform::Hooks hooks = player.hooks();
    run.io.held_left = true;
    for (std::size_t frame = 0; frame < played.held.size(); ++frame) {
        if (frame % 50 == 0) hooks.on_key_down(platform::Key::space);
        hooks.update();
        hooks.draw();
    }
    ASSERT_EQ(replayed_states.size(), recorded_states.size());
    for (std::size_t frame = 0; frame < recorded_states.size(); ++frame)
        ASSERT_EQ(replayed_states[frame], recorded_states[frame]) << "the replay parts from the run at frame " << frame;

    // The presses after the last frame come with the next update; from then on the keys are the
    // player's again.
    hooks.update();
    EXPECT_EQ(current_phase(run.state, PhaseOrder::won_first), Phase::won);
    EXPECT_TRUE(player.finished());
    EXPECT_TRUE(platform::is_held(run.io, platform::HeldKey::left));
}

TEST(RecordAndReplay, RecordingsThatCannotBePlayedSayWhy) {
    const std::string header = replay::recording_header() + "\n";
    const std::vector<std::pair<std::string, std::string>> cases{
        {header + "press space\n40 right\n" + replay::recording_end(90) + "\n", "line 4: the recording is damaged"},
        {"# Four Figures replay, format 7\n10 -\n# end of replay: 10 frames\n", "by another version of the game"},
        {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "not a replay"},
        {"<?xml version=\"1.0\"?>\n<map/>\n", "line 1: expected a frame count"},
        {header + "10 -\n" + replay::recording_end(10) + "\n5 right\n", "after the end line"},
    };
    for (const auto& [text, error] : cases) {
        const replay::ReadResult result = replay::read_script(text);
        EXPECT_FALSE(result.script) << text;
        EXPECT_NE(result.error.find(error), std::string::npos) << result.error;
    }
    const replay::ReadResult whole =
        replay::read_script(header + "press space\n40 right\n" + replay::recording_end(40) + "\n");
    ASSERT_TRUE(whole.script) << whole.error;
    EXPECT_EQ(whole.script->frame_count(), 40);
    EXPECT_EQ(whole.warning, "");
}

TEST(RecordAndReplay, ARecordingCutShortPlaysToWhereItStopsWithAWarning) {
    const std::string start = replay::recording_header() + "\npress space\n40 right\n";
    struct Case {
        std::string text;
        long frames;
        std::string warning;
    };
    const std::vector<Case> cases{
        {start, 40, "line 3: the recording is cut short: its end line is missing"},
        {start + "12 up+ri", 40, "line 4: the recording is cut short: its last line is cut off"},
        {start + "12", 40, "line 4: the recording is cut short: its last line is cut off"},  // not 12 frames of nothing
        {start + "# end of re", 40, "line 4: the recording is cut short: its last line is cut off"},
        {start + replay::recording_end(40), 40, ""},  // whole but for its line break
    };
    for (const Case& c : cases) {
        const replay::ReadResult read = replay::read_script(c.text);
        ASSERT_TRUE(read.script) << c.text << ": " << read.error;
        EXPECT_EQ(read.script->frame_count(), c.frames) << c.text;
        EXPECT_EQ(read.warning, c.warning) << c.text;
    }
    // A hand-written script has no lines the game wrote: its last line counts, break or none.
    const replay::ReadResult hand = replay::read_script("press space\n12 right");
    ASSERT_TRUE(hand.script);
    EXPECT_EQ(hand.script->frame_count(), 12);
    EXPECT_EQ(hand.warning, "");
}

TEST(RecordAndReplay, LongSpansPlayWithoutAFrameTableAndEndOnTime) {
    // Three spans of the longest length: laid out frame by frame they would take gigabytes.
    const std::string longest = std::to_string(replay::LONGEST_SPAN);
    replay::ReadResult read = replay::read_script(longest + " right\n" + longest + " left\n" + longest + " up\n");
    ASSERT_TRUE(read.script) << read.error;
    replay::GameRun run;
    ASSERT_TRUE(run.started()) << run.start_error();
    ReplayPlayer player(run.state, std::move(*read.script));
    const platform::Hooks hooks = player.hooks();
    for (int frame = 0; frame < 300; ++frame) hooks.update();
    EXPECT_TRUE(platform::is_held(run.io, platform::HeldKey::right));
    EXPECT_FALSE(player.finished());

    // Presses between spans come before the frame after them, and the end after the last frame.
    replay::ReadResult small = replay::read_script("2 right\npress space\n0 up\n1 left\nclick\n");
    ASSERT_TRUE(small.script);
    replay::GameRun short_run;
    ASSERT_TRUE(short_run.started());
    ReplayPlayer short_player(short_run.state, std::move(*small.script));
    const platform::Hooks short_hooks = short_player.hooks();
    std::vector<bool> started, left, finished;
    for (int frame = 0; frame < 5; ++frame) {
        short_hooks.update();
        started.push_back(short_run.state.game_started);
        left.push_back(platform::is_held(short_run.io, platform::HeldKey::left));
        finished.push_back(short_player.finished());
    }
    EXPECT_EQ(started, (std::vector<bool>{false, false, true, true, true}));
    EXPECT_EQ(left, (std::vector<bool>{false, false, true, false, false}));
    EXPECT_EQ(finished, (std::vector<bool>{false, false, false, true, true}));
}

}  // namespace
