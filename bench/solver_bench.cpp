// What the solver costs: the shipped level, the same with a gem walled in (with all its enemies
// and with fewer), the shipped map twice side by side, generated levels of growing length, maps
// built to be hard (a long chain of doors, jumps that must be timed against enemies), and small
// levels of the kinds that need hits (lava wells, bee knock-ups, spike runs, hearts on the way).
// Each level is searched in a process of its own, so that its peak memory is its own. Prints one
// line a level: the verdict, wall and processor time, states, the run found, the peak memory, and
// each search.
//
//   ff_bench_solver [--max-seconds N] [--small-only]
//
// Exit status 1 when a mark is missed: the shipped level won in under 10 s of processor time with
// and without hits, with a gem walled in proved unwinnable in under 30 s; every small level of the
// kinds above (up to 40x40) given a verdict within 10 s and 1 GB; the shipped map twice side by
// side given a verdict within 60 s and 2 GB, winnable and with a gem buried.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "solver.h"

namespace {

namespace fs = std::filesystem;

struct Level {
    std::vector<std::string> rows;
    std::string enemies;
};

// A folder holding a generated level while it is searched.
class Folder {
public:
    explicit Folder(const Level& level) {
        std::random_device seed;
        path_ = fs::temp_directory_path() / ("ff-solver-bench-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(path_);
        std::ofstream map(path_ / "textova_mapa.txt", std::ios::binary);
        for (const std::string& row : level.rows) map << row << "\n";
        std::ofstream(path_ / "enemy.txt", std::ios::binary) << level.enemies;
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Rows of `width` cells: a ceiling, air and a floor `floor_rows` thick, walled at both ends.
std::vector<std::string> box(int width, int height, int walk_row) {
    std::vector<std::string> rows(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), ' '));
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            if (r == 0 || r > walk_row || c == 0 || c == width - 1) rows[r][c] = 'X';
        }
    }
    return rows;
}

// `stretches` of ten columns, each a pit two tiles wide and three deep, a step up and down, and
// coins; the pedestals stand by the start and the gems at the far end, so a run goes there and back.
Level stretch_level(int stretches) {
    const int walk = 5, width = 8 + 10 * stretches + 6;
    Level level{box(width, 10, walk), ""};
    auto& rows = level.rows;
    rows[walk][1] = 'S';
    for (int i = 0; i < 4; ++i) rows[walk][3 + i] = "QWYR"[i];
    for (int s = 0; s < stretches; ++s) {
        const int c = 8 + 10 * s;
        for (int r = walk + 1; r <= walk + 3; ++r) rows[r][c + 3] = rows[r][c + 4] = ' ';
        rows[walk][c + 7] = rows[walk][c + 8] = 'X';
        rows[walk - 2][c + 7] = 'c';
        rows[walk - 1][c + 1] = 'c';
    }
    for (int i = 0; i < 4; ++i) rows[walk][width - 6 + i] = "VBNM"[i];
    return level;
}

// A corridor of `doors` doors, their colours in turn; each colour's key lies before its first
// door, and a block to hop over stands between two doors. The gems and pedestals are past the last.
Level door_chain(int doors) {
    const int walk = 3, width = 4 + 6 * doors + 10;
    Level level{box(width, 5, walk), ""};
    auto& rows = level.rows;
    rows[walk][1] = 'S';
    const char* keys = "[({<";
    const char* locks = "])}>";
    for (int d = 0; d < doors; ++d) {
        const int c = 4 + 6 * d;
        if (d < 4) rows[walk][c + 1] = keys[d];
        rows[walk][c + 3] = 'X';
        rows[1][c + 5] = rows[2][c + 5] = 'X';
        rows[walk][c + 5] = locks[d % 4];
    }
    for (int i = 0; i < 4; ++i) {
        rows[walk][width - 9 + i] = "VBNM"[i];
        rows[walk][width - 5 + i] = "QWYR"[i];
    }
    return level;
}

