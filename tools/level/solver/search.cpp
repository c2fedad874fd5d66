// One search: set up from a fresh start-up, then the loop that expands the best state kept, one
// move after another, on the game's own update and input hooks.

#include <algorithm>
#include <new>

#include "level/enemies.h"
#include "level/text_map.h"
#include "level/tile_animation.h"
#include "player/damage.h"
#include "player/motion.h"
#include "search.h"
#include "shell/hooks.h"
#include "state/phases.h"

namespace solver {

Outcome Search::run() {
    const auto started = Clock::now();
    Outcome outcome;
    Result& result = outcome.result;
    result.expansions = expansions_;
    if (!set_up_) start();
    // The complete searches choose every frame, and may press while a direction is held.
    const bool complete = mode_ == Mode::relaxed || mode_ == Mode::exact;

    stopped_ = Stop::none;
    try {
        explore(complete, started, result);
    } catch (const std::bad_alloc&) {
        // What is kept goes, so that the report can still be made; the search cannot go on.
        stopped_ = Stop::memory;
        states_at_stop_ = static_cast<long>(nodes_.size());
        seen_.release();
        open_ = {};
        pending_ = {};
        nodes_ = Nodes{};
    }
    expansions_ = result.expansions;
    result.states = stopped_ == Stop::memory ? states_at_stop_ : static_cast<long>(nodes_.size());
    seconds_ += std::chrono::duration<double>(Clock::now() - started).count();
    result.seconds = seconds_;
    outcome.victory = won_ >= 0;
    outcome.stopped = stopped_;
    outcome.exhausted = stopped_ == Stop::none && open_.empty();
    outcome.touchable = touchable_;
    outcome.left_out = left_out_;
    result.state_error = state_error_;
    if (won_ >= 0) {
        const Node& end = nodes_[static_cast<std::size_t>(won_)];
        result.script = script_to(won_);
        result.frames = end.frame;
        result.hits = end.hits;
        result.coins = end.coins;
        result.won = true;
    }
    describe_goals();
    result.goals = goals_;
    return outcome;
}

void Search::start() {
    set_up_ = true;
    for (const platform::Effect effect : {s_.gem_sound, s_.coin_sound})
        if (effect.id > 0 && effect.id <= static_cast<int>(run_.io.effect_files.size()))
            pickup_sounds_.push_back(run_.io.effect_files[static_cast<std::size_t>(effect.id - 1)]);
    pictures_ = character_pictures();
    base_ = s_.text_map.rows;
    for (const std::u32string& row : base_) grid_cols_ = std::max(grid_cols_, row.size());
    visited_.assign(base_.size() * grid_cols_, 0);
    touched_.assign(base_.size() * grid_cols_, 0);
    find_goals();
    enemy_start_ = s_.enemies;
    follow_patrols();
    find_patrol_reach();
    if (mode_ == Mode::relaxed) s_.enemies.clear();
    run_.io.keep_draws = false;

    // The title press, then the search from the first playing frame.
    run_.press(platform::Key::space);
    current_change_ = scan_changes();
    Node root;
    take(root);
    root.change = current_change_;
    offer(key_of(root), root);
}

void Search::explore(bool complete, Clock::time_point started, Result& result) {
    long frame_limit_check = 0;
    while (!open_.empty() && (won_ < 0 || !stop_at_victory_)) {
        if (static_cast<long>(nodes_.size()) >= limits_.max_states) {
            stopped_ = Stop::states;
            return;
        }
        if (++frame_limit_check % 512 == 0 &&
            std::chrono::duration<double>(Clock::now() - started).count() > limits_.max_seconds) {
            stopped_ = Stop::time;
            return;
        }
        const std::int32_t index = open_.top().second;
        open_.pop();
        const Node parent = nodes_[static_cast<std::size_t>(index)];
        if (parent.superseded) continue;
        if (limits_.check_states && state_error_.empty()) check_state(index, parent);
        const double parent_x = parent.camera_x + s_.character.x, parent_y = parent.camera_y + s_.character.y;

        std::vector<Try>& moves = tries_;
        moves.clear();
        const int air = complete ? 1 : air_frames_;
        for (bool up : {false, true}) {
            if (up && !parent.on_ground) break;  // Up in the air: tried below where a frame lands
            moves.push_back({{up, false, false, 0, parent.on_ground ? 1 : air}});
            moves.push_back({{up, true, false, 0, parent.on_ground ? 1 : air}});
            moves.push_back({{up, false, true, 0, parent.on_ground ? 1 : air}});
        }
        if (!complete && parent.on_ground) {
            // Standing still until an enemy that matters moves: without it waiting would never
            // pass the merging, which sees the same place and the same enemies frame after frame.
            if (const int wait = frames_to_enemy_step(parent); wait > 1)
                moves.push_back({{false, false, false, 0, wait}});
        }
        if (const std::vector<int> near = use_targets_near(parent); !near.empty()) {
            const std::vector<std::vector<std::uint16_t>> presses = press_sequences(near, parent);
            if (!complete) {
                // The quick searches press standing still.
                for (const auto& views : presses)
                    moves.push_back({{false, false, false, static_cast<int>(views.size()), 1}});
            } else {
                for (std::size_t m = 0, plain = moves.size(); m < plain; ++m)
                    for (const auto& views : presses) {
                        Try pressing = moves[m];
                        pressing.move.presses = static_cast<int>(views.size());
                        std::copy(views.begin(), views.end(), pressing.visible.begin());
                        moves.push_back(pressing);
                    }
            }
        }
        if (mode_ == Mode::relaxed && may_be_hit(parent_x, parent_y) && !limits_.no_hits) {
            for (std::size_t m = 0, plain = moves.size(); m < plain; ++m) {
                Try hurt = moves[m];
                hurt.hit = true;
                moves.push_back(hurt);
            }
        }

        for (std::size_t m = 0; m < moves.size() && (won_ < 0 || !stop_at_victory_); ++m) {
            const Move move = moves[m].move;
            const bool hit = moves[m].hit;
            for (bool up_on_landing : {false, true}) {
                if (up_on_landing && (parent.on_ground || move.up)) break;
                restore(parent);
                ++result.expansions;
                const std::uint16_t flags_before = changes_[parent.change].flags;
                bool touched = move.presses > 0;  // something may have changed a cell
                for (int p = 0; p < move.presses; ++p) {
                    const std::uint16_t visible = moves[m].visible[static_cast<std::size_t>(p)];
                    if (visible == SEES_ALL) {
                        on_key_down(s_, platform::Key::space);
                        continue;
                    }
                    // Only what a press took or gave changes the flags hidden from it.
                    const std::uint16_t held = flags_of(s_);
                    set_flags(s_, held & visible);
                    on_key_down(s_, platform::Key::space);
                    const std::uint16_t after = flags_of(s_);
                    set_flags(s_, static_cast<std::uint16_t>((held & ~(visible & ~after)) | (after & ~visible)));
                }
                long frame = parent.frame;
                long interval_calls = parent.interval_calls;
                bool lost = false, landed = false;
                for (int f = 0; f < move.frames; ++f) {
                    if (current_phase(s_, PhaseOrder::won_first) != Phase::playing) break;
                    const bool last = f + 1 == move.frames;
                    run_.io.held_up = move.up || (up_on_landing && last);
                    run_.io.held_left = move.left;
                    run_.io.held_right = move.right;
                    // The interval timer of the frame loop, as a replay plays it.
                    while (interval_call_due(interval_calls, frame)) {
                        ++interval_calls;
                        update_tile_animations(s_);
                    }
                    int invincibility = 0;
                    if (mode_ == Mode::relaxed) {
                        const double x = s_.camera_x + s_.character.x, y = s_.camera_y + s_.character.y;
                        if (limits_.no_hits && damage_under(x, y)) {
                            lost = true;
                            break;
                        }
                        // The game's own invincibility runs as in play; only the hit is chosen,
                        // and only where the game could give one.
                        s_.current_health = s_.max_health;
                        update_invincibility(s_);
                        if (hit && f == 0) {
                            if (s_.invincibility_timer > 0) {
                                lost = true;
                                break;
                            }
                            apply_damage(s_, "Knocked up: ");
                        }
                        invincibility = s_.invincibility_timer;
                        s_.invincibility_timer = ENDLESS_INVINCIBILITY;
                    }
                    update(s_);
                    if (mode_ == Mode::relaxed) s_.invincibility_timer = invincibility;
                    ++frame;
                    // Every pick-up is heard (a key taken again in its colour changes no flag,
                    // but its cell all the same); a heart says so.
                    for (const std::string& line : run_.io.lines)
                        if (line.rfind("Heart", 0) == 0) touched = true;
                    for (const platform::SoundCall& sound : run_.io.sounds)
                        if (std::find(pickup_sounds_.begin(), pickup_sounds_.end(), sound.file) != pickup_sounds_.end())
                            touched = true;
                    run_.io.lines.clear();
                    run_.io.sounds.clear();
                    if (limits_.no_hits && s_.current_health < parent.health) {
                        lost = true;
                        break;
                    }
                    if (!parent.on_ground && s_.on_ground) {
                        landed = true;
                        break;  // landed: choose again from here
                    }
                }
                if (mode_ == Mode::relaxed) s_.current_health = s_.max_health;
                const Phase phase = current_phase(s_, PhaseOrder::won_first);
                if (lost || phase == Phase::game_over) {
                    if (!landed) break;
                    continue;
                }
                touched = touched || flags_of(s_) != flags_before || s_.coins != parent.coins;
                if (touched) current_change_ = scan_changes();
                Node child;
                take(child);
                child.frame = static_cast<std::int32_t>(frame);
                child.interval_calls = static_cast<std::int32_t>(interval_calls);
                child.parent = index;
                child.change = current_change_;
                Move done = move;
                done.frames = static_cast<int>(frame - parent.frame);
                done.up = done.up || up_on_landing;  // held in the frame that landed, so the run holds it too
                child.move = done.code();
                child.hits = static_cast<std::uint8_t>(
                    std::min(255, parent.hits + std::max(0, parent.health - child.health) + (hit ? 1 : 0)));
                if (phase == Phase::won) {
                    offer_pending();
                    nodes_.push_back(child);
                    if (won_ < 0) won_ = static_cast<std::int32_t>(nodes_.size() - 1);
                    break;
                }
                pending_.push_back({key_of(child), child});
                // Up held in the frame that lands jumps at once: a move of its own, but only the
                // complete searches need it, and only when this frame landed.
                if (!complete || !landed || done.frames != 1) break;
            }
        }
        offer_pending();
    }
}

// Replays the run to a state from a fresh start-up and compares what it left with the working
// state as restore() makes it: every cell and every flag.
void Search::check_state(std::int32_t index, const Node& node) {
    restore(node);
    replay::GameRun fresh(run_.folder());
    if (!fresh.started()) return;
    fresh.play(script_to(index, false));
    for (std::size_t r = 0; r < base_.size() && state_error_.empty(); ++r)
        for (std::size_t c = 0; c < base_[r].size() && state_error_.empty(); ++c)
            if (!same_play(fresh.state.text_map.rows[r][c], s_.text_map.rows[r][c]))
                state_error_ = "after " + std::to_string(node.frame) + " frames, the cell at " +
                               at_cell({static_cast<int>(r), static_cast<int>(c)}) + " holds '" +
                               to_utf8(std::u32string(1, s_.text_map.rows[r][c])) + "' where the run left '" +
                               to_utf8(std::u32string(1, fresh.state.text_map.rows[r][c])) + "'";
    if (state_error_.empty() && flags_of(fresh.state) != flags_of(s_))
        state_error_ = "after " + std::to_string(node.frame) + " frames, the inventory is not the run's";
}

}  // namespace solver
