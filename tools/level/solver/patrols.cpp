// The enemies as a search sees them: each one's walk frame by frame, computed once, which of them
// matter to a state, and where a hit may come from.

#include <algorithm>
#include <cmath>
#include <limits>

#include "level/enemies.h"
#include "level/text_map.h"
#include "player/touch.h"
#include "search.h"

namespace solver {

void Search::follow_patrols() {
    constexpr long LONGEST_ROUND = 1 << 20;
    walker_.enemies.resize(1);
    for (const Enemy& start : enemy_start_) {
        Track track;
        track.now = start;
        Enemy& e = walker_.enemies[0];
        e = start;
        long frames = 0;
        do {
            update_enemies(walker_);
            ++frames;
        } while (frames < LONGEST_ROUND && !(e.current_col == start.current_col && e.direction == start.direction &&
                                             e.move_timer == start.move_timer));
        track.round = frames < LONGEST_ROUND;
        if (track.round) {
            e = start;
            for (long f = 0; f < frames; ++f) {
                track.phases.push_back({e.current_col, e.x, e.direction, e.animation_frame, e.move_timer});
                update_enemies(walker_);
            }
        }
        tracks_.push_back(std::move(track));
    }
}

const EnemyPhase& Search::phase_of(std::size_t enemy, long frame) {
    Track& track = tracks_[enemy];
    if (track.round) return track.phases[static_cast<std::size_t>(frame) % track.phases.size()];
    while (static_cast<long>(track.phases.size()) <= frame) {
        const Enemy& e = track.now;
        track.phases.push_back({e.current_col, e.x, e.direction, e.animation_frame, e.move_timer});
        walker_.enemies.assign(1, track.now);
        update_enemies(walker_);
        track.now = walker_.enemies[0];
    }
    return track.phases[static_cast<std::size_t>(frame)];
}

// How far each enemy's patrol reaches, from its own walk: the game's patrol step run until the
// enemy is back where and as it started, one step a frame (its speed only spaces the steps out).
// A patrol too long to walk through here is taken to cover its whole row.
void Search::find_patrol_reach() {
    constexpr long LONGEST_WALK = 1 << 20;
    for (const Enemy& start : enemy_start_) {
        GameState walker;
        walker.enemies = {start};
        Enemy& e = walker.enemies[0];
        e.speed = 1;
        e.move_timer = 0;
        double left = e.x, right = e.x;
        long steps = 0;
        do {
            update_enemies(walker);
            left = std::min(left, e.x);
            right = std::max(right, e.x);
        } while (++steps < LONGEST_WALK && !(e.current_col == start.current_col && e.direction == start.direction));
        if (steps == LONGEST_WALK) {
            left = -std::numeric_limits<double>::infinity();
            right = std::numeric_limits<double>::infinity();
        }
        patrol_reach_.push_back({left, right});
    }
    touchable_.assign(enemy_start_.size(), 0);
}

// Spikes or lava under a touch corner, as the game's damage check sees them.
bool Search::damage_under(double x, double y) const {
    for (const Point& corner : touch_corners(x, y))
        if (is_damage_tile(get_tile_at_world_pos(s_, corner.x, corner.y))) return true;
    return false;
}

// Whether something could hurt the character at (x, y) in some frame: spikes under it, or an
// enemy whose patrol passes within the game's contact distance. Notes the enemies that could.
bool Search::may_be_hit(double x, double y) {
    bool hit = damage_under(x, y);
    for (std::size_t i = 0; i < enemy_start_.size(); ++i) {
        const Enemy& e = enemy_start_[i];
        if (std::abs(y - e.y) >= tile_size) continue;
        if (x <= patrol_reach_[i].first - tile_size || x >= patrol_reach_[i].second + tile_size) continue;
        touchable_[i] = 1;
        hit = true;
    }
    return hit;
}

// Whether enemy `i`'s place in its patrol is part of a state's key.
bool Search::enemy_matters(std::size_t i, const Node& node) const {
    switch (mode_) {
        case Mode::relaxed: return false;
        case Mode::quick: return enemy_near(enemy_start_[i], node);
        // Finding runs, not proving: the enemies far off wait until the character comes near.
        case Mode::phased: return (relevant_.empty() || relevant_[i]) && enemy_near(enemy_start_[i], node);
        case Mode::exact: return relevant_.empty() || relevant_[i];
    }
    return true;
}

// An enemy whose patrol passes within 6 columns and 4 rows of the character.
bool Search::enemy_near(const Enemy& e, const Node& node) const {
    const double x = node.camera_x + s_.character.x, y = node.camera_y + s_.character.y;
    const double left = cell_edge(std::min(e.col_start, e.col_end)) - 6 * tile_size;
    // In doubles: the last column a patrol may name is the largest int.
    const double right = cell_edge(std::max(e.col_start, e.col_end) + 1.0) + 6 * tile_size;
    return x >= left && x <= right && std::abs(y - e.y) <= 4 * tile_size;
}

// How long to stand still until an enemy that matters takes its next step: a shorter wait would
// come back to a state already seen. 0 when no enemy matters.
int Search::frames_to_enemy_step(const Node& node) {
    int wait = 0;
    for (std::size_t i = 0; i < enemy_start_.size(); ++i) {
        if (!enemy_matters(i, node)) continue;
        const int due = std::clamp(enemy_start_[i].speed - phase_of(i, node.frame).move_timer, 1, MAX_WAIT_FRAMES);
        wait = wait == 0 ? due : std::min(wait, due);
    }
    return wait;
}

}  // namespace solver
