// The game's own cost, on the recording platform (draws counted, not kept): a playing frame,
// the tile animation and the loaders, on the shipped level and on generated ones.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>

#include "common/levels.h"
#include "common/results.h"
#include "level/enemies.h"
#include "level/tile_animation.h"
#include "platform/posix/posix.h"
#include "platform/recording/recording.h"
#include "shell/hooks.h"
#include "state/game_state.h"
#include "state/phases.h"

namespace fs = std::filesystem;

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
// About 16.67 million ns. It only serves the printed share of a frame; no mark depends on it.
constexpr double FRAME_BUDGET_NS = 1e9 / 60;
// The character walks this many frames one way, then as many back, so it never reaches a wall.
constexpr long WALK_FRAMES = 120;
// Every so many frames the character, its health and the level are put back (outside timing).
constexpr long RESET_FRAMES = 2400;

// One level ready to play, with its own platform. state.io points at io in the same object, so a
// Case must not be moved or copied once set_up has run; cases() holds each one through a
// unique_ptr.
struct Case {
    platform::Platform io;
    GameState state;
    double start_x = 0, start_y = 0;  // world position of the character at the start
    std::size_t animated_cells = 0;
    std::string description;
    // Put back at each reset; only for the shipped level, whose pick-ups and hazards are walked into.
    std::unique_ptr<TextMap> pristine;
};

// Returns the character, its health and coins to the start, so that each run and each stretch of
// RESET_FRAMES begins alike. The enemies stay where their patrols have taken them. A generated
// level has no pristine map, which spares copying up to 16 million cells at each reset.
void put_back(Case& c) {
    GameState& s = c.state;
    // World position is camera plus screen position, so moving the camera alone puts the character
    // back.
    s.camera_x = c.start_x - s.character.x;
    s.camera_y = c.start_y - s.character.y;
    s.character_velocity_y = 0;
    s.on_ground = false;
    s.current_health = s.max_health;
    s.invincibility_timer = 0;
    s.coins = 0;
    if (c.pristine) s.text_map = *c.pristine;
    // Emptied so that messages and sounds do not pile up over a long run. draw_count is left
    // alone, which is why frame_cost takes a difference.
    c.io.lines.clear();
    c.io.sounds.clear();
}

// The parts common to shipped and generated levels. It must come before anything that places the
// character, because set_up_playing_state fixes the screen position the camera is worked out from.
// The sound handles 1 to 4 follow the order of effect_files.
void set_up(Case& c) {
    c.state.io = &c.io;
    c.io.keep_draws = false;
    c.state.font = platform::Font{20};
    c.state.game_over_font = platform::Font{40};
    c.io.effect_files = {"sounds/sfx_jump.ogg", "sounds/sfx_coin.ogg", "sounds/sfx_gem.ogg", "sounds/sfx_hurt.ogg"};
    c.state.jump_sound = {1};
    c.state.coin_sound = {2};
    c.state.gem_sound = {3};
    c.state.hurt_sound = {4};
    bench::set_up_playing_state(c.state, WIDTH, HEIGHT);
}

// Built on the first call and kept until the program exits, so repetitions and different
// benchmarks share one Case per level instead of building it again.
std::map<std::string, std::unique_ptr<Case>>& cases() {
    static std::map<std::string, std::unique_ptr<Case>> all;
    return all;
}

