// The committed replays played from a fresh start-up of the shipped level: the winning run from
// the title screen to the victory screen and back, and a run that loses all its health.

#include "replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "level/enemies.h"
#include "level/legend.h"
#include "level/text_map.h"
#include "state/phases.h"

namespace {

replay::Script load(const char* name) {
    replay::ReadResult read = replay::read_script_file(replay::replay_folder() / name);
    EXPECT_TRUE(read.script) << read.error;
    return read.script.value_or(replay::Script{});
}

// The lines that mark progress: doors, gems, pedestals and hits, in the order printed.
std::vector<std::string> milestones(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (line.find("door unlocked!") != std::string::npos || line.find("gem collected!") != std::string::npos ||
            line.find("tile activated!") != std::string::npos)
            out.push_back(line);
    return out;
}

long count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// After a restart the game is on the title screen with everything as start-up left it.
void expect_fresh_title(replay::GameRun& run) {
    const GameState& s = run.state;
    EXPECT_EQ(current_phase(s, PhaseOrder::won_first), Phase::title);
    platform::Platform io;
    MapLoadResult file = load_text_map(io, "textova_mapa.txt");
    ASSERT_TRUE(file.map);
    EXPECT_EQ(s.text_map.rows, file.map->rows) << "the level is not as in its file";
    const std::vector<Enemy> fresh = parse_enemy_list(replay::read_text_file("enemy.txt")).enemies;
    ASSERT_EQ(s.enemies.size(), fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        EXPECT_EQ(s.enemies[i].x, fresh[i].x);
        EXPECT_EQ(s.enemies[i].direction, 1);
        EXPECT_EQ(s.enemies[i].move_timer, 0);
    }
    const auto [start_x, start_y] = find_start_position(s);
    EXPECT_EQ(run.x(), start_x);
    EXPECT_EQ(run.y(), start_y);
    EXPECT_EQ(s.current_health, 10);
    EXPECT_EQ(s.coins, 0);
    EXPECT_FALSE(s.has_blue_key || s.has_green_key || s.has_red_key || s.has_yellow_key);
    EXPECT_FALSE(s.has_blue_gem || s.has_green_gem || s.has_red_gem || s.has_yellow_gem);
    EXPECT_FALSE(s.has_pink_player || s.has_purple_player || s.has_yellow_player || s.has_green_player);
}

TEST(Replay, WinningRunServesAllFourPedestalsAndRestarts) {
    replay::GameRun run;
    ASSERT_TRUE(run.started()) << run.start_error();
    run.play(load("win.txt"));

    const GameState& s = run.state;
    ASSERT_EQ(current_phase(s, PhaseOrder::won_first), Phase::won) << "stopped at frame " << run.frame() << ", x " << run.x() << ", y "
                                            << run.y() << ", health " << s.current_health;
    EXPECT_TRUE(s.has_pink_player && s.has_purple_player && s.has_yellow_player && s.has_green_player);
    EXPECT_EQ(milestones(run.io.lines), (std::vector<std::string>{
                                            "Blue door unlocked!",
                                            "Blue gem collected!",
                                            "Q tile activated! Blue gem consumed. Pink player unlocked!",
                                            "Red door unlocked!",
                                            "Red gem collected!",
                                            "Green door unlocked!",
                                            "Green gem collected!",
                                            "Yellow gem collected!",
                                            "Yellow door unlocked!",
                                            "W tile activated! Green gem consumed. Purple player unlocked!",
                                            "Y tile activated! Yellow gem consumed. Yellow player unlocked!",
                                            "R tile activated! Red gem consumed. Green player unlocked!",
                                        }));
    EXPECT_GT(s.current_health, 0);
    EXPECT_GT(s.coins, 0);

    // The victory screen holds for 180 frames; a key before then changes nothing.
    while (s.win_timer < 179) run.run_frame({});
    run.press(platform::Key::other);
    EXPECT_EQ(current_phase(s, PhaseOrder::won_first), Phase::won);
    run.io.keep_draws = true;
    run.run_frame({});
    EXPECT_TRUE(std::any_of(run.io.draws.begin(), run.io.draws.end(),
                            [](const platform::DrawCall& d) { return d.name == "You won!"; }));
    EXPECT_EQ(s.win_timer, 180);
    run.press(platform::Key::other);
    expect_fresh_title(run);
}

// Everything outside the grid is a wall drawn as nothing, which looks like a black void: the
// winning run keeps it off the screen at every common size. Only at 3840x2160 may the view
// reach over the top edge, where it reads as night sky.
TEST(Replay, WinningRunNeverShowsTheOutsideOfTheGrid) {
    struct Screen {
        platform::Size size;
        bool top_may_show;
    };
    const replay::Script script = load("win.txt");
    for (const Screen screen : {Screen{{1280, 720}, false}, Screen{{1920, 1080}, false}, Screen{{2560, 1440}, false},
                                Screen{{3840, 2160}, true}}) {
        SCOPED_TRACE(std::to_string(screen.size.width) + "x" + std::to_string(screen.size.height));
        replay::GameRun run(replay::assets_folder(), screen.size);
        ASSERT_TRUE(run.started()) << run.start_error();
        const GameState& s = run.state;
        const double right = static_cast<double>(s.text_map.rows.front().size()) * 64;
        const double bottom = static_cast<double>(s.text_map.rows.size()) * 64;
        long shown = 0, first = -1;
        std::string where;
        run.play(script, [&](replay::GameRun& r) {
            if (current_phase(s, PhaseOrder::won_first) != Phase::playing) return;
            const bool outside = s.camera_x < 0 || s.camera_x + s.WIDTH > right || s.camera_y + s.HEIGHT > bottom ||
                                 (!screen.top_may_show && s.camera_y < 0);
            if (!outside) return;
            if (shown++ == 0) {
                first = r.frame();
                where = "x " + std::to_string(r.x()) + ", y " + std::to_string(r.y());
            }
        });
        EXPECT_EQ(current_phase(s, PhaseOrder::won_first), Phase::won);
        EXPECT_EQ(shown, 0) << "the outside shows on " << shown << " frames, first at frame " << first << " (" << where
                            << ")";
    }
}

// The lever is off the winning path, in a vault at the top left: a replay shows it can be reached
// and pulled, and that the gate it opens leads to the vault's coins and heart.
TEST(Replay, LeverOpensTheVault) {
    replay::GameRun run;
    ASSERT_TRUE(run.started()) << run.start_error();
    run.play(load("vault.txt"));

    const GameState& s = run.state;
    ASSERT_EQ(current_phase(s, PhaseOrder::won_first), Phase::playing);
    EXPECT_EQ(cell_at(s.text_map, 2, 8), U'O') << "the lever was not pulled";
    for (int col = 13; col <= 16; ++col) EXPECT_EQ(cell_at(s.text_map, 2, col), U' ') << "column " << col;
    EXPECT_GE(run.x(), 13 * 64) << "not in the vault";
    EXPECT_EQ(s.current_health, 10);
}

// A new player's first minute, played cautiously, teaches without punishing: the first key lies
// outside every patrol, the first enemy and the first hazard are in sight for a while before they
// are near, and nothing hurts.
TEST(Replay, ACautiousFirstMinuteTeaches) {
    replay::GameRun run;
    ASSERT_TRUE(run.started()) << run.start_error();
    const GameState& s = run.state;
    constexpr double NEAR = 3 * 64;  // a jump's length: from here on it matters
    long key_frame = -1, first_near_enemy = -1, enemy_seen = -1, first_near_hazard = -1, hazard_seen = -1;
    std::map<const Enemy*, long> enemy_in_sight;  // since when, in this stretch of sight
    std::map<std::pair<int, int>, long> hazard_in_sight;
    const auto on_screen = [&](double x, double y) {
        return x >= s.camera_x && x < s.camera_x + s.WIDTH && y >= s.camera_y && y < s.camera_y + s.HEIGHT;
    };
    run.play(load("first_minute.txt"), [&](replay::GameRun& r) {
        if (current_phase(s, PhaseOrder::won_first) != Phase::playing) return;
        const long now = r.frame();
        if (key_frame < 0 && s.has_blue_key) key_frame = now;
        for (const Enemy& enemy : s.enemies) {
            if (!on_screen(enemy.x, enemy.y)) {
                enemy_in_sight.erase(&enemy);
                continue;
            }
            enemy_in_sight.emplace(&enemy, now);
            if (first_near_enemy < 0 && std::hypot(enemy.x - r.x(), enemy.y - r.y()) < NEAR) {
                first_near_enemy = now;
                enemy_seen = enemy_in_sight.at(&enemy);
            }
        }
        const int c0 = static_cast<int>(std::floor(s.camera_x / 64)), r0 = static_cast<int>(std::floor(s.camera_y / 64));
        for (int row = std::max(0, r0); row <= r0 + s.HEIGHT / 64 && row < static_cast<int>(s.text_map.rows.size()); ++row)
            for (int col = std::max(0, c0); col <= c0 + s.WIDTH / 64; ++col) {
                const auto tile = cell_at(s.text_map, row, col);
                if (!tile || !is_damage_tile(*tile)) continue;
                hazard_in_sight.emplace(std::pair(row, col), now);
                const double dx = col * 64 + 32 - r.x(), dy = row * 64 + 32 - r.y();
                if (first_near_hazard < 0 && std::hypot(dx, dy) < NEAR) {
                    first_near_hazard = now;
                    hazard_seen = hazard_in_sight.at({row, col});
                }
            }
    });
    EXPECT_EQ(current_phase(s, PhaseOrder::won_first), Phase::playing);
    EXPECT_GE(run.frame(), 3600);
    EXPECT_EQ(count_prefix(run.io.lines, "Damage taken!") + count_prefix(run.io.lines, "Enemy damage taken!"), 0);
    ASSERT_GE(key_frame, 0) << "the first key was not taken";
    ASSERT_GE(first_near_enemy, 0);
    EXPECT_LT(key_frame, first_near_enemy) << "the first key lies where an enemy comes";
    EXPECT_GE(first_near_enemy - enemy_seen, 3 * 60) << "the first enemy was near before it could be watched";
    ASSERT_GE(first_near_hazard, 0);
    EXPECT_GE(first_near_hazard - hazard_seen, 2 * 60) << "the first hazard was near before it was seen";
    EXPECT_TRUE(s.has_pink_player) << "a careful first minute brings the first gem home";
}

// Both whole runs, the quick one and a cautious first-timer's, win without a hit.
TEST(Replay, WinningAndCautiousRunsWinUnhurt) {
    for (const char* name : {"win.txt", "cautious.txt"}) {
        SCOPED_TRACE(name);
        replay::GameRun run;
        ASSERT_TRUE(run.started()) << run.start_error();
        run.play(load(name));
        EXPECT_EQ(current_phase(run.state, PhaseOrder::won_first), Phase::won);
        EXPECT_EQ(count_prefix(run.io.lines, "Damage taken!") + count_prefix(run.io.lines, "Enemy damage taken!"), 0);
    }
}

// The first three jumps over a slime or a snail forgive a first-timer: pressed up to six frames
// sooner or later on the same walk, none of them costs a hit in the two seconds after it.
TEST(Replay, FirstJumpsOverGroundEnemiesHaveSixFramesOfSlack) {
    constexpr long SLACK = 6, AFTER = 120;
    const replay::Timeline timeline = replay::lay_out(load("cautious.txt"));
    const long frames = static_cast<long>(timeline.held.size());
    const auto hits = [](const replay::GameRun& r) {
        return count_prefix(r.io.lines, "Damage taken!") + count_prefix(r.io.lines, "Enemy damage taken!");
    };

    std::vector<long> starts;
    for (long f = 0; f < frames; ++f)
        if (timeline.held[f].up && (f == 0 || !timeline.held[f - 1].up) && f > SLACK) starts.push_back(f);

    // The jumps over a ground enemy are those in whose flight one passes under the character.
    replay::GameRun run;
    ASSERT_TRUE(run.started()) << run.start_error();
    std::vector<long> jumps;
    std::map<long, replay::GameRun::Snapshot> before;
    for (std::size_t i = 0; i < starts.size() && jumps.size() < 3; ++i) {
        const long start = starts[i];
        run.play(timeline, run.frame(), start - SLACK - 1);
        before.emplace(start, run.snapshot());
        bool over = false;
        for (long f = run.frame(); f < start + 45 && f < frames; ++f) {
            run.play(timeline, f, f + 1);
            for (const Enemy& enemy : run.state.enemies)
                over = over || (f >= start && (enemy.type == "slime" || enemy.type == "snail") &&
                                std::abs(enemy.x - run.x()) < 64 && std::abs(enemy.y - run.y()) < 3 * 64);
        }
        if (over) jumps.push_back(start);
        // The next jump may begin before this one's window is over: go back for it.
        if (i + 1 < starts.size() && starts[i + 1] - SLACK - 1 < run.frame()) run.restore(before.at(start));
    }
    ASSERT_EQ(jumps.size(), 3u) << "the run does not jump over three ground enemies";

    // Trials go on in the same run: a snapshot's state speaks through the platform it was taken on.
    for (const long start : jumps) {
        long end = start;
        while (end < frames && timeline.held[end].up) ++end;
        for (long shift = -SLACK; shift <= SLACK; ++shift) {
            if (shift == 0) continue;
            SCOPED_TRACE("the jump at frame " + std::to_string(start) + " moved by " + std::to_string(shift));
            replay::Timeline trial = timeline;
            for (long f = start; f < end; ++f) trial.held[f].up = false;
            for (long f = start + shift; f < end + shift; ++f) trial.held[f].up = true;
            run.restore(before.at(start));
            const long hits_before = hits(run);
            run.play(trial, start - SLACK - 1, std::min(frames, end + AFTER));
            EXPECT_EQ(hits(run), hits_before);
        }
    }
}

TEST(Replay, LosingRunEndsTheGameAndStartsAgain) {
    replay::GameRun run;
    ASSERT_TRUE(run.started()) << run.start_error();
    run.play(load("lose.txt"));

    const GameState& s = run.state;
    ASSERT_EQ(current_phase(s, PhaseOrder::won_first), Phase::game_over) << "health " << s.current_health << " at frame " << run.frame();
    EXPECT_EQ(count_prefix(run.io.lines, "Damage taken! Health: ") + count_prefix(run.io.lines, "Enemy damage taken!"),
              10);
    EXPECT_EQ(count_prefix(run.io.lines, "Damage taken! Health: 0"), 1);
    const double x = run.x(), y = run.y();

    // Nothing moves while the game-over screen waits; a key or a click before 180 frames is ignored.
    while (s.game_over_timer < 179) run.run_frame({false, false, true});
    run.press(platform::Key::space);
    run.click();
    EXPECT_EQ(current_phase(s, PhaseOrder::won_first), Phase::game_over);
    EXPECT_EQ(run.x(), x);
    EXPECT_EQ(run.y(), y);
    run.run_frame({});
    run.click();
    expect_fresh_title(run);

    // The next press starts a new game from the start tile.
    run.press(platform::Key::space);
    EXPECT_EQ(current_phase(s, PhaseOrder::won_first), Phase::playing);
    for (int frame = 0; frame < 30; ++frame) run.run_frame({false, false, true});
    EXPECT_EQ(s.current_health, 10);
    EXPECT_GT(run.x(), find_start_position(s).first);
}

}  // namespace