// Pits three tiles wide (close to the longest jump) under a ceiling that keeps every jump low,
// with a fly patrolling the air over each pit: without a hit, every jump waits for its fly.
Level timed_jumps(int pits) {
    const int walk = 4, width = 8 + 7 * pits + 4;
    Level level{box(width, 8, walk), ""};
    auto& rows = level.rows;
    for (int c = 1; c < width - 1; ++c) rows[1][c] = 'X';  // the ceiling: rows 2 and 3 are air
    rows[walk][1] = 'S';
    for (int p = 0; p < pits; ++p) {
        const int c = 10 + 7 * p;  // the pit is [c, c + 3)
        for (int r = walk + 1; r < 7; ++r)
            for (int k = 0; k < 3; ++k) rows[r][c + k] = ' ';
        level.enemies += "fly::row=" + std::to_string(walk - 1) + "::col_start=" + std::to_string(c - 1) +
                         "::col_end=" + std::to_string(c + 3) + "::speed=" + std::to_string(5 + p % 3) + "\n";
    }
    for (int i = 0; i < 4; ++i) {
        rows[walk][width - 6 + i] = "VBNM"[i];
        rows[walk][2 + i] = "QWYR"[i];
    }
    return level;
}

// The stretches with the gems walled in: the answer "cannot be won" needs every state.
Level sealed_stretch_level(int stretches) {
    Level level = stretch_level(stretches);
    const int width = static_cast<int>(level.rows[0].size());
    level.rows[5][width - 7] = level.rows[5][width - 2] = 'X';
    for (int c = width - 7; c <= width - 2; ++c) level.rows[4][c] = 'X';
    return level;
}

// A corridor one tile high with a slime walking nearly all of it: the only way past without a hit
// is to wait in a pocket in the floor while the slime walks over, then to run for the next one.
Level pocket_corridor(int pockets) {
    const int walk = 1, width = 8 + 6 * pockets + 8;
    Level level{box(width, 4, walk), ""};
    auto& rows = level.rows;
    rows[walk][1] = 'S';
    for (int p = 0; p < pockets; ++p) rows[walk + 1][6 + 6 * p] = ' ';
    const int last = 6 + 6 * (pockets - 1);
    level.enemies = "slime::row=1::col_start=8::col_end=" + std::to_string(last + 1) + "::speed=8\n";
    for (int i = 0; i < 4; ++i) {
        rows[walk][2 + i] = "QWYR"[i];
        rows[walk][width - 6 + i] = "VBNM"[i];
    }
    return level;
}

// Wells two cells wide with lava at the bottom, `depth` rows below the ground, a gem at the bottom
// of each: three rows up is out only when the end of the invincibility is timed into a jump, so
// that the lava's knock-up adds to it; four is out of reach.
Level lava_wells(int wells, int depth) {
    const int width = 4 + 5 * wells + 10, height = depth + 6, ground = height - 2 - depth;
    Level level{box(width, height, ground), ""};
    auto& rows = level.rows;
    rows[ground][1] = 'S';
    for (int i = 0; i < wells; ++i) {
        const int c = 4 + 5 * i;
        for (int r = ground + 1; r < height - 1; ++r) rows[r][c] = rows[r][c + 1] = ' ';
        rows[height - 2][c] = rows[height - 2][c + 1] = '=';
        rows[height - 3][c + 1] = "VBNM"[i % 4];
    }
    for (int i = wells; i < 4; ++i) rows[ground][width - 10 + i] = "VBNM"[i];
    for (int i = 0; i < 4; ++i) rows[ground][width - 6 + i] = "QWRY"[i];
    return level;
}

// Ledges three rows up, each reached by a knock-up from lava hanging at the top of the jump, the
// next from a ledge two cells wide where the invincibility must be waited out.
Level lava_stairs(int stages) {
    const int width = 16 + 2 * stages + 10, height = 5 + 3 * stages, floor = height - 2;
    Level level{box(width, height, floor), ""};
    auto& rows = level.rows;
    rows[floor][1] = 'S';
    for (int k = 0; k < stages; ++k) {
        const int lava = floor - 2 - 3 * k, col = 13 + 2 * k;
        rows[lava][col] = '=';
        for (int r = lava; r < height - 1; ++r)
            for (int c = col + 1; c < width - 1; ++c) rows[r][c] = 'X';
    }
    for (int i = 0; i < 8; ++i) rows[floor - 3 * stages][14 + 2 * stages + i] = "VBNMQWRY"[i];
    return level;
}

