#pragma once
// Can this level be won? Searches over held keys and presses that drive the game's own `update`
// and input hooks on the recording platform, from a fresh start-up of a level folder (its
// textova_mapa.txt and enemy.txt). Nothing of the rules is written again here: every frame the
// searches look at is a frame the game computed.
//
// "Cannot be won" needs a proof: an over-approximation (no health, no enemies, but a knock-up
// wherever spikes, lava or a patrol could give one) that reaches no victory, or an exact search
// (merging only states proved alike) that explores everything. Quicker searches that merge more
// find most runs; every run found is replayed from a fresh start-up before it is believed.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "replay.h"
#include "state/grid.h"

namespace solver {

struct Limits {
    double max_seconds = 60;       // wall-clock time for all the searches together
    long max_states = 20'000'000;  // distinct game states kept by one search (1.5 to 2 GB)
    bool no_hits = false;          // only runs that never lose health
    bool exact_only = false;       // the exact search alone, with every enemy kept (to try its merging)
    // Each state expanded is checked against its own run replayed from a fresh start-up: the grid
    // and what the player holds must be the same (slow: for tests of the search itself).
    bool check_states = false;
};

// Something the level asks of the player: a key to take, a door to open, a gem to take, a
// pedestal to serve, the lever to pull.
struct Goal {
    enum class Kind { key, door, gem, pedestal, lever };
    Kind kind = Kind::key;
    char32_t tile = 0;
    CellPos cell;
    bool reached = false;      // done in some state the search explored
    bool came_to = false;      // the character got where it is done (touched it, or stood beside it)
    CellPos nearest{-1, -1};   // the open cell nearest to it that the character stood in (when not reached)
    std::vector<int> waits_for;  // goals done before it can be: its key or gem, the door it lies behind
    int cleared_by = -1;       // the door beneath it, or the lever whose gate it is: doing that clears its cell
    std::string name() const;  // "the red key", "the blue door", "the lever", ...
};

// One search of the several `solve` may run, in order.
struct Pass {
    std::string search;  // "over-approximation", "quick (coarse)", "quick", "phased", "exact"
    long states = 0;
    double seconds = 0;
    std::string outcome;  // "victory", "explored all" or "stopped"
};

struct Result {
    std::string start_error;   // the level folder could not start a game
    bool won = false;          // a run was found and its replay reached the victory screen
    bool proved = false;       // no run can win: a search that merged only states proved alike found none
    std::string proof;         // which search proved it, and how it compares states
    std::string not_proved;    // neither won nor proved: what the searches left out
    bool out_of_memory = false;  // ... because the last search that could prove it ran out of memory
    replay::Script script;     // the run (when won)
    long frames = 0;           // its length in frames as the file holds it (the title press to the victory screen)
    int hits = 0;              // health lost on the way
    int coins = 0;             // coins taken on the way
    long states = 0;           // distinct states kept by the searches
    long expansions = 0;       // moves simulated
    double seconds = 0;        // search time
    std::string verify_error;  // a found run whose replay did not win (never expected)
    std::string state_error;   // with check_states: the first state whose grid or inventory was not its run's
    std::vector<Goal> goals;   // when proved, as the proving search left them
    bool no_hits = false;      // the search was for a run without a hit
    std::vector<Pass> passes;
};

// Searches the level in `folder`.
Result solve(const std::filesystem::path& folder, const Limits& limits = {});

// Plays `script` from a fresh start-up of `folder`; empty when it reaches the victory screen,
// else what happened instead. `hits`, when given, receives the health lost on the way.
std::string verify_run(const std::filesystem::path& folder, const replay::Script& script, int* hits = nullptr);

// The goals not reached, each after those it waits for (then in map order): a boxed-in key comes
// before its door and what lies behind the door.
std::vector<const Goal*> causes_first(const std::vector<Goal>& goals);

// The report an author reads: the run's figures, or what could and could not be reached.
void print_report(const Result& result, std::ostream& out);
// One goal no state reached, and why: "the red key at row 2, column 12 is out of reach; the
// nearest point reached is row 2, column 10".
std::string describe_unreached(const Result& result, const Goal& goal);

}  // namespace solver

// `four-figures-level solve [FOLDER] [--no-hits] [--max-seconds N] [--max-states N] [-o run.txt]`.
// Exit status: 0 a run was found, 1 no run was found, 2 bad arguments or a level that does not start.
int solve_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The command's help text, its usage line first.
std::string_view solve_help();