// A generated level of cols x rows, made on first use and kept for every benchmark after.
Case& generated(int cols, int rows, std::size_t extra_enemies = 0, double animated = 0.01) {
    // Every parameter is in the key, so two different levels do not share a Case. std::to_string
    // keeps six decimals: the shares 0.00000625 and 0.000625 used below become 0.000006 and
    // 0.000625, still distinct, but shares that differ only further down would collide.
    const std::string key = std::to_string(cols) + "x" + std::to_string(rows) + "+" + std::to_string(extra_enemies) +
                            "@" + std::to_string(animated);
    // The lookup adds an empty slot when the key is new. References into a std::map survive later
    // insertions, so slot and the returned Case stay valid.
    auto& slot = cases()[key];
    if (slot) return *slot;
    slot = std::make_unique<Case>();
    Case& c = *slot;
    set_up(c);
    bench::Level level = bench::make_level({cols, rows, 0.45, animated});
    c.state.text_map = std::move(level.map);
    c.state.enemies = std::move(level.enemies);
    // More patrols, spread over the level away from the corridor (used for the enemy-count figure).
    std::mt19937 random(7);
    // The generator has a fixed seed and std::mt19937 is fully specified, so the extra patrols are
    // the same on each run.
    for (std::size_t i = 0; i < extra_enemies; ++i) {
        int row = static_cast<int>(random() % static_cast<unsigned>(rows - 2));
        // Patrols drawn next to the corridor are moved below its floor, out of the character's
        // way. With the start at row 500, rows 498 to 502 all become 503.
        if (row >= level.start_row - 2 && row <= level.start_row + 2) row = level.start_row + 3;
        // Leaves room for the patrol's six columns: in 1000 columns, col is at most 991 and the
        // end at most 997.
        const int col = static_cast<int>(random() % static_cast<unsigned>(cols - 8));
        c.state.enemies.push_back(make_enemy("bee", row, col, col + 6, 1 + static_cast<int>(i % 5)));
    }
    c.animated_cells = level.animated_cells;
    bench::place_in_cell(c.state, level.start_row, level.start_col);
    // Must follow place_in_cell, which sets the camera. On a 100x100 level both coordinates come
    // to 50 * 64 + 32 = 3232, the centre of the start cell, and put_back returns there.
    c.start_x = c.state.camera_x + c.state.character.x;
    c.start_y = c.state.camera_y + c.state.character.y;
    c.description = key;
    return c;
}

// The shipped level, read once at first use. A loading problem goes to stderr, and the Case is
// still made from whatever was read.
Case* shipped() {
    auto& slot = cases()["shipped"];
    if (slot) return slot.get();
    bench::ShippedLevel level =
        bench::load_shipped_level(FF_SOURCE_DIR "/assets/textova_mapa.txt", FF_SOURCE_DIR "/assets/enemy.txt");
    if (!level.problem.empty()) std::cerr << "shipped level: " << level.problem << "\n";
    slot = std::make_unique<Case>();
    Case& c = *slot;
    set_up(c);
    c.state.text_map = std::move(level.map);
    c.state.enemies = std::move(level.enemies);
    c.animated_cells = c.state.text_map.coin_cells.size() + c.state.text_map.torch_cells.size();
    // Copied before any frame is played, so put_back can restore the coins and other pick-ups the
    // character takes.
    c.pristine = std::make_unique<TextMap>(c.state.text_map);
    // The map has to be in the state already, as the start is looked up there.
    const auto [x, y] = find_start_position(c.state);
    c.start_x = x;
    c.start_y = y;
    std::size_t cols = 0;
    // Rows of the shipped map may differ in length, so the widest one is reported.
    for (const std::u32string& row : c.state.text_map.rows) cols = std::max(cols, row.size());
    c.description = std::to_string(c.state.text_map.rows.size()) + " rows x " + std::to_string(cols) +
                    " columns at most, " + std::to_string(c.state.enemies.size()) + " enemies, " +
                    std::to_string(level.bytes) + " bytes";
    return &c;
}