// Ledges three rows up, each with a bee patrolling the air beside its edge: its knock-up at the
// top of a jump is the way up, once the last one's invincibility has worn off.
Level bee_stairs(int stages) {
    const int width = 16 + 3 * stages + 10, height = 5 + 3 * stages, floor = height - 2;
    Level level{box(width, height, floor), ""};
    auto& rows = level.rows;
    rows[floor][1] = 'S';
    for (int k = 0; k < stages; ++k) {
        const int top = floor - 3 * (k + 1), col = 14 + 3 * k;
        for (int r = top + 1; r < height - 1; ++r)
            for (int c = col; c < width - 1; ++c) rows[r][c] = 'X';
        level.enemies += "bee::row=" + std::to_string(top + 1) + "::col_start=" + std::to_string(col - 2) +
                         "::col_end=" + std::to_string(col - 1) + "::speed=" + std::to_string(10 + k) + "\n";
    }
    for (int i = 0; i < 8; ++i) rows[floor - 3 * stages][14 + 3 * stages + i] = "VBNMQWRY"[i];
    return level;
}

// Corridors under a ceiling too low to jump in, one above the other, floored with spikes; each
// ends in a hole down to the next. `hearts` hearts lie on the way; long ones need them.
Level spike_snake(int corridors, int width, int hearts) {
    const int height = 2 * corridors + 2;
    Level level{box(width, height, height - 2), ""};
    auto& rows = level.rows;
    for (int k = 0; k < corridors; ++k) {
        const int walk = 1 + 2 * k, floor = walk + 1;
        for (int c = 1; c < width - 1; ++c) rows[floor][c] = ',';
        if (k + 1 < corridors) rows[floor][k % 2 == 0 ? width - 2 : 1] = ' ';  // the hole down
        if (k < hearts) rows[walk][width / 2] = 's';
    }
    for (int k = 0; k + 1 < corridors; ++k) rows[2 + 2 * k][k % 2 == 0 ? 1 : width - 2] = 'X';
    rows[1][1] = 'S';
    const int last = 1 + 2 * (corridors - 1);
    for (int c = 1; c < width - 1; ++c) rows[last + 1][c] = 'X';  // the last corridor is safe ground
    const int from = corridors % 2 == 1 ? width - 10 : 2;
    for (int i = 0; i < 8; ++i) rows[last][from + i] = "VBNMQWRY"[i];
    return level;
}

// The shipped map twice side by side with both enemy lists (the second moved over); one start.
Level doubled(const Level& level) {
    Level twice;
    std::size_t width = 0;
    for (const std::string& row : level.rows) width = std::max(width, row.size());
    for (const std::string& row : level.rows) {
        std::string right = row;
        for (char& cell : right)
            if (cell == 'S') cell = ' ';
        twice.rows.push_back(row + std::string(width - row.size(), ' ') + right);
    }
    twice.enemies = level.enemies;
    std::istringstream lines(level.enemies);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::string moved;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, ':');) {
            if (field.empty()) continue;
            for (const char* name : {"col_start=", "col_end="})
                if (field.rfind(name, 0) == 0)
                    field = name + std::to_string(std::atol(field.c_str() + std::strlen(name)) + static_cast<long>(width));
            moved += (moved.empty() ? "" : "::") + field;
        }
        twice.enemies += moved + "\n";
    }
    return twice;
}

// Every gem of one colour walled in: rock on every side of each.
Level buried(Level level, char gem) {
    for (std::size_t r = 0; r < level.rows.size(); ++r)
        for (std::size_t c = 0; c < level.rows[r].size(); ++c) {
            if (level.rows[r][c] != gem) continue;
            for (std::size_t rr = r == 0 ? 0 : r - 1; rr <= r + 1 && rr < level.rows.size(); ++rr)
                for (std::size_t cc = c == 0 ? 0 : c - 1; cc <= c + 1 && cc < level.rows[rr].size(); ++cc)
                    if (level.rows[rr][cc] != gem) level.rows[rr][cc] = 'X';
        }
    return level;
}

struct Line {
    bool won = false;
    bool proved = false;
    double cpu = 0;
    double seconds = 0;
    long megabytes = 0;
};

void print_line(const std::string& name, int cols, int rows, int enemies, const solver::Limits& limits,
                const solver::Result& result);

// Searches in a child process and prints its line; the parent learns the verdict from its exit
// status and the peak memory and processor time from its resource use.
Line measure(const std::string& name, const fs::path& folder, int cols, int rows, int enemies, solver::Limits limits) {
    std::fflush(stdout);
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const solver::Result result = solver::solve(folder, limits);
        print_line(name, cols, rows, enemies, limits, result);
        std::fflush(stdout);
        ::_exit(result.won ? 10 : result.proved ? 11 : 12);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    Line line;
    line.won = WIFEXITED(status) && WEXITSTATUS(status) == 10;
    line.proved = WIFEXITED(status) && WEXITSTATUS(status) == 11;
    line.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    line.megabytes = usage.ru_maxrss / 1024;
    line.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return line;
}

