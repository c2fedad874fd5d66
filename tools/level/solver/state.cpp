// The states a search keeps: what a run has changed in the level, a state taken from the game and
// put back into it, and which states are merged as alike.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "level/text_map.h"
#include "player/touch.h"
#include "search.h"

namespace solver {

// The number of the class of changes alike once the cells whose map tile `left_out` holds are
// ignored; two changes of one class play alike from here on.
std::uint32_t Search::class_of(
    std::map<std::pair<std::uint16_t, std::vector<std::pair<CellPos, char32_t>>>, std::uint32_t>& classes,
    std::uint16_t flags, const std::vector<std::pair<CellPos, char32_t>>& cells, bool (*left_out)(char32_t)) {
    std::vector<std::pair<CellPos, char32_t>> kept;
    for (const auto& cell : cells)
        if (!left_out(base_[cell.first.row][cell.first.col])) kept.push_back(cell);
    const auto [at, added] = classes.try_emplace({flags, std::move(kept)}, static_cast<std::uint32_t>(classes.size()));
    return at->second;
}

std::uint32_t Search::intern(std::vector<std::pair<CellPos, char32_t>> cells, std::uint16_t flags) {
    Hash full;
    full.add(static_cast<std::uint64_t>(flags));
    for (const auto& [pos, tile] : cells)
        full.add(static_cast<std::uint64_t>(pos.row) << 40 ^ static_cast<std::uint64_t>(pos.col) << 20 ^ tile);
    std::vector<std::uint32_t>& same_hash = change_index_[full.value];
    for (std::uint32_t id : same_hash)
        if (changes_[id].flags == flags && changes_[id].cells == cells) return id;

    Change change;
    change.flags = flags;
    change.play_class = class_of(play_classes_, flags, cells, is_coin);
    change.relaxed_class =
        class_of(relaxed_classes_, flags, cells, [](char32_t tile) { return is_coin(tile) || tile == HEART_TILE; });
    const auto changed = [&](CellPos pos) {
        return std::any_of(cells.begin(), cells.end(), [&](const auto& cell) { return cell.first == pos; });
    };
    for (int g = 0; g < static_cast<int>(goals_.size()); ++g) {
        Goal& goal = goals_[g];
        Goal::Kind kind;
        int colour = 0;
        classify(goal.tile, kind, colour);
        const bool holds_key = (flags >> (KEY_FLAG + colour)) & 1u;
        const bool holds_gem = (flags >> (GEM_FLAG + colour)) & 1u;
        const bool has_figure = (flags >> (FIGURE_FLAG + colour)) & 1u;
        bool done = changed(goal.cell);
        bool open = !done;
        switch (goal.kind) {
            case Goal::Kind::key: done = done && holds_key; break;
            case Goal::Kind::gem: done = done && (holds_gem || has_figure); break;
            case Goal::Kind::door: open = open && holds_key; break;
            case Goal::Kind::pedestal:
                // Served, not merely gone (a door beneath it or the lever may have cleared its cell).
                done = done && has_figure;
                open = open && holds_gem;
                break;
            case Goal::Kind::lever: break;
        }
        if (done) {
            ++change.progress;
            goal.reached = true;
        } else if (open) {
            change.targets.push_back(g);
        }
    }
    change.cells = std::move(cells);
    changes_.push_back(std::move(change));
    same_hash.push_back(static_cast<std::uint32_t>(changes_.size() - 1));
    return static_cast<std::uint32_t>(changes_.size() - 1);
}

// What the working state's grid and inventory show, compared with the map as loaded. Run only
// after something may have changed a cell (a pick-up, a press), so its cost is rare.
std::uint32_t Search::scan_changes() {
    std::vector<std::pair<CellPos, char32_t>> cells;
    for (std::size_t r = 0; r < base_.size(); ++r) {
        const std::u32string& now = s_.text_map.rows[r];
        const std::u32string& was = base_[r];
        // Most of the grid is as loaded: stretches compared whole skip it at memory speed.
        constexpr std::size_t STRETCH = 32;
        for (std::size_t from = 0; from < was.size(); from += STRETCH) {
            const std::size_t to = std::min(was.size(), from + STRETCH);
            if (std::memcmp(now.data() + from, was.data() + from, (to - from) * sizeof(char32_t)) == 0) continue;
            for (std::size_t c = from; c < to; ++c)
                if (!same_play(now[c], was[c])) cells.push_back({{static_cast<int>(r), static_cast<int>(c)}, now[c]});
        }
    }
    return intern(std::move(cells), flags_of(s_));
}

void Search::take(Node& node) const {
    node.camera_x = s_.camera_x;
    node.camera_y = s_.camera_y;
    node.velocity_y = s_.character_velocity_y;
    node.animation_frame = s_.animation_frame;
    node.on_ground = s_.on_ground;
    node.health = static_cast<std::int16_t>(s_.current_health);
    node.invincibility = s_.invincibility_timer;
    node.coins = static_cast<std::int16_t>(std::min(s_.coins, 30000));
    node.tick_c = static_cast<std::int16_t>(s_.tick_counter_c);
    node.tick_t = static_cast<std::int16_t>(s_.tick_counter_t);
    node.pictures = static_cast<std::uint8_t>((s_.c_state == COIN_ANIMATION.second) | (s_.t_state == TORCH_ANIMATION.second) << 1);
    node.image = static_cast<std::uint8_t>(std::find(pictures_.begin(), pictures_.end(), s_.character.image) -
                                           pictures_.begin());
}

void Search::restore(const Node& node) {
    s_.camera_x = node.camera_x;
    s_.camera_y = node.camera_y;
    s_.character_velocity_y = node.velocity_y;
    s_.animation_frame = node.animation_frame;
    s_.on_ground = node.on_ground;
    s_.current_health = node.health;
    s_.invincibility_timer = node.invincibility;
    s_.coins = node.coins;
    s_.tick_counter_c = node.tick_c;
    s_.tick_counter_t = node.tick_t;
    s_.c_state = (node.pictures & 1) ? COIN_ANIMATION.second : COIN_ANIMATION.first;
    s_.t_state = (node.pictures & 2) ? TORCH_ANIMATION.second : TORCH_ANIMATION.first;
    if (node.image < pictures_.size()) s_.character.image = pictures_[node.image];
    if (node.change != current_change_) {
        for (const auto& [pos, tile] : changes_[current_change_].cells)
            set_cell(s_.text_map, pos.row, pos.col, base_[pos.row][pos.col]);
        for (const auto& [pos, tile] : changes_[node.change].cells) set_cell(s_.text_map, pos.row, pos.col, tile);
        current_change_ = node.change;
    }
    set_flags(s_, changes_[node.change].flags);
    if (mode_ == Mode::relaxed) return;  // it plays without enemies
    for (std::size_t i = 0; i < s_.enemies.size(); ++i) {
        const EnemyPhase& phase = phase_of(i, node.frame);
        Enemy& e = s_.enemies[i];
        e.current_col = phase.current_col;
        e.x = phase.x;
        e.direction = phase.direction;
        e.animation_frame = phase.animation_frame;
        e.move_timer = phase.move_timer;
    }
}

// Where the character is and how it moves, and where the enemies that matter stand; the exact
// search and the phased one also keep the invincibility. Left out: the frame (so waiting where
// nothing moves adds nothing) and the walk picture. The rest is compared by `dominates` among
// the states kept at the same place.
std::uint64_t Search::key_of(const Node& node) {
    Hash h;
    h.add(node.camera_x);
    h.add(node.camera_y);
    h.add(node.velocity_y);
    h.add(static_cast<std::uint64_t>(node.on_ground));
    if (mode_ == Mode::phased || mode_ == Mode::exact) h.add(static_cast<std::uint64_t>(node.invincibility));
    if (mode_ == Mode::relaxed) return h.value;
    for (std::size_t i = 0; i < enemy_start_.size(); ++i) {
        if (!enemy_matters(i, node)) continue;
        const EnemyPhase& phase = phase_of(i, node.frame);
        h.add(static_cast<std::uint64_t>(i));
        h.add(phase.current_col);
        h.add(static_cast<std::uint64_t>(phase.direction + 1));
        if (mode_ == Mode::exact) h.add(static_cast<std::uint64_t>(phase.move_timer));
    }
    return h.value;
}

// Most goals done first; then fewest hits; then frames so far plus twice the frames the
// nearest open goal is away (walking at full speed).
std::uint64_t Search::priority(const Node& node) const {
    const Change& change = changes_[node.change];
    const double x = node.camera_x + s_.character.x, y = node.camera_y + s_.character.y;
    double best = 0;
    if (!change.targets.empty()) {
        best = 1e18;
        for (int g : change.targets) {
            const CellPos cell = goals_[static_cast<std::size_t>(g)].cell;
            const double dx = std::max(0.0, std::abs(cell_centre(cell.col) - x) - tile_size);
            const double dy = std::abs(cell_centre(cell.row) - y);
            best = std::min(best, dx / s_.character_speed + dy / 16);
        }
    }
    const std::uint64_t estimate = static_cast<std::uint64_t>(node.frame + 2 * best);
    const std::uint64_t progress = static_cast<std::uint64_t>(std::min(change.progress, 255));
    return (255 - progress) << 48 | static_cast<std::uint64_t>(std::min<int>(node.hits, 255)) << 40 |
           std::min<std::uint64_t>(estimate, (1ULL << 40) - 1);
}

// Whether a run that made change `more` has done everything one that made `less` has: every key,
// gem and figure held, every cell changed alike (taken coins aside), and nothing more than
// pick-ups taken. A door opened or a lever pulled is not "more": the cell it clears may be one a
// run needs to stand on. Without health (the over-approximation) hearts are left out too, and a
// served pedestal counts as more, since its cell is passable before and after. Gives how many
// hearts it has taken beyond those, or -1 when it has not.
int Search::covers(std::uint32_t more, std::uint32_t less) {
    if (more == less) return 0;
    if (covers_.size() < changes_.size()) covers_.resize(changes_.size());
    std::vector<std::int8_t>& row = covers_[more];
    if (row.size() < changes_.size()) row.resize(changes_.size(), -2);
    if (row[less] > -2) return row[less];
    const Change& a = changes_[more];
    const Change& b = changes_[less];
    bool yes = true;
    for (int colour = 0; colour < 4 && yes; ++colour) {
        const auto has = [&](const Change& c, int flag) { return ((c.flags >> (flag + colour)) & 1u) != 0; };
        yes = (!has(b, KEY_FLAG) || has(a, KEY_FLAG)) && (!has(b, FIGURE_FLAG) || has(a, FIGURE_FLAG)) &&
              (!has(b, GEM_FLAG) || has(a, GEM_FLAG) || has(a, FIGURE_FLAG));
    }
    const bool relaxed = mode_ == Mode::relaxed;
    const auto left_out = [&](CellPos pos) {
        const char32_t tile = base_[pos.row][pos.col];
        return is_coin(tile) || (relaxed && tile == HEART_TILE);
    };
    // Both lists are in row-major order.
    int hearts = 0;
    const auto extra = [&](CellPos pos) {
        const char32_t tile = base_[pos.row][pos.col];
        hearts += tile == HEART_TILE && !relaxed;
        return is_pickup(tile) ||
               (relaxed && std::find(GEM_PEDESTALS.begin(), GEM_PEDESTALS.end(), tile) != GEM_PEDESTALS.end());
    };
    std::size_t i = 0;
    for (const auto& [pos, tile] : b.cells) {
        if (!yes) break;
        if (left_out(pos)) continue;
        for (; yes && i < a.cells.size() && a.cells[i].first < pos; ++i) yes = extra(a.cells[i].first);
        yes = yes && i < a.cells.size() && a.cells[i].first == pos && a.cells[i].second == tile;
        ++i;
    }
    for (; yes && i < a.cells.size(); ++i) yes = extra(a.cells[i].first);
    const int answer = yes ? std::min(hearts, 100) : -1;
    row[less] = static_cast<std::int8_t>(answer);
    return answer;
}

// Whether every enemy that matters stands alike in two states (to the frame of its step in the
// exact search, to its step in the others).
bool Search::same_enemies(const Node& a, const Node& b) {
    if (enemy_start_.empty() || a.frame == b.frame) return true;
    for (std::size_t i = 0; i < enemy_start_.size(); ++i) {
        if (!enemy_matters(i, a) && !enemy_matters(i, b)) continue;
        const EnemyPhase& pa = phase_of(i, a.frame);
        const EnemyPhase& pb = phase_of(i, b.frame);
        if (pa.current_col != pb.current_col || pa.direction != pb.direction) return false;
        if (mode_ == Mode::exact && pa.move_timer != pb.move_timer) return false;
    }
    return true;
}

// A kept state makes a new one at the same place needless when it can do all the new one can.
// The relaxed and the exact searches take only what is proved: the same cells and inventory (taken
// coins aside; and hearts too where no health is kept), and in the exact search at least as much
// health. The quick ones also take a state that has done more and is at least as strong as
// better: more health, or as much with more invincibility (quick) or the same (phased); a heart it
// took that the new one did not must have given it the health the new one could still get from it.
bool Search::dominates(const Node& kept, const Node& child) {
    if (kept.camera_x != child.camera_x || kept.camera_y != child.camera_y || kept.velocity_y != child.velocity_y ||
        kept.on_ground != child.on_ground)
        return false;
    const Change& a = changes_[kept.change];
    const Change& b = changes_[child.change];
    switch (mode_) {
        case Mode::relaxed:
            // A hit is never forced here, so less invincibility only adds choices.
            return kept.invincibility <= child.invincibility &&
                   (a.relaxed_class == b.relaxed_class || covers(kept.change, child.change) >= 0);
        case Mode::exact:
            return a.play_class == b.play_class && kept.invincibility == child.invincibility &&
                   kept.health >= child.health && same_enemies(kept, child);
        case Mode::phased:
            if (kept.invincibility != child.invincibility || !same_enemies(kept, child)) return false;
            break;
        case Mode::quick: break;
    }
    int extra_hearts = covers(kept.change, child.change);
    if (extra_hearts < 0) return false;
    if (limits_.no_hits) extra_hearts = 0;  // health never falls, so a heart can never help
    if (extra_hearts > 0 && kept.health < std::min(s_.max_health, child.health + 2 * extra_hearts)) return false;
    const auto strength = [](const Node& n) { return std::tuple(n.health, n.invincibility, -n.hits); };
    return strength(kept) >= strength(child);
}

// Offers the children of one expansion, in the order they were made. Their slots in the table
// and the nodes kept there are fetched ahead, so that the misses of the cache overlap.
void Search::offer_pending() {
    for (const auto& [key, child] : pending_) seen_.prefetch(key);
    for (const auto& [key, child] : pending_)
        if (const std::int32_t kept = seen_.find(key); kept >= 0)
            __builtin_prefetch(&nodes_[static_cast<std::size_t>(kept)]);
    for (const auto& [key, child] : pending_) offer(key, child);
    pending_.clear();
}

void Search::offer(std::uint64_t key, Node child) {
    std::int32_t& slot = seen_.at(key);
    for (std::int32_t i = slot; i >= 0; i = nodes_[static_cast<std::size_t>(i)].next_alike)
        if (dominates(nodes_[static_cast<std::size_t>(i)], child)) return;
    // The kept states the new one can do all of are not needed any more: they leave the list
    // and are not expanded.
    for (std::int32_t* link = &slot; *link >= 0;) {
        Node& kept = nodes_[static_cast<std::size_t>(*link)];
        if (dominates(child, kept)) {
            kept.superseded = 1;
            *link = kept.next_alike;
        } else {
            link = &kept.next_alike;
        }
    }
    child.next_alike = slot;
    slot = static_cast<std::int32_t>(nodes_.size());
    nodes_.push_back(child);
    open_.emplace(priority(child), slot);
    const double x = child.camera_x + s_.character.x, y = child.camera_y + s_.character.y;
    const auto note = [&](std::vector<std::uint8_t>& cells, double at_x, double at_y) {
        const long long row = cell_index(at_y), col = cell_index(at_x);
        if (row >= 0 && col >= 0 && row < static_cast<long long>(base_.size()) &&
            col < static_cast<long long>(grid_cols_))
            cells[static_cast<std::size_t>(row) * grid_cols_ + static_cast<std::size_t>(col)] = 1;
    };
    note(visited_, x, y);
    for (const Point& corner : touch_corners(x, y)) note(touched_, corner.x, corner.y);
}

}  // namespace solver
