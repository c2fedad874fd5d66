// The goals of a level, from the map as loaded: what each is, what it waits for, and, for those
// no state reached, how near the character came.

#include <algorithm>

#include "level/text_map.h"
#include "search.h"

namespace solver {

std::string at_cell(CellPos cell) {
    return "row " + std::to_string(cell.row) + ", column " + std::to_string(cell.col);
}

std::string Goal::name() const {
    Goal::Kind k;
    int colour = 0;
    if (kind == Kind::lever) return "the lever";
    classify(tile, k, colour);
    const std::string c = COLOURS[static_cast<std::size_t>(colour)].name;
    switch (kind) {
        case Kind::key: return "the " + c + " key";
        case Kind::door: return "the " + c + " door";
        case Kind::gem: return "the " + c + " gem";
        case Kind::pedestal: return "the " + c + " gem's pedestal " + to_utf8(std::u32string(1, tile));
        case Kind::lever: break;
    }
    return "the lever";
}

void Search::find_goals() {
    for (int r = 0; r < static_cast<int>(base_.size()); ++r) {
        for (int c = 0; c < static_cast<int>(base_[r].size()); ++c) {
            Goal goal;
            int colour = 0;
            if (classify(base_[r][c], goal.kind, colour)) {
                goal.tile = base_[r][c];
                goal.cell = {r, c};
                goals_.push_back(goal);
            }
        }
    }
    if (cell_at(s_.text_map, LEVER_CELL.row, LEVER_CELL.col) == LEVER_TILE) {
        Goal lever;
        lever.kind = Goal::Kind::lever;
        lever.tile = LEVER_TILE;
        lever.cell = LEVER_CELL;
        goals_.push_back(lever);
    }
    // A door takes the cell above it when it opens, the lever its gate's cells.
    for (Goal& goal : goals_) {
        for (int g = 0; g < static_cast<int>(goals_.size()); ++g) {
            const Goal& by = goals_[static_cast<std::size_t>(g)];
            const bool above_door = by.kind == Goal::Kind::door && by.cell.row == goal.cell.row + 1 &&
                                    by.cell.col == goal.cell.col;
            const bool on_gate = by.kind == Goal::Kind::lever &&
                                 std::find(LEVER_GATE.begin(), LEVER_GATE.end(), goal.cell) != LEVER_GATE.end();
            if (above_door || on_gate) goal.cleared_by = g;
        }
    }
    find_dependencies();
}

// What each goal waits for, from the map alone: a door its key, a pedestal its gem, and any goal
// the door (or the lever's gate) that first leads into the open space it lies in, counted from
// the start. A goal in no space a door leads to waits for no door: nothing but itself is at fault.
void Search::find_dependencies() {
    const int rows = static_cast<int>(base_.size());
    const auto open = [&](int r, int c) {
        if (r < 0 || r >= rows || c < 0 || c >= static_cast<int>(base_[r].size())) return false;
        return !is_solid_tile(base_[r][c]) && !is_interactive_tile(base_[r][c]);
    };
    // The open spaces, 4-connected.
    std::vector<std::vector<int>> space(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) space[r].assign(base_[r].size(), -1);
    int spaces = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < static_cast<int>(base_[r].size()); ++c) {
            if (!open(r, c) || space[r][c] >= 0) continue;
            std::vector<CellPos> stack{{r, c}};
            space[r][c] = spaces;
            while (!stack.empty()) {
                const CellPos at = stack.back();
                stack.pop_back();
                for (const auto& [dr, dc] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int nr = at.row + dr, nc = at.col + dc;
                    if (!open(nr, nc) || space[nr][nc] >= 0) continue;
                    space[nr][nc] = spaces;
                    stack.push_back({nr, nc});
                }
            }
            ++spaces;
        }
    // The spaces beside a cell (its own when it is open).
    const auto spaces_by = [&](CellPos cell) {
        std::vector<int> near;
        for (const auto& [dr, dc] : {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int r = cell.row + dr, c = cell.col + dc;
            if (open(r, c) && std::find(near.begin(), near.end(), space[r][c]) == near.end())
                near.push_back(space[r][c]);
        }
        return near;
    };
    // The goals that open a way: each door (with the cell above it, which goes with it) and the lever.
    std::vector<std::pair<int, std::vector<int>>> ways;
    for (int g = 0; g < static_cast<int>(goals_.size()); ++g) {
        const Goal& goal = goals_[g];
        std::vector<int> joined;
        const auto join = [&](CellPos cell) {
            for (int k : spaces_by(cell))
                if (std::find(joined.begin(), joined.end(), k) == joined.end()) joined.push_back(k);
        };
        if (goal.kind == Goal::Kind::door) {
            join(goal.cell);
            join({goal.cell.row - 1, goal.cell.col});
        } else if (goal.kind == Goal::Kind::lever) {
            for (const CellPos& gate : LEVER_GATE) join(gate);
        } else {
            continue;
        }
        ways.push_back({g, std::move(joined)});
    }
    // Breadth first from the start's space: the way that first leads into each space.
    std::vector<int> entered_by(static_cast<std::size_t>(spaces), -2);  // -2 never, -1 from the start
    std::vector<int> frontier;
    if (const auto start = find_start_cell(s_.text_map)) {
        const int r = static_cast<int>(cell_index(start->second)), c = static_cast<int>(cell_index(start->first));
        if (open(r, c)) {
            entered_by[space[r][c]] = -1;
            frontier.push_back(space[r][c]);
        }
    }
    // A way is passed from the first space beside it that is reached.
    std::vector<int> way_from(goals_.size(), -2);
    while (!frontier.empty()) {
        std::vector<int> next;
        for (const auto& [g, joined] : ways) {
            if (way_from[g] != -2) continue;
            const auto reached = std::find_if(joined.begin(), joined.end(), [&](int k) {
                return std::find(frontier.begin(), frontier.end(), k) != frontier.end();
            });
            if (reached == joined.end()) continue;
            way_from[g] = *reached;
            for (int k : joined)
                if (entered_by[k] == -2) {
                    entered_by[k] = g;
                    next.push_back(k);
                }
        }
        frontier.swap(next);
    }
    for (int g = 0; g < static_cast<int>(goals_.size()); ++g) {
        Goal& goal = goals_[g];
        Goal::Kind kind;
        int colour = 0;
        const bool coloured = classify(goal.tile, kind, colour);
        for (int h = 0; h < static_cast<int>(goals_.size()) && coloured; ++h) {
            Goal::Kind other;
            int other_colour = 0;
            if (!classify(goals_[h].tile, other, other_colour) || other_colour != colour) continue;
            if ((goal.kind == Goal::Kind::door && other == Goal::Kind::key) ||
                (goal.kind == Goal::Kind::pedestal && other == Goal::Kind::gem))
                goal.waits_for.push_back(h);
        }
        // The space it lies in: a way is where it is passed from, any other goal its own cell's.
        int in = way_from[g] >= 0 ? way_from[g] : -1;
        if (in < 0 && open(goal.cell.row, goal.cell.col)) in = space[goal.cell.row][goal.cell.col];
        if (in >= 0 && entered_by[in] >= 0 && entered_by[in] != g) goal.waits_for.push_back(entered_by[in]);
    }
}

void Search::describe_goals() {
    // For each goal left undone: whether the character got to it, and the nearest open cell of the
    // map it stood in (a door it passed through or the goal's own cell would tell the author nothing).
    const auto seen = [&](const std::vector<std::uint8_t>& cells, long r, long c) {
        return r >= 0 && c >= 0 && r < static_cast<long>(base_.size()) && c < static_cast<long>(grid_cols_) &&
               cells[static_cast<std::size_t>(r) * grid_cols_ + static_cast<std::size_t>(c)];
    };
    for (Goal& goal : goals_) {
        if (goal.reached) continue;
        const int row = goal.cell.row, col = goal.cell.col;
        // A door opens to a use press from its own row, a column either side of it.
        goal.came_to = goal.kind == Goal::Kind::door ? seen(visited_, row, col - 1) || seen(visited_, row, col + 1)
                                                     : seen(touched_, row, col);
        long best = -1;
        for (std::size_t r = 0; r < base_.size(); ++r) {
            for (std::size_t c = 0; c < grid_cols_; ++c) {
                if (!visited_[r * grid_cols_ + c]) continue;
                const char32_t tile = c < base_[r].size() ? base_[r][c] : U'X';
                if (is_solid_tile(tile) || is_interactive_tile(tile) ||
                    (static_cast<int>(r) == goal.cell.row && static_cast<int>(c) == goal.cell.col))
                    continue;
                const long dr = static_cast<long>(r) - goal.cell.row, dc = static_cast<long>(c) - goal.cell.col;
                const long d = dr * dr + dc * dc;
                if (best < 0 || d < best) {
                    best = d;
                    goal.nearest = {static_cast<int>(r), static_cast<int>(c)};
                }
            }
        }
    }
}

}  // namespace solver