long peak_megabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void print_line(const std::string& name, int cols, int rows, int enemies, const solver::Limits& limits,
                const solver::Result& result) {
    const std::clock_t cpu_start = 0;
    const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    std::string outcome = result.won ? "won" : (result.proved ? "cannot be won" : "no verdict");
    if (!result.start_error.empty()) outcome = result.start_error;
    std::string passes;
    for (const solver::Pass& pass : result.passes) {
        char text[96];
        std::snprintf(text, sizeof text, "%s%s %ld / %.1f s", passes.empty() ? "" : ", ", pass.search.c_str(),
                      pass.states, pass.seconds);
        passes += text;
    }
    std::printf("| %-30s | %4dx%-3d | %2d | %-8s | %-13s | %7.2f s | %7.2f s | %9ld | %6ld | %4d | %5ld MB | %s |\n",
                name.c_str(), cols, rows, enemies, limits.no_hits ? "no hits" : "hits ok", outcome.c_str(),
                result.seconds, cpu, result.states, result.frames, result.hits, peak_megabytes(), passes.c_str());
}

int enemy_count(const std::string& list) {
    int count = 0;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) count += !line.empty() && line[0] != '#';
    return count;
}

Line measure_level(const std::string& name, const Level& level, solver::Limits limits) {
    Folder folder(level);
    return measure(name, folder.path(), static_cast<int>(level.rows[0].size()), static_cast<int>(level.rows.size()),
                   enemy_count(level.enemies), limits);
}

// The shipped level as it stands, its rows and its enemy list.
Level shipped_level() {
    Level level;
    std::ifstream map(replay::assets_folder() / "textova_mapa.txt");
    for (std::string row; std::getline(map, row);) level.rows.push_back(row);
    level.enemies = replay::read_text_file(replay::assets_folder() / "enemy.txt");
    return level;
}

// The shipped level with its first gem walled in: every cell around it made rock.
Level walled_in_gem(Level level) {
    for (std::size_t r = 0; r < level.rows.size(); ++r) {
        const std::size_t c = level.rows[r].find_first_of("VBNM");
        if (c == std::string::npos) continue;
        for (std::size_t rr = r == 0 ? 0 : r - 1; rr <= r + 1 && rr < level.rows.size(); ++rr)
            for (std::size_t cc = c == 0 ? 0 : c - 1; cc <= c + 1 && cc < level.rows[rr].size(); ++cc)
                if (rr != r || cc != c) level.rows[rr][cc] = 'X';
        break;
    }
    return level;
}

// The first `count` enemies of the list only.
Level with_enemies(Level level, int count) {
    std::istringstream lines(level.enemies);
    std::string kept;
    int taken = 0;
    for (std::string line; std::getline(lines, line) && taken < count;) {
        if (line.empty() || line[0] == '#') continue;
        kept += line + "\n";
        ++taken;
    }
    level.enemies = kept;
    return level;
}

}  // namespace

