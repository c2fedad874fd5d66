#include "solver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <queue>
#include <random>
#include <unordered_map>

#include "level/enemies.h"
#include "level/text_map.h"
#include "level/tile_animation.h"
#include "player/motion.h"
#include "shell/hooks.h"
#include "state/phases.h"

namespace solver {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// --- Hashing ---------------------------------------------------------------------------------

std::uint64_t mix64(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

struct Hash {
    std::uint64_t value = 0x6a09e667f3bcc909ULL;
    void add(std::uint64_t v) { value = mix64(value ^ (v + 0x9e3779b97f4a7c15ULL)); }
    void add(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        add(bits);
    }
};

// --- What the player holds -------------------------------------------------------------------

// The twelve inventory flags, in a fixed order: keys, gems, figures (each blue, green, red, yellow).
constexpr bool GameState::*FLAGS[12] = {
    &GameState::has_blue_key,      &GameState::has_green_key,    &GameState::has_red_key,
    &GameState::has_yellow_key,    &GameState::has_blue_gem,     &GameState::has_green_gem,
    &GameState::has_red_gem,       &GameState::has_yellow_gem,   &GameState::has_pink_player,
    &GameState::has_purple_player, &GameState::has_green_player, &GameState::has_yellow_player,
};
constexpr int KEY_FLAG = 0, GEM_FLAG = 4, FIGURE_FLAG = 8;

std::uint16_t flags_of(const GameState& state) {
    std::uint16_t bits = 0;
    for (int i = 0; i < 12; ++i)
        if (state.*FLAGS[i]) bits |= static_cast<std::uint16_t>(1u << i);
    return bits;
}
void set_flags(GameState& state, std::uint16_t bits) {
    for (int i = 0; i < 12; ++i) state.*FLAGS[i] = (bits >> i) & 1u;
}

const char* const COLOUR_NAMES[4] = {"blue", "green", "red", "yellow"};

// The colour (0 blue, 1 green, 2 red, 3 yellow) a goal tile belongs to and what kind it is.
bool classify(char32_t tile, Goal::Kind& kind, int& colour) {
    constexpr std::u32string_view KEYS = U"[<({", DOORS = U"]>)}", GEMS = U"VBNM";
    // A pedestal takes the gem of its colour: Q blue, W green, R red, Y yellow.
    constexpr std::u32string_view PEDESTALS = U"QWRY";
    for (auto [tiles, k] : {std::pair{KEYS, Goal::Kind::key}, std::pair{DOORS, Goal::Kind::door},
                            std::pair{GEMS, Goal::Kind::gem}, std::pair{PEDESTALS, Goal::Kind::pedestal}}) {
        const std::size_t at = tiles.find(tile);
        if (at == std::u32string_view::npos) continue;
        kind = k;
        colour = static_cast<int>(at);
        return true;
    }
    return false;
}

bool is_coin(char32_t tile) {
    return tile == U'c' || tile == U'C';
}
bool is_torch(char32_t tile) {
    return tile == U't' || tile == U'T';
}
// Two tiles that differ only in their animation picture play alike.
bool same_play(char32_t a, char32_t b) {
    return a == b || (is_coin(a) && is_coin(b)) || (is_torch(a) && is_torch(b));
}

constexpr CellPos LEVER_CELL{2, 8};

// --- Moves -----------------------------------------------------------------------------------

// One move: optionally a space press, then keys held for a few frames.
struct Move {
    bool up = false, left = false, right = false, space = false;
    int frames = 1;
    std::uint16_t code() const {
        return static_cast<std::uint16_t>(up | left << 1 | right << 2 | space << 3 | frames << 4);
    }
    static Move of(std::uint16_t code) {
        return {(code & 1) != 0, (code & 2) != 0, (code & 4) != 0, (code & 8) != 0, code >> 4};
    }
};

// In the air only the direction matters (Up acts on the ground). A first search chooses it every
// three frames; when that finds no run, a second one chooses it every frame.
constexpr int COARSE_AIR_FRAMES = 3;
constexpr int FINE_AIR_FRAMES = 1;
// The longest wait a move can hold (the frame count of a move has 12 bits).
constexpr int MAX_WAIT_FRAMES = 4000;
// Frames of the victory screen at the end of a run.
constexpr long VICTORY_FRAMES = 30;

// --- Search records --------------------------------------------------------------------------

// The level's cells that differ from the map as loaded, with what the player holds: together
// they are everything a run has changed in the level. Interned: most states share a few.
struct Change {
    std::vector<std::pair<CellPos, char32_t>> cells;
    std::uint16_t flags = 0;
    std::uint64_t play_hash = 0;  // the same without taken coins, which change nothing later
    int progress = 0;             // goals done
    std::vector<int> targets;     // goals that can be done next
};

// A game state as the search keeps it: the fields a frame can change, the rest is shared.
struct Node {
    double camera_x = 0, camera_y = 0, velocity_y = 0, animation_frame = 0;
    std::int32_t frame = 0, interval_calls = 0, parent = -1;
    std::int32_t next_alike = -1;  // the node kept before this one at the same place
    std::uint32_t change = 0;
    std::int16_t health = 0, invincibility = 0, coins = 0, tick_c = 0, tick_t = 0;
    std::uint16_t move = 0;
    std::uint8_t on_ground = 0, image = 0, pictures = 0, hits = 0;
};

// Where each enemy stands in frame N: enemies walk their patrols whatever the player does, so
// this depends on the frame alone and is computed once.
struct EnemyPhase {
    double current_col = 0, x = 0;
    int direction = 1, animation_frame = 0, move_timer = 0;
};

// An open-addressing table from a state's hash to the node kept for it.
class Seen {
public:
    Seen() { resize(1u << 16); }
    // The slot for `key`: its node, or -1 when the key is new.
    std::int32_t& at(std::uint64_t key) {
        if (2 * (count_ + 1) > keys_.size()) resize(keys_.size() * 2);
        key |= 1;  // 0 marks an empty slot
        std::size_t i = key & (keys_.size() - 1);
        while (keys_[i] != 0 && keys_[i] != key) i = (i + 1) & (keys_.size() - 1);
        if (keys_[i] == 0) {
            keys_[i] = key;
            nodes_[i] = -1;
            ++count_;
        }
        return nodes_[i];
    }

private:
    void resize(std::size_t size) {
        std::vector<std::uint64_t> keys(size, 0);
        std::vector<std::int32_t> nodes(size, -1);
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            if (keys_[i] == 0) continue;
            std::size_t j = keys_[i] & (size - 1);
            while (keys[j] != 0) j = (j + 1) & (size - 1);
            keys[j] = keys_[i];
            nodes[j] = nodes_[i];
        }
        keys_.swap(keys);
        nodes_.swap(nodes);
    }
    std::vector<std::uint64_t> keys_;
    std::vector<std::int32_t> nodes_;
    std::size_t count_ = 0;
};

class Search {
public:
    Search(replay::GameRun& run, const Limits& limits, int air_frames)
        : run_(run), s_(run.state), limits_(limits), air_frames_(air_frames) {}
    Result run();

private:
    void find_goals();
    std::uint32_t intern(std::vector<std::pair<CellPos, char32_t>> cells, std::uint16_t flags);
    std::uint32_t scan_changes();
    void take(Node& node) const;
    void restore(const Node& node);
    const EnemyPhase* enemies_at(long frame);
    std::uint64_t key_of(const Node& node);
    int covers(std::uint32_t more, std::uint32_t less);
    bool dominates(const Node& kept, const Node& child);
    std::uint64_t priority(const Node& node) const;
    void offer(Node child);
    bool near_use_target(const Node& node) const;
    bool enemy_near(const Enemy& enemy, const Node& node) const;
    int frames_to_enemy_step(const Node& node);
    replay::Script script_to(std::int32_t index) const;

