// The moves a state may try beside the things a press acts on, and the run that leads to a state
// as a replay script.

#include <algorithm>
#include <cmath>

#include "search.h"

namespace solver {

// A press of the space bar can only act beside a door whose key is held, a pedestal whose gem is
// held, or the lever: elsewhere the game's use action leaves the state as it was. Gives those goals.
std::vector<int> Search::use_targets_near(const Node& node) const {
    std::vector<int> near;
    const double x = node.camera_x + s_.character.x, y = node.camera_y + s_.character.y;
    for (int g : changes_[node.change].targets) {
        const Goal& goal = goals_[static_cast<std::size_t>(g)];
        if (goal.kind != Goal::Kind::door && goal.kind != Goal::Kind::pedestal && goal.kind != Goal::Kind::lever)
            continue;
        if (std::abs(cell_centre(goal.cell.col) - x) < 2 * tile_size &&
            std::abs(cell_centre(goal.cell.row) - y) < 2 * tile_size)
            near.push_back(g);
    }
    return near;
}

// The presses one move may deliver beside the goals `near`: one to as many as there are goals,
// each seeing every flag. The over-approximation takes a run that holds more as one that holds
// less; so that it can still do all the other could, each of its presses sees only the key or the
// gem of one goal beside it (none, for the lever) and acts as that run's would: one sequence for
// each order in which distinct goals may be served, opened or pulled.
std::vector<std::vector<std::uint16_t>> Search::press_sequences(const std::vector<int>& near, const Node& node) {
    // Beyond this many sequences a place is left out of the proof rather than slow every search.
    constexpr std::size_t MOST_SEQUENCES = 256;
    std::vector<std::vector<std::uint16_t>> sequences;
    const std::size_t longest = std::min<std::size_t>(near.size(), MAX_PRESSES);
    bool cut = near.size() > longest;
    if (mode_ != Mode::relaxed) {
        for (std::size_t k = 1; k <= longest; ++k) sequences.emplace_back(k, SEES_ALL);
    } else {
        std::vector<std::uint16_t> view_of;
        for (int g : near) {
            const Goal& goal = goals_[static_cast<std::size_t>(g)];
            Goal::Kind kind;
            int colour = 0;
            std::uint16_t view = 0;
            if (classify(goal.tile, kind, colour))
                view = static_cast<std::uint16_t>(1u << ((kind == Goal::Kind::door ? KEY_FLAG : GEM_FLAG) + colour));
            view_of.push_back(view);
        }
        std::vector<std::uint16_t> views;
        std::vector<char> used(near.size(), 0);
        const auto extend = [&](const auto& self) -> void {
            for (std::size_t g = 0; g < near.size(); ++g) {
                if (used[g]) continue;
                if (sequences.size() >= MOST_SEQUENCES) {
                    cut = true;
                    return;
                }
                views.push_back(view_of[g]);
                if (std::find(sequences.begin(), sequences.end(), views) == sequences.end()) sequences.push_back(views);
                used[g] = 1;
                if (views.size() < longest) self(self);
                used[g] = 0;
                views.pop_back();
            }
        };
        extend(extend);
    }
    if (cut && left_out_.empty()) {
        const double x = node.camera_x + s_.character.x, y = node.camera_y + s_.character.y;
        left_out_ = "the presses on all " + std::to_string(near.size()) + " use targets beside " +
                    at_cell({static_cast<int>(cell_index(y)), static_cast<int>(cell_index(x))}) +
                    " in one frame were not tried";
    }
    return sequences;
}

replay::Script Search::script_to(std::int32_t index, bool victory_frames) const {
    std::vector<Move> moves;
    for (std::int32_t i = index; i >= 0 && nodes_[static_cast<std::size_t>(i)].parent >= 0;
         i = nodes_[static_cast<std::size_t>(i)].parent)
        moves.push_back(Move::of(nodes_[static_cast<std::size_t>(i)].move));
    std::reverse(moves.begin(), moves.end());
    replay::Script script;
    const auto press = [&](platform::Key key) {
        replay::Instruction step;
        step.kind = replay::Instruction::Kind::press;
        step.key = key;
        script.instructions.push_back(step);
    };
    const auto hold = [&](replay::Held held, long frames) {
        if (frames == 0) return;
        auto& steps = script.instructions;
        if (!steps.empty() && steps.back().kind == replay::Instruction::Kind::hold && steps.back().held == held) {
            steps.back().frames += frames;
            return;
        }
        replay::Instruction step;
        step.kind = replay::Instruction::Kind::hold;
        step.held = held;
        step.frames = frames;
        steps.push_back(step);
    };
    press(platform::Key::space);  // leave the title screen
    for (const Move& move : moves) {
        for (int p = 0; p < move.presses; ++p) press(platform::Key::space);
        hold({move.up, move.left, move.right}, move.frames);
    }
    // A few frames of the victory screen, so that a replay shows it.
    if (victory_frames) hold({}, VICTORY_FRAMES);
    return script;
}

}  // namespace solver