int main(int argc, char** argv) {
    solver::Limits limits;
    limits.max_seconds = 120;
    bool small_only = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--max-seconds" && i + 1 < argc) limits.max_seconds = std::atof(argv[i + 1]);
        if (std::string(argv[i]) == "--small-only") small_only = true;
    }

    std::printf(
        "| level                          | size     | en | mode     | outcome       | search    | processor | states  "
        "  "
        "| frames | hits | peak mem | searches: states / time |\n");
    std::printf("| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |\n");
    bool marks = true;
    std::vector<std::string> missed;
    // A verdict (a run or a proof) within the time and memory a mark allows.
    const auto verdict = [&](const std::string& name, const Level& level, const solver::Limits& with, double seconds,
                             long megabytes) {
        const Line line = measure_level(name, level, with);
        if ((line.won || line.proved) && line.seconds <= seconds && line.megabytes <= megabytes) return;
        marks = false;
        missed.push_back(name + (with.no_hits ? " (no hits)" : "") + ": " +
                         (line.won || line.proved ? "" : "no verdict, ") + std::to_string(line.seconds) + " s, " +
                         std::to_string(line.megabytes) + " MB");
    };
    {
        // Small levels of the kinds that need hits: a verdict within 10 s and 1 GB each.
        solver::Limits small = limits;
        small.max_seconds = 60;
        solver::Limits strict = small;
        strict.no_hits = true;
        for (int n : {1, 2, 4}) verdict("lava wells x" + std::to_string(n), lava_wells(n, 3), small, 10, 1024);
        verdict("lava wells x2, a row deeper", lava_wells(2, 4), small, 10, 1024);
        verdict("lava wells x2", lava_wells(2, 3), strict, 10, 1024);
        for (int n : {1, 3, 6, 7}) verdict("lava stairs x" + std::to_string(n), lava_stairs(n), small, 10, 1024);
        for (int n : {1, 2, 3, 4}) verdict("bee stairs x" + std::to_string(n), bee_stairs(n), small, 10, 1024);
        verdict("bee stairs x2", bee_stairs(2), strict, 10, 1024);
        for (int n : {2, 4, 8}) verdict("spike run x" + std::to_string(n), spike_snake(n, 16, 0), small, 10, 1024);
        verdict("spike run x4", spike_snake(4, 16, 0), strict, 10, 1024);
        for (int hearts : {0, 1, 2, 3})
            verdict("spike snake 40x8, " + std::to_string(hearts) + " hearts", spike_snake(3, 40, hearts), small, 10,
                    1024);
        verdict("spike snake 40x12, 4 hearts", spike_snake(5, 40, 4), small, 10, 1024);
    }
    // Beyond the marks: how the bee knock-ups grow past 40 columns.
    measure_level("bee stairs x6", bee_stairs(6), limits);
    if (small_only) {
        for (const std::string& line : missed) std::printf("Missed: %s\n", line.c_str());
        return marks ? 0 : 1;
    }
    const Level shipped = shipped_level();
    {
        // Twice the shipped level: a verdict within 60 s and 2 GB, winnable or not.
        solver::Limits twice = limits;
        twice.max_seconds = 90;
        verdict("shipped map twice", doubled(shipped), twice, 60, 2048);
        verdict("shipped map twice, V buried", buried(doubled(shipped), 'V'), twice, 60, 2048);
    }
    for (bool no_hits : {false, true}) {
        solver::Limits shipped_limits = limits;
        shipped_limits.no_hits = no_hits;
        const Line line = measure_level("shipped level", shipped, shipped_limits);
        marks = marks && line.won && line.cpu < 10;
    }
    {
        const Line line = measure_level("shipped, a gem walled in", walled_in_gem(shipped), limits);
        marks = marks && line.proved && line.cpu < 30;
        // How the enemies grow it: the same map with the first few of its enemies.
        const int all = enemy_count(shipped.enemies);
        for (int n : {0, 2, 5})
            if (n < all)
                measure_level("walled gem, " + std::to_string(n) + " enemies", with_enemies(walled_in_gem(shipped), n),
                              limits);
        solver::Limits strict = limits;
        strict.no_hits = true;
        measure_level("shipped, a gem walled in", walled_in_gem(shipped), strict);
    }
    {
        // The shipped level with its Y pedestal gone.
        Level level = shipped;
        for (std::string& row : level.rows)
            for (char& cell : row)
                if (cell == 'Y') cell = ' ';
        measure_level("shipped, no pedestal Y", level, limits);
    }
    for (int n : {2, 4, 8, 16, 32, 64}) measure_level("stretches x" + std::to_string(n), stretch_level(n), limits);
    for (int n : {2, 4, 8, 16, 32})
        measure_level("sealed gem, stretches x" + std::to_string(n), sealed_stretch_level(n), limits);
    for (int n : {4, 8, 16, 32, 64}) measure_level("door chain x" + std::to_string(n), door_chain(n), limits);
    for (int n : {1, 2, 4, 8}) {
        solver::Limits strict = limits;
        strict.no_hits = true;
        measure_level("timed jumps x" + std::to_string(n), timed_jumps(n), limits);
        measure_level("timed jumps x" + std::to_string(n), timed_jumps(n), strict);
    }
    for (int n : {2, 4, 8, 16}) {
        solver::Limits strict = limits;
        strict.no_hits = true;
        measure_level("pocket corridor x" + std::to_string(n), pocket_corridor(n), limits);
        measure_level("pocket corridor x" + std::to_string(n), pocket_corridor(n), strict);
    }
    for (const std::string& line : missed) std::printf("Missed: %s\n", line.c_str());
    if (!marks && missed.empty())
        std::printf(
            "Missed: the shipped level won in under 10 s of processor time with and without hits, and with a gem "
            "walled in proved unwinnable in under 30 s\n");
    return marks ? 0 : 1;
}