    replay::GameRun& run_;
    GameState& s_;
    Limits limits_;
    int air_frames_;

    std::vector<std::u32string> base_;  // the map as loaded
    std::vector<Goal> goals_;
    std::vector<Change> changes_;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> change_index_;
    std::vector<std::vector<std::int8_t>> covers_;  // covers(a, b) once known; -2 not yet
    std::uint32_t current_change_ = 0;              // what the working state's grid shows now

    std::vector<Enemy> enemy_start_;
    std::vector<EnemyPhase> enemy_table_;  // frame-major
    GameState enemy_clock_;
    long enemy_frames_ = 0;

    std::vector<std::string> pictures_;
    std::vector<Node> nodes_;
    Seen seen_;
    std::priority_queue<std::pair<std::uint64_t, std::int32_t>, std::vector<std::pair<std::uint64_t, std::int32_t>>,
                        std::greater<>>
        open_;
    std::vector<std::uint8_t> visited_;  // cells the character has stood in
    std::size_t grid_cols_ = 0;
    std::int32_t won_ = -1;
};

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
    if (cell_at(s_.text_map, LEVER_CELL.row, LEVER_CELL.col) == U'o') {
        Goal lever;
        lever.kind = Goal::Kind::lever;
        lever.tile = U'o';
        lever.cell = LEVER_CELL;
        goals_.push_back(lever);
    }
}

