// How much timing slack a replay's moves have, measured on the shipped level.
//
//   ff_jump_slack tests/replay/win.txt [--reach N]
//
// Jumps: every run of frames with Up held is moved N frames earlier and later (1..N, default 4)
// while Left and Right stay as they were, that is the player presses Up a little sooner or later
// on the same walk. A shift is harmless when, by the frame the next jump starts, the game is in
// exactly the same state as in the unchanged replay.
//
// Waits: every span with no key held is made 1..N frames shorter and longer (everything after
// it moves in time, so the enemies are met at another moment); a change is harmless when the
// replay still ends in the same phase without losing more health.
//
// Prints one line a move with the harmless range, and marks moves with less than two frames of
// slack on either side. Exit status 1 when there is such a move.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "replay.h"
#include "state/phases.h"
#include "state/rules.h"

namespace {

using replay::GameRun;
using replay::Held;
using replay::Timeline;

// Everything of the state that can change what happens later, bar the walk-cycle picture.
bool same_game(const GameState& a, const GameState& b) {
    for (const Colour& colour : COLOURS)
        for (bool GameState::*flag : {colour.has_key, colour.has_gem, colour.has_figure})
            if (a.*flag != b.*flag) return false;
    return a.camera_x == b.camera_x && a.camera_y == b.camera_y && a.character_velocity_y == b.character_velocity_y &&
           a.on_ground == b.on_ground && a.current_health == b.current_health &&
           a.invincibility_timer == b.invincibility_timer && a.coins == b.coins && a.text_map.rows == b.text_map.rows;
}

struct UpRun {
    long start = 0, end = 0;  // frames [start, end) hold Up
    int line = 0;
};

struct Outcome {
    Phase phase = Phase::title;
    int health = 0;
};

Outcome finish(GameRun& run, const Timeline& timeline, long from) {
    run.play(timeline, from);
    return {current_phase(run.state, PhaseOrder::won_first), run.state.current_health};
}

// The script line that holds frame `frame`.
int line_of(const replay::Script& script, long frame) {
    long at = 0;
    for (const replay::Instruction& step : script.instructions) {
        if (step.kind != replay::Instruction::Kind::hold) continue;
        if (frame < at + step.frames) return step.line;
        at += step.frames;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SCRIPT [--reach N]\n", argv[0]);
        return 2;
    }
    int reach = 4;
    for (int i = 2; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--reach") reach = std::atoi(argv[i + 1]);
    const std::optional<replay::Script> read = replay::read_script_or_say(std::filesystem::absolute(argv[1]));
    if (!read) return 2;
    const replay::Script& script = *read;
    const Timeline timeline = replay::lay_out(script);
    const long frames = static_cast<long>(timeline.held.size());

    std::vector<UpRun> runs;
    for (long f = 0; f < frames; ++f) {
        if (!timeline.held[f].up || (f > 0 && timeline.held[f - 1].up)) continue;
        UpRun run{f, f, line_of(script, f)};
        while (run.end < frames && timeline.held[run.end].up) ++run.end;
        runs.push_back(run);
    }

    // The unchanged replay, with the states kept that the trials start from and compare with.
    GameRun run;
    if (!replay::started_or_say(run)) return 1;
    std::map<long, GameRun::Snapshot> kept;
    std::vector<long> wanted;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        wanted.push_back(std::max(0L, runs[i].start - reach));
        wanted.push_back(i + 1 < runs.size() ? runs[i + 1].start - reach : frames);
    }
    std::sort(wanted.begin(), wanted.end());
    long at = 0;
    for (long frame : wanted) {
        run.play(timeline, at, frame);
        at = std::max(at, frame);
        kept.emplace(frame, run.snapshot());
    }
    run.play(timeline, at);
    const Outcome reference{current_phase(run.state, PhaseOrder::won_first), run.state.current_health};

    int tight = 0;
    std::printf("jumps (frames the Up press may come earlier / later):\n");
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const UpRun& up = runs[i];
        const long from = std::max(0L, up.start - reach);
        const long until = i + 1 < runs.size() ? runs[i + 1].start - reach : frames;
        int early = 0, late = 0;
        for (int direction : {-1, 1}) {
            for (int d = 1; d <= reach; ++d) {
                const long shift = direction * d;
                if (up.start + shift < from || up.end + shift > until) break;
                Timeline trial = timeline;
                for (long f = up.start; f < up.end; ++f) trial.held[f].up = false;
                for (long f = up.start + shift; f < up.end + shift; ++f) trial.held[f].up = true;
                run.restore(kept.at(from));
                run.play(trial, from, until);
                bool harmless = same_game(run.state, kept.at(until).state);
                if (!harmless) {  // another path may still lead to the same end
                    const Outcome outcome = finish(run, trial, until);
                    harmless = outcome.phase == reference.phase && outcome.health >= reference.health;
                }
                if (!harmless) break;
                (direction < 0 ? early : late) = d;
            }
        }
        const bool is_tight = early < 2 || late < 2;
        tight += is_tight;
        std::printf("  line %4d  frame %5ld  -%d/+%d%s\n", up.line, up.start, early, late, is_tight ? "  TIGHT" : "");
    }

    std::printf("waits (frames a wait may be shorter / longer):\n");
    long frame = 0;
    for (std::size_t k = 0; k < script.instructions.size(); ++k) {
        const replay::Instruction& step = script.instructions[k];
        if (step.kind != replay::Instruction::Kind::hold) continue;
        const long begin = frame;
        frame += step.frames;
        if (step.held != Held{} || step.frames < 20) continue;  // only deliberate waits
        int shorter = 0, longer = 0;
        for (int direction : {-1, 1}) {
            for (int d = 1; d <= reach; ++d) {
                replay::Script changed = script;
                changed.instructions[k].frames += direction * d;
                const Timeline trial = replay::lay_out(changed);
                GameRun fresh;
                const Outcome outcome = finish(fresh, trial, 0);
                if (outcome.phase != reference.phase || outcome.health < reference.health) break;
                (direction < 0 ? shorter : longer) = d;
            }
        }
        const bool is_tight = shorter < 2 || longer < 2;
        tight += is_tight;
        std::printf("  line %4d  frame %5ld  %ld frames  -%d/+%d%s\n", step.line, begin, step.frames, shorter, longer,
                    is_tight ? "  TIGHT" : "");
    }
    std::printf("%zu jumps; %d moves with less than 2 frames of slack on a side\n", runs.size(), tight);
    return tight > 0 ? 1 : 0;
}
