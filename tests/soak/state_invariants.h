#pragma once
// What must hold of a running game after every frame, whatever the input and the level. Shared by
// the soak and the pipeline fuzzer, so it depends on the game's headers only.

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "level/utf8.h"
#include "state/game_state.h"

namespace invariants {

// What a load fixed for the rest of the game: the row lengths and each enemy's height.
struct Baseline {
    std::vector<std::size_t> row_lengths;
    std::vector<double> enemy_y;
};

inline Baseline take_baseline(const TextMap& map, const std::vector<Enemy>& enemies) {
    Baseline b;
    for (const auto& row : map.rows) b.row_lengths.push_back(row.size());
    for (const Enemy& e : enemies) b.enemy_y.push_back(e.y);
    return b;
}

// The columns an enemy can stand on. It starts at col_start walking right and turns on the step
// that reaches an end; with col_end at or left of col_start its first step (half a tile right)
// already turns it, and it then swings between col_end - 0.5 and col_end.
inline std::pair<double, double> patrol_bounds(const Enemy& e) {
    if (e.col_end > e.col_start) return {e.col_start, e.col_end};
    return {e.col_end - 0.5, e.col_start + 0.5};
}

namespace detail {
inline bool cells_exist(const TextMap& map, const std::vector<CellPos>& cells) {
    for (const CellPos& pos : cells)
        if (pos.row < 0 || static_cast<std::size_t>(pos.row) >= map.rows.size() || pos.col < 0 ||
            static_cast<std::size_t>(pos.col) >= map.rows[static_cast<std::size_t>(pos.row)].size())
            return false;
    return true;
}
}  // namespace detail

// Gives the first thing that does not hold, or an empty text.
inline std::string check(const GameState& s, const Baseline& b) {
    using std::to_string;
    if (s.current_health < 0 || s.current_health > s.max_health || s.max_health != 10)
        return "health " + to_string(s.current_health) + " of " + to_string(s.max_health);
    if (s.text_map.rows.size() != b.row_lengths.size())
        return "row count " + to_string(s.text_map.rows.size()) + ", loaded " + to_string(b.row_lengths.size());
    for (std::size_t r = 0; r < b.row_lengths.size(); ++r)
        if (s.text_map.rows[r].size() != b.row_lengths[r])
            return "row " + to_string(r) + " has " + to_string(s.text_map.rows[r].size()) + " cells, loaded " +
                   to_string(b.row_lengths[r]);
    // The animation writes through these lists without a bounds check of its own.
    if (!detail::cells_exist(s.text_map, s.text_map.coin_cells) ||
        !detail::cells_exist(s.text_map, s.text_map.torch_cells))
        return "an animated-cell index points outside the grid";
    for (const auto& cells : s.text_map.pedestal_cells)
        if (!detail::cells_exist(s.text_map, cells)) return "a pedestal index points outside the grid";
    for (double v : {s.camera_x, s.camera_y, s.character_velocity_y, s.animation_frame})
        if (!std::isfinite(v)) return "a position or speed of the character is not finite";
    if (s.invincibility_timer < 0 || s.invincibility_timer > 96)
        return "invincibility timer " + to_string(s.invincibility_timer);
    if (s.coins < 0 || s.game_over_timer < 0 || s.win_timer < 0) return "a counter went below zero";
    if ((s.c_state != U'c' && s.c_state != U'C') || (s.t_state != U't' && s.t_state != U'T') || s.tick_counter_c < 0 ||
        s.tick_counter_c >= 6 || s.tick_counter_t < 0 || s.tick_counter_t >= 3)
        return "tile animation state out of its cycle";
    if (s.enemies.size() != b.enemy_y.size())
        return to_string(s.enemies.size()) + " enemies, loaded " + to_string(b.enemy_y.size());
    for (std::size_t i = 0; i < s.enemies.size(); ++i) {
        const Enemy& e = s.enemies[i];
        const std::string which = "enemy " + to_string(i) + " (" + e.type + "): ";
        if (e.y != b.enemy_y[i] || e.y != static_cast<double>(e.row) * 64 + 32) return which + "y changed";
        if (!std::isfinite(e.x) || !std::isfinite(e.current_col)) return which + "position not finite";
        const auto [lo, hi] = patrol_bounds(e);
        if (e.current_col < lo || e.current_col > hi)
            return which + "current_col " + to_string(e.current_col) + " outside [" + to_string(lo) + ", " +
                   to_string(hi) + "]";
        if (e.x != e.current_col * 64 + 32) return which + "x does not follow current_col";
        if (e.direction != 1 && e.direction != -1) return which + "direction " + to_string(e.direction);
        if (e.move_timer < 0 || (e.speed > 0 && e.move_timer >= e.speed) || (e.speed <= 0 && e.move_timer != 0))
            return which + "move_timer " + to_string(e.move_timer) + " for speed " + to_string(e.speed);
        if (e.animation_frame < 0) return which + "animation step counter went negative";
    }
    return {};
}

// A diagnostic line must stay one line of text: valid UTF-8, no line break or other control
// character of its own (whatever a file held comes out escaped).
inline bool is_one_clean_line(const std::string& line) {
    if (line.empty() || find_invalid_utf8(line) != std::string::npos) return false;
    for (unsigned char c : line)
        if (c < 0x20 || c == 0x7F) return false;
    return line.find("\xc2\x85") == std::string::npos && line.find("\xe2\x80\xa8") == std::string::npos &&
           line.find("\xe2\x80\xa9") == std::string::npos;
}

}  // namespace invariants