std::uint32_t Search::intern(std::vector<std::pair<CellPos, char32_t>> cells, std::uint16_t flags) {
    Hash full, play;
    full.add(static_cast<std::uint64_t>(flags));
    play.add(static_cast<std::uint64_t>(flags));
    for (const auto& [pos, tile] : cells) {
        const std::uint64_t v =
            static_cast<std::uint64_t>(pos.row) << 40 ^ static_cast<std::uint64_t>(pos.col) << 20 ^ tile;
        full.add(v);
        if (!is_coin(base_[pos.row][pos.col])) play.add(v);
    }
    std::vector<std::uint32_t>& same_hash = change_index_[full.value];
    for (std::uint32_t id : same_hash)
        if (changes_[id].flags == flags && changes_[id].cells == cells) return id;

    Change change;
    change.flags = flags;
    change.play_hash = play.value;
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
            case Goal::Kind::pedestal: open = open && holds_gem; break;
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
        for (std::size_t c = 0; c < was.size(); ++c)
            if (!same_play(now[c], was[c])) cells.push_back({{static_cast<int>(r), static_cast<int>(c)}, now[c]});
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
    node.invincibility = static_cast<std::int16_t>(s_.invincibility_timer);
    node.coins = static_cast<std::int16_t>(s_.coins);
    node.tick_c = static_cast<std::int16_t>(s_.tick_counter_c);
    node.tick_t = static_cast<std::int16_t>(s_.tick_counter_t);
    node.pictures = static_cast<std::uint8_t>((s_.c_state == U'C') | (s_.t_state == U'T') << 1);
    node.image = static_cast<std::uint8_t>(std::find(pictures_.begin(), pictures_.end(), s_.character.image) -
                                           pictures_.begin());
}

const EnemyPhase* Search::enemies_at(long frame) {
    const std::size_t count = enemy_start_.size();
    if (count == 0) return nullptr;
    while (enemy_frames_ <= frame) {
        for (const Enemy& e : enemy_clock_.enemies)
            enemy_table_.push_back({e.current_col, e.x, e.direction, e.animation_frame, e.move_timer});
        update_enemies(enemy_clock_);
        ++enemy_frames_;
    }
    return &enemy_table_[static_cast<std::size_t>(frame) * count];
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
    s_.c_state = (node.pictures & 1) ? U'C' : U'c';
    s_.t_state = (node.pictures & 2) ? U'T' : U't';
    if (node.image < pictures_.size()) s_.character.image = pictures_[node.image];
    if (node.change != current_change_) {
        for (const auto& [pos, tile] : changes_[current_change_].cells)
            set_cell(s_.text_map, pos.row, pos.col, base_[pos.row][pos.col]);
        for (const auto& [pos, tile] : changes_[node.change].cells) set_cell(s_.text_map, pos.row, pos.col, tile);
        current_change_ = node.change;
    }
    set_flags(s_, changes_[node.change].flags);
    if (const EnemyPhase* phase = enemies_at(node.frame)) {
        for (std::size_t i = 0; i < s_.enemies.size(); ++i) {
            Enemy& e = s_.enemies[i];
            e.current_col = phase[i].current_col;
            e.x = phase[i].x;
            e.direction = phase[i].direction;
            e.animation_frame = phase[i].animation_frame;
            e.move_timer = phase[i].move_timer;
        }
    }
}

// An enemy whose patrol passes within 6 columns and 4 rows of the character.
bool Search::enemy_near(const Enemy& e, const Node& node) const {
    const double x = node.camera_x + s_.character.x, y = node.camera_y + s_.character.y;
    const double left = cell_edge(std::min(e.col_start, e.col_end)) - 6 * tile_size;
    const double right = cell_edge(std::max(e.col_start, e.col_end) + 1) + 6 * tile_size;
    return x >= left && x <= right && std::abs(y - e.y) <= 4 * tile_size;
}

