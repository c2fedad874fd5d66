// How much of a run goes back over ground it has already covered, measured on the shipped level.
//
//   ff_backtrack tests/replay/win.txt [--max PERCENT] [--assets DIR]
//
// Plays the replay and looks at every frame of play in which the character moves. Such a frame
// is on walked ground when the character stands in a cell it has been in before and had left
// since: walking on through a cell is not backtracking, coming back into it is. The same share
// is also given with the rows taken in bands of four, which counts a route one floor above
// another as the same ground.
//
// Prints both shares and the longest stretches of walked ground; exit status 1 when the share of
// cells is above --max.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "replay.h"
#include "state/phases.h"

namespace {

// Counts the frames spent back in a place, for one way of cutting the map into places.
class Walked {
public:
    explicit Walked(int rows_per_band) : rows_per_band_(rows_per_band) {}

    // Returns whether this frame is on ground walked before.
    bool step(int row, int col) {
        const std::pair<int, int> place{row >= 0 ? row / rows_per_band_ : -1 - (-1 - row) / rows_per_band_, col};
        if (place != current_) {
            if (have_current_) left_.insert(current_);
            current_ = place;
            have_current_ = true;
        }
        const bool again = left_.count(place) != 0;
        again_ += again;
        ++moving_;
        return again;
    }
    long moving() const { return moving_; }
    long again() const { return again_; }
    double percent() const { return moving_ ? 100.0 * static_cast<double>(again_) / static_cast<double>(moving_) : 0; }

private:
    int rows_per_band_;
    std::set<std::pair<int, int>> left_;
    std::pair<int, int> current_{};
    bool have_current_ = false;
    long moving_ = 0, again_ = 0;
};

struct Stretch {
    long first_frame = 0, frames = 0;
    int from_col = 0, to_col = 0, row = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SCRIPT [--max PERCENT] [--assets DIR]\n", argv[0]);
        return 2;
    }
    double max_percent = 100;
    std::filesystem::path assets = replay::assets_folder();
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s: %s needs a value\n", argv[0], option.c_str());
            return 2;
        }
        if (option == "--max") {
            char* end = nullptr;
            max_percent = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0') {
                std::fprintf(stderr, "%s: --max takes a number, not '%s'\n", argv[0], argv[i]);
                return 2;
            }
        } else if (option == "--assets") {
            assets = argv[++i];
        } else {
            std::fprintf(stderr, "%s: unknown option %s\n", argv[0], option.c_str());
            return 2;
        }
    }
    const std::optional<replay::Script> script = replay::read_script_or_say(std::filesystem::absolute(argv[1]));
    if (!script) return 2;
    replay::GameRun run(std::filesystem::absolute(assets));
    if (!replay::started_or_say(run)) return 1;

    Walked cells(1), bands(4);
    std::vector<Stretch> stretches;
    bool in_stretch = false;
    double last_x = run.x(), last_y = run.y();
    run.play(*script, [&](replay::GameRun& r) {
        const double x = r.x(), y = r.y();
        const bool moved = x != last_x || y != last_y;
        last_x = x;
        last_y = y;
        if (current_phase(r.state, PhaseOrder::won_first) != Phase::playing || !moved) {
            in_stretch = false;
            return;
        }
        const int row = static_cast<int>(std::floor(y / 64)), col = static_cast<int>(std::floor(x / 64));
        bands.step(row, col);
        if (!cells.step(row, col)) {
            in_stretch = false;
            return;
        }
        if (!in_stretch) stretches.push_back({r.frame(), 0, col, col, row});
        in_stretch = true;
        stretches.back().frames++;
        stretches.back().to_col = col;
    });

    const Phase end = current_phase(run.state, PhaseOrder::won_first);
    std::printf("%ld frames, %ld of them moving in play; the run ends %s\n", run.frame(), cells.moving(),
                end == Phase::won ? "won" : end == Phase::game_over ? "lost" : "unfinished");
    std::printf("on walked ground: %.1f %% of moving frames (%ld), by cell\n", cells.percent(), cells.again());
    std::printf("                  %.1f %% (%ld) with the rows in bands of four\n", bands.percent(), bands.again());
    std::sort(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) { return a.frames > b.frames; });
    for (std::size_t i = 0; i < std::min<std::size_t>(6, stretches.size()); ++i) {
        const Stretch& s = stretches[i];
        std::printf("  %4ld frames from frame %ld: row %d, columns %d to %d\n", s.frames, s.first_frame, s.row,
                    s.from_col, s.to_col);
    }
    if (cells.percent() > max_percent) {
        std::printf("more than %.1f %% of the moving frames go back over walked ground\n", max_percent);
        return 1;
    }
    return 0;
}
