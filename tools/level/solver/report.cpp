// The report an author reads: the run's figures, or what was reached, and for each goal that was
// not, why, causes first.

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "goals.h"

namespace solver {

// Tests the reasons from the most telling to the most general and returns at the first that fits:
// a key or gem never taken, a cell destroyed by another goal, a goal come to but not used, and
// last plain distance. Moving a test changes the reason an author reads, since one goal can fit
// several.
std::string describe_unreached(const Result& result, const Goal& goal) {
    std::string text = goal.name() + " at " + at_cell(goal.cell);
    Goal::Kind kind;
    int colour = 0;
    // Colour stays 0 when the tile is not a coloured one, so the two tests on a missing key or gem
    // also ask for coloured.
    const bool coloured = classify(goal.tile, kind, colour);
    // One reached goal of the wanted kind in this goal's colour is enough, wherever it stands on
    // the map.
    const auto taken = [&](Goal::Kind wanted) {
        return std::any_of(result.goals.begin(), result.goals.end(), [&](const Goal& other) {
            Goal::Kind k;
            int c = 0;
            return other.reached && classify(other.tile, k, c) && k == wanted && c == colour;
        });
    };
    if (coloured && goal.kind == Goal::Kind::door && !taken(Goal::Kind::key))
        return text + " was never opened: no " + COLOURS[static_cast<std::size_t>(colour)].name + " key was taken";
    if (coloured && goal.kind == Goal::Kind::pedestal && !taken(Goal::Kind::gem))
        return text + " was never served: no " + COLOURS[static_cast<std::size_t>(colour)].name + " gem was taken";
    // Its cell cleared by the door beneath it or by the lever, in a run that did that first.
    if (goal.cleared_by >= 0 && goal.cleared_by < static_cast<int>(result.goals.size()) &&
        result.goals[static_cast<std::size_t>(goal.cleared_by)].reached) {
        const Goal& by = result.goals[static_cast<std::size_t>(goal.cleared_by)];
        // The first four characters of the name are cut off and "the " is put in front, so the
        // name must be at least four characters long or substr throws.
        const std::string when =
            by.kind == Goal::Kind::lever ? "the lever is pulled" : "the " + by.name().substr(4) + " below it opens";
        // A door or pedestal gets this reason even when a run came to it, because coming to it did
        // not serve it. A lever, key or gem that a run came to falls through to the tests below.
        if (goal.kind == Goal::Kind::pedestal || goal.kind == Goal::Kind::door || !goal.came_to)
            return text + " is destroyed when " + when + ", and no run served it before that";
    }
    if (goal.came_to) {
        switch (goal.kind) {
            case Goal::Kind::door:
                return text + " was reached, but never with the " + COLOURS[static_cast<std::size_t>(colour)].name + " key";
            case Goal::Kind::pedestal:
                return text + " was reached, but never with the " + COLOURS[static_cast<std::size_t>(colour)].name + " gem";
            case Goal::Kind::lever: return text + " was reached but never pulled";
            case Goal::Kind::key:
            case Goal::Kind::gem: break;  // touching one takes it
        }
    }
    text += result.proved ? " is out of reach" : " was not reached";
    // A negative row means there is no nearest point to name.
    if (goal.nearest.row < 0) return text;
    return text + " (the nearest point reached is " + at_cell(goal.nearest) + ")";
}

// Returns each unreached goal once, as pointers into the given vector, which must outlive the
// result unchanged. Example: door 0 waits for key 1. In the first turn the door is waiting and the
// key is picked; in the second nothing holds the door back, so the order is 1, 0.
std::vector<const Goal*> causes_first(const std::vector<Goal>& goals) {
    std::vector<const Goal*> order;
    std::vector<char> placed(goals.size(), 0);
    // Indices outside the list, goals reached or already placed, and the goal itself hold nothing
    // back.
    const auto waiting = [&](const Goal& goal) {
        return std::any_of(goal.waits_for.begin(), goal.waits_for.end(), [&](int h) {
            return h >= 0 && h < static_cast<int>(goals.size()) && !goals[h].reached && !placed[h] && &goals[h] != &goal;
        });
    };
    // Whether a goal waits, through others left, for itself.
    const auto in_ring = [&](std::size_t first) {
        // A walk along the waits with its own stack. Marking what was seen ends it even when it
        // enters a ring that does not contain the first goal.
        std::vector<char> seen(goals.size(), 0);
        std::vector<std::size_t> stack{first};
        while (!stack.empty()) {
            const Goal& goal = goals[stack.back()];
            stack.pop_back();
            for (const int h : goal.waits_for) {
                if (h < 0 || h >= static_cast<int>(goals.size()) || goals[h].reached || placed[h]) continue;
                if (static_cast<std::size_t>(h) == first) return true;
                if (!seen[h]) {
                    seen[h] = 1;
                    stack.push_back(static_cast<std::size_t>(h));
                }
            }
        }
        return false;
    };
    std::size_t left = 0;
    for (const Goal& goal : goals) left += !goal.reached;
    // Each turn places exactly one goal, so the loop ends after as many turns as there are
    // unreached goals.
    while (order.size() < left) {
        // The first goal in map order that waits for nothing left; else, where goals wait for each
        // other (a key behind its own door), the first of the ring, then anything.
        std::size_t pick = goals.size();
        // A pick equal to the size means none found yet; it ends each pass at its first match and
        // skips the later passes.
        for (std::size_t g = 0; g < goals.size() && pick == goals.size(); ++g)
            if (!goals[g].reached && !placed[g] && !waiting(goals[g])) pick = g;
        // Example: 0 waits for 1, while 1 and 2 wait for each other. Goal 0 only leads into the
        // ring, so 1 is picked; that frees 0, and the order is 1, 0, 2.
        for (std::size_t g = 0; g < goals.size() && pick == goals.size(); ++g)
            if (!goals[g].reached && !placed[g] && in_ring(g)) pick = g;
        for (std::size_t g = 0; g < goals.size() && pick == goals.size(); ++g)
            if (!goals[g].reached && !placed[g]) pick = g;
        placed[pick] = 1;
        order.push_back(&goals[pick]);
    }
    return order;
}

void print_report(const Result& result, std::ostream& out) {
    const auto seconds = [](double s) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f s", s);
        return std::string(text);
    };
    if (!result.start_error.empty()) {
        out << "The level cannot be searched: " << result.start_error << "\n";
        return;
    }
    // Built before the outcomes are told apart, because a win, a proof and an undecided search all
    // print it.
    std::string search = std::to_string(result.states) + " states, " + std::to_string(result.expansions) +
                         " moves tried, " + seconds(result.seconds);
    // With a single pass the breakdown would only repeat the totals.
    if (result.passes.size() > 1) {
        search += "; by search:";
        for (const Pass& pass : result.passes)
            search += (&pass == &result.passes.front() ? " " : ", ") + pass.search + " " +
                      std::to_string(pass.states) + " states " + seconds(pass.seconds) + " (" + pass.outcome + ")";
    }
    if (result.won) {
        // Play time counts 60 frames to the second: 150 frames print as 2.5 s.
        out << "This level can be won: a run of " << result.frames << " frames ("
            << seconds(static_cast<double>(result.frames) / 60.0) << " of play), " << result.hits
            << (result.hits == 1 ? " hit" : " hits") << " taken, " << result.coins
            << (result.coins == 1 ? " coin" : " coins") << " collected.\n";
        out << "Search: " << search << ".\n";
        return;
    }
    if (!result.verify_error.empty()) {
        out << "A run was found but its replay does not win (" << result.verify_error
            << "): the game is not deterministic here; please report this.\n";
        return;
    }
    // When hits were ruled out, the proof covers only runs without one, and the sentence must say
    // so.
    if (result.proved) {
        out << (result.no_hits ? "This level cannot be won without a hit" : "This level cannot be won")
            << ": no run reaches the victory screen (" << search << ").\n"
            << "Proof: " << result.proof << ".\n";
    } else {
        out << "No winning run found (not a proof: " << result.not_proved << ") (" << search << ").\n";
    }
    std::vector<const Goal*> done;
    for (const Goal& goal : result.goals)
        if (goal.reached) done.push_back(&goal);
    // Reached goals keep the order of the result's list; only the missed ones are reordered.
    const std::vector<const Goal*> missed = causes_first(result.goals);
    if (!done.empty()) {
        out << (result.proved ? "Within reach:\n" : "Reached:\n");
        for (const Goal* goal : done) out << "  " << goal->name() << " at " << at_cell(goal->cell) << "\n";
    }
    if (!missed.empty()) {
        out << "Not reached:\n";
        for (const Goal* goal : missed) out << "  " << describe_unreached(result, *goal) << "\n";
    }
}

}  // namespace solver