// How long to stand still until an enemy near the character takes its next step: a shorter wait
// would come back to a state already seen. 0 when no enemy is near.
int Search::frames_to_enemy_step(const Node& node) {
    const EnemyPhase* phase = enemies_at(node.frame);
    int wait = 0;
    for (std::size_t i = 0; phase && i < enemy_start_.size(); ++i) {
        if (!enemy_near(enemy_start_[i], node)) continue;
        const int due = std::clamp(enemy_start_[i].speed - phase[i].move_timer, 1, MAX_WAIT_FRAMES);
        wait = wait == 0 ? due : std::min(wait, due);
    }
    return wait;
}

// Where the character is and how it moves, and where the enemies near it are in their patrols.
// Left out: the frame (so waiting where nothing moves adds nothing), the enemies far from the
// character (they come round again) and the walk picture. What the run has done, its health and
// its invincibility are compared by `dominates` among the states kept at the same place.
std::uint64_t Search::key_of(const Node& node) {
    Hash h;
    h.add(node.camera_x);
    h.add(node.camera_y);
    h.add(node.velocity_y);
    h.add(static_cast<std::uint64_t>(node.on_ground));
    if (const EnemyPhase* phase = enemies_at(node.frame)) {
        for (std::size_t i = 0; i < enemy_start_.size(); ++i) {
            if (!enemy_near(enemy_start_[i], node)) continue;
            h.add(static_cast<std::uint64_t>(i));
            h.add(phase[i].current_col);
            h.add(static_cast<std::uint64_t>(phase[i].direction + 1));
        }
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
// gem and figure held, every cell changed alike (taken coins aside). Gives how many hearts it has
// taken beyond those, or -1 when it has not.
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
    // Both lists are in row-major order.
    int hearts = 0;
    const auto is_heart = [&](CellPos pos) { return base_[pos.row][pos.col] == U's'; };
    std::size_t i = 0;
    for (const auto& [pos, tile] : b.cells) {
        if (!yes) break;
        if (is_coin(base_[pos.row][pos.col])) continue;
        for (; i < a.cells.size() && a.cells[i].first < pos; ++i) hearts += is_heart(a.cells[i].first);
        yes = i < a.cells.size() && a.cells[i].first == pos && a.cells[i].second == tile;
        ++i;
    }
    for (; yes && i < a.cells.size(); ++i) hearts += is_heart(a.cells[i].first);
    const int answer = yes ? std::min(hearts, 100) : -1;
    row[less] = static_cast<std::int8_t>(answer);
    return answer;
}

// A kept state makes a new one at the same place needless when it has done at least as much and
// is at least as strong: more health, or as much with more invincibility, or as much of both after
// fewer hits; a heart it took that the new one did not must have given it the health the new one
// could still get from it. Doing more is taken to be never worse (see the README for where not).
bool Search::dominates(const Node& kept, const Node& child) {
    int extra_hearts = covers(kept.change, child.change);
    if (extra_hearts < 0) return false;
    if (limits_.no_hits) extra_hearts = 0;  // health never falls, so a heart can never help
    if (extra_hearts > 0 && kept.health < std::min(s_.max_health, child.health + 2 * extra_hearts)) return false;
    const auto strength = [](const Node& n) { return std::tuple(n.health, n.invincibility, -n.hits); };
    return strength(kept) >= strength(child);
}

void Search::offer(Node child) {
    std::int32_t& slot = seen_.at(key_of(child));
    for (std::int32_t i = slot; i >= 0; i = nodes_[static_cast<std::size_t>(i)].next_alike)
        if (dominates(nodes_[static_cast<std::size_t>(i)], child)) return;
    child.next_alike = slot;
    slot = static_cast<std::int32_t>(nodes_.size());
    nodes_.push_back(child);
    open_.emplace(priority(child), slot);
    const long long row = cell_index(child.camera_y + s_.character.y);
    const long long col = cell_index(child.camera_x + s_.character.x);
    if (row >= 0 && col >= 0 && row < static_cast<long long>(base_.size()) && col < static_cast<long long>(grid_cols_))
        visited_[static_cast<std::size_t>(row) * grid_cols_ + static_cast<std::size_t>(col)] = 1;
}

// A press of the space bar can only act beside a door whose key is held, a pedestal whose gem is
// held, or the lever.
bool Search::near_use_target(const Node& node) const {
    const double x = node.camera_x + s_.character.x, y = node.camera_y + s_.character.y;
    for (int g : changes_[node.change].targets) {
        const Goal& goal = goals_[static_cast<std::size_t>(g)];
        if (goal.kind != Goal::Kind::door && goal.kind != Goal::Kind::pedestal && goal.kind != Goal::Kind::lever)
            continue;
        if (std::abs(cell_centre(goal.cell.col) - x) < 2 * tile_size &&
            std::abs(cell_centre(goal.cell.row) - y) < 2 * tile_size)
            return true;
    }
    return false;
}

replay::Script Search::script_to(std::int32_t index) const {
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
        if (move.space) press(platform::Key::space);
        hold({move.up, move.left, move.right}, move.frames);
    }
    // A few frames of the victory screen, so that a replay shows it.
    hold({}, VICTORY_FRAMES);
    return script;
}