// Times one update and one draw per iteration while the character walks to and fro. The Case is
// shared with earlier runs, so it is put back before the loop, where the clock is not yet running,
// and again at intervals with the clock paused. The counters let main report draws per frame and
// how much of the time the level was really in play.
void frame_cost(benchmark::State& st, Case& c) {
    put_back(c);
    GameState& s = c.state;
    const long draws_before = c.io.draw_count;
    long frame = 0, playing = 0;
    for (auto _ : st) {
        // Frames 0 to 119 walk right and 120 to 239 left. RESET_FRAMES is ten such round trips, so
        // a reset falls at the end of a trip and not halfway through one.
        const bool right = (frame / WALK_FRAMES) % 2 == 0;
        c.io.held_right = right;
        c.io.held_left = !right;
        update(s);
        draw(s);
        // Counts the frames that end in play. A share below 1 in the counter means that part of
        // the measured time went to frames in some other phase.
        playing += current_phase(s, PhaseOrder::won_first) == Phase::playing;
        if (++frame % RESET_FRAMES == 0) {
            st.PauseTiming();
            put_back(c);
            st.ResumeTiming();
        }
    }
    // Only this run's draws are counted, since draw_count carries on from earlier runs of the same
    // Case.
    st.counters["draws_per_frame"] = static_cast<double>(c.io.draw_count - draws_before) / static_cast<double>(frame);
    st.counters["enemies"] = static_cast<double>(s.enemies.size());
    st.counters["playing"] = static_cast<double>(playing) / static_cast<double>(frame);
}

// Times update_tile_animations alone. The counter is the number of animated cells found when the
// level was made, and main divides by it to get the cost of a cell.
void tile_animation_cost(benchmark::State& st, Case& c) {
    put_back(c);  // the shipped level's coins, as loaded
    for (auto _ : st) update_tile_animations(c.state);
    st.counters["animated_cells"] = static_cast<double>(c.animated_cells);
}

// --- Loading ----------------------------------------------------------------------------------

struct Files {
    // Removed with everything in it when Files is destroyed at the end of main. The removal takes
    // an error_code so that a failure does not throw from the destructor, and an empty path
    // removes nothing.
    fs::path folder;
    std::vector<std::pair<std::string, std::size_t>> maps;   // path, bytes
    std::vector<std::pair<std::string, std::size_t>> lists;  // folder holding enemy.txt, lines
    ~Files() {
        std::error_code ignored;
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }
};

// Binary mode keeps each newline one byte, so the file's size equals the string's. The temporary
// stream closes at the end of the statement, so the file is written out before anything reads it.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Times reading and parsing a map file together. Freeing the map and handing its memory back to
// the system happen with the clock paused, so they do not count towards the load.
void load_map(benchmark::State& st, const std::string& path, std::size_t bytes) {
    platform::Platform io;
    for (auto _ : st) {
        // Held by pointer so that reset() can free the map at a chosen point, inside the pause,
        // instead of at the end of the scope with the clock running.
        auto loaded = std::make_unique<MapLoadResult>(load_text_map(io, path));
        if (!loaded->map) {
            // SkipWithError marks the run as failed but does not leave the loop, hence the break.
            st.SkipWithError(loaded->error.c_str());
            break;
        }
        benchmark::DoNotOptimize(loaded->map->rows.data());
        st.PauseTiming();
        loaded.reset();
        // Each load meets memory as the game's start-up does: not yet handed to the process.
        // (Left to itself, malloc keeps a smaller map's memory and the next load skips the page faults.)
        malloc_trim(0);
        st.ResumeTiming();
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * bytes));
    st.counters["MiB"] = static_cast<double>(bytes) / (1 << 20);
}

// Times the game's own loader, file reading included. The working directory belongs to the whole
// process, so it is changed before the loop and put back after it, ahead of the next benchmark.
void load_enemy_file(benchmark::State& st, const std::string& folder, std::size_t lines) {
    const fs::path previous = fs::current_path();
    fs::current_path(folder);  // the game reads enemy.txt from its own folder
    platform::Platform io;
    GameState state;
    state.io = &io;
    std::string bytes, reason;
    // Read only for its size, which the bytes-per-second figure needs. The name is relative, so
    // this must follow the change of folder.
    platform::posix::read_file("enemy.txt", MAP_FILE_LIMIT, bytes, reason);
    for (auto _ : st) {
        load_enemies(state);
        benchmark::DoNotOptimize(state.enemies.data());
    }
    fs::current_path(previous);
    // Any line the loader wrote to the platform is taken as a failure, and the first becomes the
    // error message.
    if (!io.lines.empty()) st.SkipWithError(io.lines.front().c_str());
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * bytes.size()));
    st.counters["lines"] = static_cast<double>(lines);
    st.counters["enemies"] = static_cast<double>(state.enemies.size());
}

