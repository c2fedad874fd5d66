// Plays a replay on the shipped level and prints where the character is after each instruction
// (and every frame of a chosen range), with the game's lines as they come. For writing and
// mending replays:  ff_replay_trace tests/replay/win.txt [--frames FROM-TO] [--assets DIR]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "replay.h"
#include "state/phases.h"
#include "state/rules.h"

namespace {

// The cell is printed row first, each part being the coordinate divided by 64 and rounded down: y
// 130 and x 700 give (2, 10). std::floor is needed because a plain cast rounds towards zero and
// would put y -10 in row 0 instead of row -1.
void print_position(replay::GameRun& run, const char* label) {
    const GameState& s = run.state;
    std::printf("%s frame %6ld  x %8.2f y %8.2f  cell (%2d,%3d)  vy %6.2f %s  health %2d  coins %2d", label,
                run.frame(), run.x(), run.y(), static_cast<int>(std::floor(run.y() / 64)),
                static_cast<int>(std::floor(run.x() / 64)), s.character_velocity_y, s.on_ground ? "ground" : "air   ",
                s.current_health, s.coins);
    // Every enemy near enough to matter soon, nearest first.
    std::vector<const Enemy*> near;
    // Distance is measured in a straight line, and exactly 400 is already too far. The pointers
    // lead into the state's own list, so they hold only while that list is left unchanged, as it
    // is until this function returns.
    for (const Enemy& enemy : s.enemies)
        if (std::hypot(enemy.x - run.x(), enemy.y - run.y()) < 400) near.push_back(&enemy);
    std::sort(near.begin(), near.end(), [&](const Enemy* a, const Enemy* b) {
        return std::hypot(a->x - run.x(), a->y - run.y()) < std::hypot(b->x - run.x(), b->y - run.y());
    });
    for (const Enemy* enemy : near)
        std::printf("  %s x %.0f %s (dx %.0f)", enemy->type.c_str(), enemy->x, enemy->direction > 0 ? ">" : "<",
                    enemy->x - run.x());
    std::printf("\n");
}

// The caller owns `seen`, the index of the first line not yet handled. Because it is advanced here
// by reference, calls from different places print no line twice. Skipped lines advance it too.
void print_new_lines(replay::GameRun& run, std::size_t& seen) {
    for (; seen < run.io.lines.size(); ++seen) {
        const std::string& line = run.io.lines[seen];
        if (line == "HELLO" || line == "hello" || line.rfind("Invincible:", 0) == 0 ||
            line.rfind("Damage blocked", 0) == 0 || line.rfind("Enemy damage blocked", 0) == 0)
            continue;
        std::printf("        | %s\n", line.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SCRIPT [--frames FROM-TO] [--assets DIR]\n", argv[0]);
        return 2;
    }
    long from = -1, to = -1;
    std::filesystem::path assets = replay::assets_folder();
    // Options are read as name and value pairs, so the bound on i + 1 keeps the value's index
    // inside argv.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--frames") {
            // std::atol stops at the dash: "120-180" gives 120 here and 180 below, while "120"
            // alone gives the single frame 120.
            from = std::atol(argv[i + 1]);
            const char* dash = std::strchr(argv[i + 1], '-');
            to = dash ? std::atol(dash + 1) : from;
        } else if (option == "--assets") {
            assets = argv[i + 1];
        }
    }
    const std::optional<replay::Script> script = replay::read_script_or_say(std::filesystem::absolute(argv[1]));
    if (!script) return 2;
    replay::GameRun run(std::filesystem::absolute(assets));
    if (!replay::started_or_say(run)) return 1;
    std::size_t seen = 0;
    // Lines from the start-up are printed now, so that they do not appear under the first
    // instruction.
    print_new_lines(run, seen);
    for (const replay::Instruction& step : script->instructions) {
        // Each instruction is played as a script of its own on the same run: the game state
        // carries on, and control returns here between instructions to print where it led.
        replay::Script one{{step}};
        run.play(one, [&](replay::GameRun& r) {
            // The range is compared with frame() - 1 while print_position shows frame(), so
            // --frames 10-12 prints the lines numbered 11 to 13.
            if (r.frame() - 1 >= from && r.frame() - 1 <= to) print_position(r, "   ");
            print_new_lines(r, seen);
        });
        if (step.kind == replay::Instruction::Kind::hold) {
            char label[32];
            std::snprintf(label, sizeof label, "L%-4d", step.line);
            print_position(run, label);
        }
        // Picks up what was written after the last callback, or by a step that made none.
        print_new_lines(run, seen);
    }
    const GameState& s = run.state;
    const char* phase = "playing";
    switch (current_phase(s, PhaseOrder::won_first)) {
        case Phase::title: phase = "title"; break;
        case Phase::won: phase = "won"; break;
        case Phase::game_over: phase = "game over"; break;
        case Phase::playing: break;
    }
    // Each list in the figures' order: pink, purple, yellow, green.
    const auto flags = [&s](bool GameState::*Colour::*flag) {
        // A pointer to a member that is itself a pointer to a member: COLOURS[row].*flag gives the
        // GameState flag of that colour, and s.* reads it. "1010" means pink and yellow are set.
        std::string digits;
        for (std::size_t row : FIGURE_ORDER) digits += s.*(COLOURS[row].*flag) ? '1' : '0';
        return digits;
    };
    // Seconds are counted at 60 frames each, so 90 frames print as 1.5 s.
    std::printf("end: %s after %ld frames (%.1f s); figures %s; gems %s; keys %s\n", phase, run.frame(),
                static_cast<double>(run.frame()) / 60.0, flags(&Colour::has_figure).c_str(),
                flags(&Colour::has_gem).c_str(), flags(&Colour::has_key).c_str());
    // The status is 0 for any ending, lost or unfinished included; only the line above tells them
    // apart.
    return 0;
}