Result Search::run() {
    const auto started = Clock::now();
    Result result;
    pictures_ = character_pictures();
    base_ = s_.text_map.rows;
    for (const std::u32string& row : base_) grid_cols_ = std::max(grid_cols_, row.size());
    visited_.assign(base_.size() * grid_cols_, 0);
    find_goals();
    enemy_start_ = s_.enemies;
    enemy_clock_.enemies = s_.enemies;
    run_.io.keep_draws = false;

    // The title press, then the search from the first playing frame.
    run_.press(platform::Key::space);
    current_change_ = scan_changes();
    Node root;
    take(root);
    root.change = current_change_;
    offer(root);

    long frame_limit_check = 0;
    bool out_of_limits = false;
    while (!open_.empty() && won_ < 0) {
        if (++frame_limit_check % 512 == 0) {
            const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
            if (seconds > limits_.max_seconds || static_cast<long>(nodes_.size()) > limits_.max_states) {
                out_of_limits = true;
                break;
            }
        }
        const std::int32_t index = open_.top().second;
        open_.pop();
        const Node parent = nodes_[static_cast<std::size_t>(index)];

        Move moves[9];
        int count = 0;
        if (parent.on_ground) {
            for (bool up : {false, true}) {
                moves[count++] = {up, false, false, false, 1};
                moves[count++] = {up, true, false, false, 1};
                moves[count++] = {up, false, true, false, 1};
            }
        } else {
            moves[count++] = {false, false, false, false, air_frames_};
            moves[count++] = {false, true, false, false, air_frames_};
            moves[count++] = {false, false, true, false, air_frames_};
        }
        if (parent.on_ground) {
            // Standing still until a nearby enemy moves: without it waiting would never pass the
            // merging, which sees the same place and the same enemy positions frame after frame.
            if (const int wait = frames_to_enemy_step(parent); wait > 1)
                moves[count++] = {false, false, false, false, wait};
        }
        if (near_use_target(parent)) moves[count++] = {false, false, false, true, 1};

        for (int m = 0; m < count && won_ < 0; ++m) {
            const Move move = moves[m];
            restore(parent);
            ++result.expansions;
            const std::uint16_t flags_before = changes_[parent.change].flags;
            bool touched = move.space;  // something may have changed a cell
            if (move.space) on_key_down(s_, platform::Key::space);
            long frame = parent.frame;
            long interval_calls = parent.interval_calls;
            bool lost = false;
            for (int f = 0; f < move.frames; ++f) {
                if (current_phase(s_) != Phase::playing) break;
                run_.io.held_up = move.up;
                run_.io.held_left = move.left;
                run_.io.held_right = move.right;
                // The interval timer of the frame loop, as a replay plays it.
                while (15 * (interval_calls + 1) <= 2 * frame) {
                    ++interval_calls;
                    update_tile_animations(s_);
                }
                update(s_);
                ++frame;
                for (const std::string& line : run_.io.lines)
                    if (line.rfind("Heart", 0) == 0) touched = true;
                run_.io.lines.clear();
                run_.io.sounds.clear();
                if (limits_.no_hits && s_.current_health < parent.health) {
                    lost = true;
                    break;
                }
                if (!parent.on_ground && s_.on_ground) break;  // landed: choose again from here
            }
            const Phase phase = current_phase(s_);
            if (lost || phase == Phase::game_over) continue;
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
            child.move = done.code();
            child.hits = static_cast<std::uint8_t>(parent.hits + std::max(0, parent.health - child.health));
            if (phase == Phase::won) {
                nodes_.push_back(child);
                won_ = static_cast<std::int32_t>(nodes_.size() - 1);
                break;
            }
            offer(child);
        }
    }

    result.states = static_cast<long>(nodes_.size());
    result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (won_ >= 0) {
        const Node& end = nodes_[static_cast<std::size_t>(won_)];
        result.script = script_to(won_);
        result.frames = end.frame;
        result.hits = end.hits;
        result.coins = end.coins;
        result.won = true;
    } else {
        result.exhausted = !out_of_limits;
    }
    // The nearest cell the character reached to each goal left undone.
    for (Goal& goal : goals_) {
        if (goal.reached) continue;
        long best = -1;
        for (std::size_t r = 0; r < base_.size(); ++r) {
            for (std::size_t c = 0; c < grid_cols_; ++c) {
                if (!visited_[r * grid_cols_ + c]) continue;
                const long dr = static_cast<long>(r) - goal.cell.row, dc = static_cast<long>(c) - goal.cell.col;
                const long d = dr * dr + dc * dc;
                if (best < 0 || d < best) {
                    best = d;
                    goal.nearest = {static_cast<int>(r), static_cast<int>(c)};
                }
            }
        }
    }
    result.goals = goals_;
    return result;
}

