// The solver in four-figures-level: the `solve` command, and the search behind `check`'s
// "cannot be won" errors (only with a proof) and its "not a proof" warnings.

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "check.h"
#include "command.h"
#include "solver.h"

namespace {

using level_tool::Finding;

// What `check` may spend on the search; `solve` takes as long as it is given.
constexpr double CHECK_SECONDS = 30;

// FF_CHECK_MAX_STATES caps the states of each of check's searches, so that a slow editor or a test
// can have an undecided search without waiting for the time limit. A whole number from 1 to a
// trillion; anything else is said once and leaves the default.
long check_max_states(long fallback) {
    const char* text = std::getenv("FF_CHECK_MAX_STATES");
    if (!text) return fallback;
    long value = 0;
    bool whole = *text && std::strlen(text) <= 13;
    for (const char* c = text; whole && *c; ++c) {
        whole = *c >= '0' && *c <= '9';
        value = value * 10 + (*c - '0');
    }
    if (whole && value > 0 && value <= 1'000'000'000'000) return value;
    static bool said = false;
    if (!said)
        std::cerr << "four-figures-level check: FF_CHECK_MAX_STATES is '" << std::string(text).substr(0, 40)
                  << "', not a whole number from 1 to 1000000000000: the search takes its default of " << fallback
                  << " states\n";
    said = true;
    return fallback;
}

int run_solve(const std::vector<std::string>& arguments) {
    return solve_command(arguments, std::cout, std::cerr);
}

// A level that can be won on its face is searched; one that cannot already has its error.
void check_reachability(const level_tool::LevelFiles& level, std::vector<Finding>& findings) {
    for (const Finding& finding : findings)
        if (finding.severity == Finding::Severity::error) return;
    solver::Limits limits;
    limits.max_seconds = CHECK_SECONDS;
    limits.max_states = check_max_states(limits.max_states);
    const solver::Result result = solver::solve(level.folder, limits);
    if (result.won) return;
    if (!result.start_error.empty()) {
        // The level's face passed, yet no game could start from it: never a clean check.
        findings.push_back({Finding::Severity::warning, level.map_name, 1, 1,
                            "the search for a winning run could not start: " + result.start_error});
        return;
    }
    if (!result.proved) {
        // Without a proof the level may still be winnable: the author is told, but not stopped.
        findings.push_back({Finding::Severity::warning, level.map_name, 1, 1,
                            "no winning run found (not a proof: " + result.not_proved + "); " +
                                (result.out_of_memory
                                     ? "with more memory 'four-figures-level solve' may finish the search"
                                     : "'four-figures-level solve' searches longer and says what it reached")});
        return;
    }
    // Causes before their consequences: the boxed-in key, then its door, then what lies behind it.
    bool named = false;
    for (const solver::Goal* goal : solver::causes_first(result.goals)) {
        named = true;
        findings.push_back({Finding::Severity::error, level.map_name, goal->cell.row + 1, goal->cell.col + 1,
                            solver::describe_unreached(result, *goal) + ": the level cannot be won"});
    }
    if (!named)
        findings.push_back({Finding::Severity::error, level.map_name, 1, 1,
                            "every goal is within reach, but no run reaches the victory screen: the level cannot be "
                            "won (" +
                                result.proof + ")"});
}

const level_tool::Registration solve{
    {"solve", "find a winning run, or say which goals are out of reach", solve_help(), run_solve}};
const level_tool::CheckRegistration reach{&check_reachability};

}  // namespace