// Times the parser alone: the file is read once before the loop, so comparing it with load_enemies
// on the same list shows what the rest of loading costs.
void parse_enemies(benchmark::State& st, const std::string& folder, std::size_t lines) {
    std::string bytes, reason;
    platform::posix::read_file(folder + "/enemy.txt", MAP_FILE_LIMIT, bytes, reason);
    for (auto _ : st) {
        EnemyListResult result = parse_enemy_list(bytes);
        benchmark::DoNotOptimize(result.enemies.data());
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * bytes.size()));
    st.counters["lines"] = static_cast<double>(lines);
}

// 10 thousand, 1 million and 16 million cells. The first two entries are also picked by index for
// the runs with fewer animated cells, and the summary looks results up by these sizes, so a change
// here must be carried through main.
const std::vector<std::pair<int, int>> LEVEL_SIZES{{100, 100}, {1000, 1000}, {4000, 4000}};
std::string size_name(int cols, int rows) {
    return std::to_string(cols) + "x" + std::to_string(rows);
}

}  // namespace

// "12.3 us (fastest 11.9)": the median of the repetitions and the fastest one.
std::string timing(const bench::Figure& f, double unit_ns, const char* unit, int decimals) {
    // unit_ns is the number of nanoseconds in the unit named by the text, 1000 for "us", and the
    // two must agree.
    return bench::format(f.real_ns / unit_ns, decimals) + " " + unit + " (fastest " +
           bench::format(f.min_ns / unit_ns, decimals) + ")";
}