// A level folder as a game can start from it: the game plays without enemies when enemy.txt is
// missing, but a run's folder is made from both files, so a copy with an empty list stands in.
class LevelFolder {
public:
    explicit LevelFolder(const fs::path& folder) {
        std::error_code error;
        path_ = fs::absolute(folder, error);
        if (fs::exists(path_ / "enemy.txt", error) || !fs::exists(path_ / MAP_FILE, error)) return;
        std::random_device seed;
        staged_ = fs::temp_directory_path() / ("ff-solve-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(staged_);
        fs::copy_file(path_ / MAP_FILE, staged_ / MAP_FILE);
        std::ofstream(staged_ / "enemy.txt");
        path_ = staged_;
    }
    ~LevelFolder() {
        std::error_code ignored;
        if (!staged_.empty()) fs::remove_all(staged_, ignored);
    }
    LevelFolder(const LevelFolder&) = delete;
    LevelFolder& operator=(const LevelFolder&) = delete;
    const fs::path& path() const { return path_; }
    static constexpr const char* MAP_FILE = "textova_mapa.txt";

private:
    fs::path path_, staged_;
};

const char* phase_name(Phase phase) {
    switch (phase) {
        case Phase::title: return "on the title screen";
        case Phase::playing: return "still playing";
        case Phase::game_over: return "on the game-over screen";
        case Phase::won: return "on the victory screen";
    }
    return "";
}

std::string at_cell(CellPos cell) {
    return "row " + std::to_string(cell.row) + ", column " + std::to_string(cell.col);
}

}  // namespace

std::string Goal::name() const {
    Goal::Kind k;
    int colour = 0;
    if (kind == Kind::lever) return "the lever";
    classify(tile, k, colour);
    const std::string c = COLOUR_NAMES[colour];
    switch (kind) {
        case Kind::key: return "the " + c + " key";
        case Kind::door: return "the " + c + " door";
        case Kind::gem: return "the " + c + " gem";
        case Kind::pedestal: return "the " + c + " gem's pedestal " + to_utf8(std::u32string(1, tile));
        case Kind::lever: break;
    }
    return "the lever";
}

std::string verify_run(const fs::path& folder, const replay::Script& script) {
    try {
        LevelFolder level(folder);
        replay::GameRun run(level.path());
        if (!run.started()) return "the level does not start: " + run.start_error();
        run.io.keep_draws = false;
        run.play(script, [](replay::GameRun& r) { r.io.lines.clear(); });
        const Phase phase = current_phase(run.state);
        if (phase == Phase::won && run.state.win_timer > 0) return {};
        return std::string("the replay ends ") + phase_name(phase) + " with health " +
               std::to_string(run.state.current_health);
    } catch (const std::exception& error) {
        return error.what();
    }
}

