// The solver in four-figures-level: the `solve` command, and the search behind `check`'s
// "cannot be won" errors (only with a proof) and its "not a proof" warnings.

#include <iostream>

#include "check.h"
#include "command.h"
#include "solver.h"

namespace {

using level_tool::Finding;

// What `check` may spend on the search; `solve` takes as long as it is given.
constexpr double CHECK_SECONDS = 30;

int run_solve(const std::vector<std::string>& arguments) {
    return solve_command(arguments, std::cout, std::cerr);
}

// A level that can be won on its face is searched; one that cannot already has its error.
void check_reachability(const level_tool::LevelFiles& level, std::vector<Finding>& findings) {
    for (const Finding& finding : findings)
        if (finding.severity == Finding::Severity::error) return;
    solver::Limits limits;
    limits.max_seconds = CHECK_SECONDS;
    const solver::Result result = solver::solve(level.folder, limits);
    if (result.won || !result.start_error.empty()) return;
    if (!result.proved) {
        // Without a proof the level may still be winnable: the author is told, but not stopped.
        findings.push_back({Finding::Severity::warning, level.map_name, 1, 1,
                            "no winning run found (not a proof: " + result.not_proved +
                                "); 'four-figures-level solve' searches longer and says what it reached"});
        return;
    }
    bool named = false;
    for (const solver::Goal& goal : result.goals) {
        if (goal.reached) continue;
        named = true;
        findings.push_back({Finding::Severity::error, level.map_name, goal.cell.row + 1, goal.cell.col + 1,
                            solver::describe_unreached(result, goal) + ": the level cannot be won"});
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