// Writes the input files, registers the benchmarks, runs them, then builds the summary by looking
// results up by name. A name registered here must therefore match the one asked for later.
// Benchmarks left out by a filter give no figure, and their lines and marks are skipped, not
// counted as missed. The exit status is 0 when no mark was missed, 1 when one was and 2 for a bad
// argument.
int main(int argc, char** argv) {
    if (!bench::initialize(argc, argv)) return 2;

    Files files;
    // The process id keeps two runs at the same time from writing to one folder.
    files.folder = fs::temp_directory_path() / ("ff-bench-" + std::to_string(::getpid()));
    fs::create_directories(files.folder);
    // Maps of 4,000 columns: a player's own level of thousands of columns, at three sizes.
    for (double mib : {12.5, 25.0, 50.0}) {
        const int cols = 4000;
        // Each row is cols + 1 bytes, and the extra row takes the size just past the target. For
        // 12.5 MiB, 13,107,200 / 4001 gives 3275, plus one is 3276 rows or 13,107,276 bytes, which
        // still prints as 12.5.
        const int rows = static_cast<int>(mib * (1 << 20) / (cols + 1)) + 1;
        const std::string text = bench::make_map_text(cols, rows);
        const fs::path path = files.folder / ("map_" + bench::format(mib, 1) + "MiB.txt");
        write_file(path, text);
        files.maps.emplace_back(path.string(), text.size());
    }
    // Each list gets a folder of its own because the loader reads a fixed file name, enemy.txt.
    for (std::size_t lines : {25000u, 50000u, 100000u}) {
        const fs::path folder = files.folder / ("enemies_" + std::to_string(lines));
        fs::create_directories(folder);
        write_file(folder / "enemy.txt", bench::make_enemy_text(lines));
        files.lists.emplace_back(folder.string(), lines);
    }

    // Many short repetitions: on a shared machine the fastest of them is the code's own cost.
    const int repetitions = 15;
    // Only registers; the bodies run later, in RunSpecifiedBenchmarks. with_min supplies the
    // fastest repetition that the marks are checked on. min_time is in seconds for each
    // repetition, so 15 at 0.1 take about 1.5 s or more per benchmark.
    const auto add = [&](const std::string& name, auto body, benchmark::TimeUnit unit, int reps, double min_time) {
        bench::with_min(benchmark::RegisterBenchmark(name.c_str(), body))
            ->Unit(unit)
            ->Repetitions(reps)
            ->MinTime(min_time)
            ->DisplayAggregatesOnly();
    };
    // The level is fetched inside the body, so it is loaded only if the benchmark runs, and before
    // its timed loop starts.
    add(
        "frame/shipped", [](benchmark::State& st) { frame_cost(st, *shipped()); }, benchmark::kMicrosecond, repetitions,
        0.1);
    // The captures copy cols and rows by name because C++17 does not let a lambda capture
    // structured bindings directly, and the body runs after this loop has ended.
    for (const auto& [cols, rows] : LEVEL_SIZES)
        add(
            "frame/" + size_name(cols, rows),
            [cols = cols, rows = rows](benchmark::State& st) { frame_cost(st, generated(cols, rows)); },
            benchmark::kMicrosecond, repetitions, 0.1);
    // Not marked: how the frame grows with the number of enemies, which all patrol every frame.
    for (std::size_t extra : {1000u, 10000u, 100000u})
        add(
            "frame_enemies/1000x1000+" + std::to_string(extra),
            [extra](benchmark::State& st) { frame_cost(st, generated(1000, 1000, extra)); }, benchmark::kMicrosecond, 5,
            0.1);

    add(
        "tile_animation/shipped", [](benchmark::State& st) { tile_animation_cost(st, *shipped()); },
        benchmark::kNanosecond, repetitions, 0.1);
    // The same arguments give the same key, so these reuse the levels that the frame benchmarks
    // made.
    for (const auto& [cols, rows] : LEVEL_SIZES)
        add(
            "tile_animation/" + size_name(cols, rows),
            [cols = cols, rows = rows](benchmark::State& st) { tile_animation_cost(st, generated(cols, rows)); },
            benchmark::kNanosecond, repetitions, 0.1);
    // The largest level again with only as many animated cells as the smaller ones: the same cost
    // as there shows that the count of animated cells, not the level's size, sets the cost.
    for (const auto& [cols, rows] : {LEVEL_SIZES[0], LEVEL_SIZES[1]}) {
        // Scales the 1 % so the expected count matches the smaller level: for 100x100 the share is
        // 100 / 16,000,000 = 0.00000625, about 100 cells, and for 1000x1000 it is 0.000625, about
        // 10,000.
        const double share = 0.01 * cols * rows / (4000.0 * 4000.0);
        add(
            "tile_animation/4000x4000_as_" + size_name(cols, rows),
            [share](benchmark::State& st) { tile_animation_cost(st, generated(4000, 4000, 0, share)); },
            benchmark::kNanosecond, repetitions, 0.1);
    }

    // The size in the name comes from the real byte count to one decimal; map_name below has to
    // build the same text.
    for (const auto& [path, bytes] : files.maps)
        add(
            "load_text_map/" + bench::format(static_cast<double>(bytes) / (1 << 20), 1) + "MiB",
            [path = path, bytes = bytes](benchmark::State& st) { load_map(st, path, bytes); }, benchmark::kMillisecond,
            5, 0.5);
    for (const auto& [folder, lines] : files.lists) {
        add(
            "load_enemies/" + std::to_string(lines) + "_lines",
            [folder = folder, lines = lines](benchmark::State& st) { load_enemy_file(st, folder, lines); },
            benchmark::kMillisecond, 5, 0.3);
        add(
            "parse_enemy_list/" + std::to_string(lines) + "_lines",
            [folder = folder, lines = lines](benchmark::State& st) { parse_enemies(st, folder, lines); },
            benchmark::kMillisecond, 5, 0.3);
    }

    // Stands in for the usual console reporter and keeps the figures in maps of its own, so they
    // can still be looked up after Shutdown.
    bench::Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    bench::Summary summary;
    const auto figure = [&](const std::string& name) { return collector.find(name); };
    std::cout
        << "\nFigures are the median of the repetitions, the fastest in brackets; marks are checked on the fastest"
           " (the machine may be shared).\n";

    if (collector.ran("frame"))
        summary.heading("Frame cost: update + draw, playing, walking, 1920x1080, recording platform");
    // The check has to come first: without a run the lookup would add an empty pointer, and
    // reading its description would dereference null.
    if (collector.ran("frame/shipped")) summary.line("shipped level: " + cases()["shipped"]->description);
    for (const std::string level : {"shipped", "100x100", "1000x1000", "4000x4000"}) {
        if (const auto f = figure("frame/" + level))
            summary.line(level + ": " + timing(*f, 1000, "us", 2) +
                         " a frame = " + bench::format(100 * f->real_ns / FRAME_BUDGET_NS, 3) + " % of 16.7 ms; " +
                         bench::format(f->counters.at("draws_per_frame"), 1) + " draws a frame, " +
                         bench::format(100 * f->counters.at("playing"), 1) + " % of frames in play");
    }
    const auto smallest = figure("frame/100x100"), largest = figure("frame/4000x4000");
    // Both levels look alike around the start, so a ratio near 1 shows that the cells out of view
    // cost little. The mark takes the fastest repetitions: 105 us against 100 us is 1.05 and
    // passes, 125 us does not.
    if (smallest && largest) {
        summary.line("frame 4000x4000 / 100x100, medians: " + bench::format(largest->real_ns / smallest->real_ns, 3));
        summary.ratio("frame 4000x4000 / 100x100, fastest", largest->min_ns / smallest->min_ns, 1.2);
    }
    if (const auto base = figure("frame/1000x1000"))
        for (const std::string extra : {"1000", "10000", "100000"})
            if (const auto f = figure("frame_enemies/1000x1000+" + extra)) {
                // The base level already has the 8 enemies from make_level, so with 1008 enemies
                // the added time is divided by the 1000 extra ones.
                const double enemies = f->counters.at("enemies");
                summary.line("1000x1000 with " + bench::format(enemies, 0) + " enemies: " + timing(*f, 1000, "us", 2) +
                             " a frame, " + bench::format((f->min_ns - base->min_ns) / (enemies - 8), 2) +
                             " ns per extra enemy (not marked: every enemy patrols every frame)");
            }

    if (collector.ran("tile_animation"))
        summary.heading(
            "Tile animation: update_tile_animations per call (1 % of cells animated, half coins, half torches)");
    // Fastest ns per animated cell by level. Looking up a level that did not run gives 0, the same
    // as one without animated cells, so the tests for > 0 below cover both before dividing.
    std::map<std::string, double> per_cell;
    for (const std::string level :
         {"shipped", "100x100", "1000x1000", "4000x4000", "4000x4000_as_100x100", "4000x4000_as_1000x1000"}) {
        const auto f = figure("tile_animation/" + level);
        if (!f) continue;
        const double cells = f->counters.at("animated_cells");
        per_cell[level] = cells > 0 ? f->min_ns / cells : 0;
        summary.line(level + ": " + timing(*f, 1, "ns", 1) + " a call, " + bench::format(cells, 0) +
                     " animated cells, " + bench::format(cells > 0 ? f->real_ns / cells : 0, 3) +
                     " ns per animated cell (fastest " + bench::format(per_cell[level], 3) + ")");
    }
    if (per_cell["100x100"] > 0 && per_cell["4000x4000"] > 0)
        summary.line("ns per animated cell, 4000x4000 / 100x100 (1 % each, fastest): " +
                     bench::format(per_cell["4000x4000"] / per_cell["100x100"], 3) +
                     " (not marked; see bench/RESULTS.md: each animated cell of a large grid is a cache and TLB miss)");
    // The count of animated cells is about equal on both sides, so what remains in the ratio is
    // the effect of spreading them over a larger grid.
    for (const std::string size : {"100x100", "1000x1000"})
        if (per_cell[size] > 0 && per_cell["4000x4000_as_" + size] > 0)
            summary.line("as many animated cells as " + size + " but spread over 4000x4000, ns per cell / " + size +
                         "'s: " + bench::format(per_cell["4000x4000_as_" + size] / per_cell[size], 3));

    if (collector.ran("load") || collector.ran("parse"))
        summary.heading("Loading (files in the page cache, memory as fresh as at start-up; MiB = 2^20 bytes)");
    const auto map_name = [](std::size_t bytes) {
        return "load_text_map/" + bench::format(static_cast<double>(bytes) / (1 << 20), 1) + "MiB";
    };
    for (const auto& [path, bytes] : files.maps)
        if (const auto f = figure(map_name(bytes)))
            summary.line(map_name(bytes) + ": " + timing(*f, 1e6, "ms", 1) + ", " +
                         bench::format(static_cast<double>(bytes) / (1 << 20) / (f->real_ns / 1e9), 0) +
                         " MiB/s (median), " + bench::format(f->min_ns / static_cast<double>(bytes), 3) +
                         " ns a byte (fastest)");
    // The files were added in ascending order, so the first and last are the smallest and the
    // largest.
    const std::size_t small_map = files.maps.front().second, large_map = files.maps.back().second;
    if (const auto large = figure(map_name(large_map))) {
        // Time per byte stays level if loading is linear, giving a ratio near 1. Quadratic loading
        // would give about 4, as the large file is four times the small one.
        if (const auto small = figure(map_name(small_map)))
            summary.ratio(
                "load_text_map ns a byte, 50 MiB / 12.5 MiB",
                (large->min_ns / static_cast<double>(large_map)) / (small->min_ns / static_cast<double>(small_map)),
                1.25);
        // Bytes per second. The mark is in decimal megabytes while the text prints MiB: 50e6 bytes
        // are about 47.7 MiB, so a printed 48 MiB/s meets it.
        const double rate = static_cast<double>(large_map) / (large->real_ns / 1e9);
        summary.mark("load_text_map on 50 MiB, median: " + bench::format(rate / (1 << 20), 0) + " MiB/s", rate >= 50e6,
                     "mark: at least 50 MB/s");
    }
    for (const std::string which : {"load_enemies", "parse_enemy_list"}) {
        const auto list_name = [&](std::size_t lines) { return which + "/" + std::to_string(lines) + "_lines"; };
        // bytes_per_second is the counter Google Benchmark derives from SetBytesProcessed, which
        // both enemy benchmarks call; at() would throw without it.
        for (const auto& [folder, lines] : files.lists)
            if (const auto f = figure(list_name(lines)))
                summary.line(list_name(lines) + ": " + timing(*f, 1e6, "ms", 2) + ", " +
                             bench::format(f->min_ns / static_cast<double>(lines), 1) + " ns a line (fastest), " +
                             bench::format(f->counters.at("bytes_per_second") / (1 << 20), 0) + " MiB/s");
        // The same test of linear growth as for maps, per line: the longest list has four times
        // the lines of the shortest.
        const std::size_t fewest = files.lists.front().second, most = files.lists.back().second;
        const auto small = figure(list_name(fewest)), large = figure(list_name(most));
        if (small && large)
            summary.ratio(which + " ns a line, 100,000 / 25,000 lines",
                          (large->min_ns / static_cast<double>(most)) / (small->min_ns / static_cast<double>(fewest)),
                          1.25);
    }
    std::cout << "\n"
              << (summary.all_met() ? "every mark met" : std::to_string(summary.missed()) + " mark(s) missed") << "\n";
    return summary.all_met() ? 0 : 1;
}