Result solve(const fs::path& folder, const Limits& limits) {
    Result result;
    std::error_code error;
    if (!fs::is_regular_file(fs::absolute(folder, error) / LevelFolder::MAP_FILE, error)) {
        result.start_error = "there is no " + std::string(LevelFolder::MAP_FILE) + " in " + folder.string();
        return result;
    }
    const auto started = std::chrono::steady_clock::now();
    try {
        LevelFolder level(folder);
        for (const int air_frames : {COARSE_AIR_FRAMES, FINE_AIR_FRAMES}) {
            Limits pass = limits;
            pass.max_seconds =
                limits.max_seconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            if (air_frames == FINE_AIR_FRAMES && pass.max_seconds <= 0) break;
            replay::GameRun run(level.path());
            if (!run.started()) {
                result.start_error = "the level does not start: " + run.start_error();
                return result;
            }
            Search search(run, pass, air_frames);
            Result found = search.run();
            if (air_frames == COARSE_AIR_FRAMES) {
                result = std::move(found);
            } else {
                // The finer search decides; what either reached counts as reached.
                for (std::size_t g = 0; g < found.goals.size() && g < result.goals.size(); ++g) {
                    const Goal& coarse = result.goals[g];
                    Goal& fine = found.goals[g];
                    const auto distance = [](const Goal& goal) {
                        const long dr = goal.nearest.row - goal.cell.row, dc = goal.nearest.col - goal.cell.col;
                        return dr * dr + dc * dc;
                    };
                    if (!coarse.reached && !fine.reached && distance(coarse) < distance(fine))
                        fine.nearest = coarse.nearest;
                    fine.reached = fine.reached || coarse.reached;
                }
                found.states += result.states;
                found.expansions += result.expansions;
                found.seconds += result.seconds;
                found.coarse_exhausted = true;
                result = std::move(found);
            }
            if (result.won || !result.exhausted) break;
        }
    } catch (const std::exception& failure) {
        result.start_error = failure.what();
        return result;
    }
    if (result.won) {
        result.verify_error = verify_run(folder, result.script);
        result.won = result.verify_error.empty();
    }
    return result;
}

std::string describe_unreached(const Result& result, const Goal& goal) {
    std::string text = goal.name() + " at " + at_cell(goal.cell);
    Goal::Kind kind;
    int colour = 0;
    const bool coloured = classify(goal.tile, kind, colour);
    const auto taken = [&](Goal::Kind wanted) {
        return std::any_of(result.goals.begin(), result.goals.end(), [&](const Goal& other) {
            Goal::Kind k;
            int c = 0;
            return other.reached && classify(other.tile, k, c) && k == wanted && c == colour;
        });
    };
    if (coloured && goal.kind == Goal::Kind::door && !taken(Goal::Kind::key))
        text += std::string(" was never opened: no ") + COLOUR_NAMES[colour] + " key was taken";
    else if (coloured && goal.kind == Goal::Kind::pedestal && !taken(Goal::Kind::gem))
        text += std::string(" was never served: no ") + COLOUR_NAMES[colour] + " gem was taken";
    else
        text += " is out of reach";
    return text + " (the nearest point reached is " + at_cell(goal.nearest) + ")";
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
    const std::string search = std::to_string(result.states) + " states, " + std::to_string(result.expansions) +
                               " moves tried, " + seconds(result.seconds);
    if (result.won) {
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
    out << (result.exhausted ? "This level cannot be won: no run reaches the victory screen"
                             : "No winning run found within the limits")
        << " (" << search << ").\n";
    if (result.exhausted)
        out << "Every state the search could reach was explored, with moves chosen every frame (states that differ "
               "only in what is left out of its comparison are taken as one).\n";
    else if (result.coarse_exhausted)
        out << "A first search, with moves in the air chosen every three frames, explored every state it could "
               "reach; the search with moves chosen every frame stopped at the limits.\n";
    std::vector<const Goal*> done, missed;
    for (const Goal& goal : result.goals) (goal.reached ? done : missed).push_back(&goal);
    if (!done.empty()) {
        out << "Reached:\n";
        for (const Goal* goal : done) out << "  " << goal->name() << " at " << at_cell(goal->cell) << "\n";
    }
    if (!missed.empty()) {
        out << "Not reached:\n";
        for (const Goal* goal : missed) out << "  " << describe_unreached(result, *goal) << "\n";
    }
}

}  // namespace solver
