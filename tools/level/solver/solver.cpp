#include "solver.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <random>
#include <unordered_map>

#include "level/enemies.h"
#include "level/legend.h"
#include "level/text_map.h"
#include "level/tile_animation.h"
#include "player/damage.h"
#include "player/motion.h"
#include "player/pickups.h"
#include "player/touch.h"
#include "player/use_action.h"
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

// The twelve inventory flags, in a fixed order: keys, gems, figures (each blue, green, red, yellow;
// a figure is what serving that colour's gem unlocks).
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
    for (auto [tiles, k] : {std::pair{&KEY_TILES, Goal::Kind::key}, std::pair{&DOOR_TILES, Goal::Kind::door},
                            std::pair{&GEM_TILES, Goal::Kind::gem}, std::pair{&GEM_PEDESTALS, Goal::Kind::pedestal}}) {
        const auto at = std::find(tiles->begin(), tiles->end(), tile);
        if (at == tiles->end()) continue;
        kind = k;
        colour = static_cast<int>(at - tiles->begin());
        return true;
    }
    return false;
}

bool is_coin(char32_t tile) {
    return COIN_TILES.find(tile) != std::u32string_view::npos;
}
// What a touch takes: a later touch takes it all the same, and the cell is passable either way.
bool is_pickup(char32_t tile) {
    return is_coin(tile) || tile == HEART_TILE ||
           std::find(KEY_TILES.begin(), KEY_TILES.end(), tile) != KEY_TILES.end() ||
           std::find(GEM_TILES.begin(), GEM_TILES.end(), tile) != GEM_TILES.end();
}
// Two tiles that differ only in their animation picture play alike: the animation flips a cell
// between two tiles of one class.
bool same_play(char32_t a, char32_t b) {
    return a == b || (is_nonsolid_tile(a) && is_nonsolid_tile(b) && !is_pickup(a) && !is_pickup(b)) ||
           (is_coin(a) && is_coin(b));
}

std::string at_cell(CellPos cell);

// --- Moves -----------------------------------------------------------------------------------

// The most presses of the space bar one move delivers before its first frame. The game acts on
// every press a frame brings, one use target each (a press that finds none changes nothing, and
// so do all after it), so a move needs as many presses as there are targets beside the
// character; a place with more than this is noted as left out of any proof.
constexpr int MAX_PRESSES = 7;

// One move: a few presses of the space bar, then keys held for a few frames.
struct Move {
    bool up = false, left = false, right = false;
    int presses = 0;
    int frames = 1;
    std::uint16_t code() const {
        return static_cast<std::uint16_t>(up | left << 1 | right << 2 | presses << 3 | frames << 6);
    }
    static Move of(std::uint16_t code) {
        return {(code & 1) != 0, (code & 2) != 0, (code & 4) != 0, (code >> 3) & 7, code >> 6};
    }
};

// In the air only the direction matters (Up acts on the ground). The quick searches choose it
// every three frames, then every frame.
constexpr int COARSE_AIR_FRAMES = 3;
constexpr int FINE_AIR_FRAMES = 1;
// The longest wait a move can hold (the frame count of a move has 10 bits); a longer one is
// several moves.
constexpr int MAX_WAIT_FRAMES = 1000;
// Frames of the victory screen at the end of a run.
constexpr long VICTORY_FRAMES = 30;
// Invincibility that outlasts any frame: in the over-approximation nothing hurts unless chosen.
constexpr int ENDLESS_INVINCIBILITY = 1 << 30;

// --- Search records --------------------------------------------------------------------------

// The level's cells that differ from the map as loaded, with what the player holds: together
// they are everything a run has changed in the level. Interned: most states share a few.
struct Change {
    std::vector<std::pair<CellPos, char32_t>> cells;
    std::uint16_t flags = 0;
    std::uint32_t play_class = 0;     // the same without taken coins, which change nothing later
    std::uint32_t relaxed_class = 0;  // also without taken hearts, for a search that keeps no health
    int progress = 0;                 // goals done
    std::vector<int> targets;         // goals that can be done next
};

// A game state as the search keeps it: the fields a frame can change, the rest is shared.
struct Node {
    double camera_x = 0, camera_y = 0, velocity_y = 0, animation_frame = 0;
    std::int32_t frame = 0, interval_calls = 0, parent = -1;
    std::int32_t next_alike = -1;  // the node kept before this one at the same place
    std::uint32_t change = 0;
    std::int32_t invincibility = 0;
    std::int16_t health = 0, coins = 0, tick_c = 0, tick_t = 0;
    std::uint16_t move = 0;
    std::uint8_t on_ground = 0, image = 0, pictures = 0, hits = 0;
    std::uint8_t superseded = 0;  // a state found later can do all this one can
};

// Where each enemy stands in frame N: enemies walk their patrols whatever the player does, so
// this depends on the frame alone and is computed once.
struct EnemyPhase {
    double current_col = 0, x = 0;
    int direction = 1, animation_frame = 0, move_timer = 0;
};

// An open-addressing table from a state's hash to the node kept for it. Each slot holds its key
// and its node side by side, so that a look-up costs one miss of the cache, not two.
class Seen {
public:
    Seen() { resize(1u << 16); }
    // The slot for `key`: its node, or -1 when the key is new.
    std::int32_t& at(std::uint64_t key) {
        if (2 * (count_ + 1) > slots_.size()) resize(slots_.size() * 2);
        key |= 1;  // 0 marks an empty slot
        std::size_t i = key & (slots_.size() - 1);
        while (slots_[i].key != 0 && slots_[i].key != key) i = (i + 1) & (slots_.size() - 1);
        if (slots_[i].key == 0) {
            slots_[i] = {key, -1};
            ++count_;
        }
        return slots_[i].node;
    }
    // Starts loading the slot `key` will be looked for in, so that the look-up finds it cached.
    void prefetch(std::uint64_t key) const {
        __builtin_prefetch(&slots_[(key | 1) & (slots_.size() - 1)]);
    }
    void release() {
        slots_ = {};
        count_ = 0;
    }
    // The node kept for `key`, or -1, without adding it.
    std::int32_t find(std::uint64_t key) const {
        key |= 1;
        std::size_t i = key & (slots_.size() - 1);
        while (slots_[i].key != 0 && slots_[i].key != key) i = (i + 1) & (slots_.size() - 1);
        return slots_[i].node;
    }

private:
#pragma pack(push, 4)
    struct Slot {
        std::uint64_t key = 0;
        std::int32_t node = -1;
    };
#pragma pack(pop)
    void resize(std::size_t size) {
        std::vector<Slot> slots(size);
        for (const Slot& slot : slots_) {
            if (slot.key == 0) continue;
            std::size_t j = slot.key & (size - 1);
            while (slots[j].key != 0) j = (j + 1) & (size - 1);
            slots[j] = slot;
        }
        slots_.swap(slots);
    }
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

// The nodes of a search, in blocks that never move: growing copies nothing, and the memory is
// never twice what is kept, as it is while a single array grows.
class Nodes {
public:
    std::size_t size() const { return size_; }
    Node& operator[](std::size_t i) { return blocks_[i / BLOCK][i % BLOCK]; }
    const Node& operator[](std::size_t i) const { return blocks_[i / BLOCK][i % BLOCK]; }
    void push_back(const Node& node) {
        if (size_ % BLOCK == 0) {
            blocks_.emplace_back();
            blocks_.back().reserve(BLOCK);
        }
        blocks_.back().push_back(node);
        ++size_;
    }

private:
    static constexpr std::size_t BLOCK = 1 << 16;
    std::vector<std::vector<Node>> blocks_;
    std::size_t size_ = 0;
};

// How a search compares states, from the loosest to the strictest.
enum class Mode {
    // An over-approximation: no health and no enemies, but a hit (its knock-up) may be taken or
    // not wherever spikes or an enemy's patrol could touch the character. Merges only states
    // alike in everything it keeps, so when it cannot win, the game cannot.
    relaxed,
    // Enemies far from the character, invincibility and what a run has done compared loosely:
    // quick on levels where waiting and hits do not matter.
    quick,
    // Every enemy that can ever touch the character, and invincibility, kept apart by its step.
    phased,
    // Merges only what is proved alike: every enemy that can touch the character to the frame of
    // its step, invincibility, every cell; more health is better, all else equal.
    exact,
};

// A move; whether the over-approximation takes a hit at its start; and for each of its presses,
// which inventory flags the press may see (all of them in the other searches).
constexpr std::uint16_t SEES_ALL = 0xFFFF;
struct Try {
    Move move;
    bool hit = false;
    std::array<std::uint16_t, MAX_PRESSES> visible{SEES_ALL, SEES_ALL, SEES_ALL, SEES_ALL,
                                                   SEES_ALL, SEES_ALL, SEES_ALL};
};

// Why a search stopped before it had explored everything.
enum class Stop { none, states, time, memory };

// What one search found.
struct Outcome {
    Stop stopped = Stop::none;
    Result result;                // figures, goals, the run (when a real search reached victory)
    bool victory = false;         // some state reached the victory screen
    bool exhausted = false;       // every state the search could reach was explored
    std::vector<char> touchable;  // relaxed: enemies whose patrol some state could touch
    std::string left_out;         // inputs the search did not try (then exploring all is no proof)
};

class Search {
public:
    Search(replay::GameRun& run, const Limits& limits, Mode mode, int air_frames, std::vector<char> relevant,
           bool stop_at_victory)
        : run_(run),
          s_(run.state),
          limits_(limits),
          mode_(mode),
          air_frames_(air_frames),
          relevant_(std::move(relevant)),
          stop_at_victory_(stop_at_victory) {}
    // The first call starts the search; a later one goes on from where the last stopped (with
    // the limits and the stop at victory set since).
    Outcome run();
    void go_on(const Limits& limits, bool stop_at_victory) {
        limits_ = limits;
        stop_at_victory_ = stop_at_victory;
    }

private:
    void start();
    void explore(bool complete, Clock::time_point started, Result& result);
    void describe_goals();
    void find_goals();
    void find_dependencies();
    std::uint32_t class_of(
        std::map<std::pair<std::uint16_t, std::vector<std::pair<CellPos, char32_t>>>, std::uint32_t>& classes,
        std::uint16_t flags, const std::vector<std::pair<CellPos, char32_t>>& cells, bool (*left_out)(char32_t));
    std::uint32_t intern(std::vector<std::pair<CellPos, char32_t>> cells, std::uint16_t flags);
    std::uint32_t scan_changes();
    void take(Node& node) const;
    void restore(const Node& node);
    const EnemyPhase& phase_of(std::size_t enemy, long frame);
    void follow_patrols();
    bool enemy_matters(std::size_t i, const Node& node) const;
    std::uint64_t key_of(const Node& node);
    int covers(std::uint32_t more, std::uint32_t less);
    bool same_enemies(const Node& a, const Node& b);
    bool dominates(const Node& kept, const Node& child);
    std::uint64_t priority(const Node& node) const;
    void offer(std::uint64_t key, Node child);
    void offer_pending();
    std::vector<int> use_targets_near(const Node& node) const;
    std::vector<std::vector<std::uint16_t>> press_sequences(const std::vector<int>& near, const Node& node);
    bool enemy_near(const Enemy& enemy, const Node& node) const;
    int frames_to_enemy_step(const Node& node);
    void find_patrol_reach();
    bool damage_under(double x, double y) const;
    bool may_be_hit(double x, double y);
    replay::Script script_to(std::int32_t index, bool victory_frames = true) const;
    void check_state(std::int32_t index, const Node& node);

    replay::GameRun& run_;
    GameState& s_;
    Limits limits_;
    Mode mode_;
    int air_frames_;
    std::vector<char> relevant_;  // phased, exact: the enemies that can touch the character
    bool stop_at_victory_;

    std::vector<std::u32string> base_;  // the map as loaded
    std::vector<Goal> goals_;
    std::vector<Change> changes_;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> change_index_;
    std::map<std::pair<std::uint16_t, std::vector<std::pair<CellPos, char32_t>>>, std::uint32_t> play_classes_,
        relaxed_classes_;
    std::vector<std::vector<std::int8_t>> covers_;  // covers(a, b) once known; -2 not yet
    std::uint32_t current_change_ = 0;              // what the working state's grid shows now

    std::vector<Enemy> enemy_start_;
    // Each enemy's walk, frame by frame: one round of its patrol when it comes back to where and
    // as it started within a million frames (then frame N is entry N modulo the round), else as
    // far as a search has asked.
    struct Track {
        std::vector<EnemyPhase> phases;
        bool round = false;
        Enemy now;
    };
    std::vector<Track> tracks_;
    GameState walker_;                                     // steps one enemy at a time with the game's own patrol step
    std::vector<std::pair<double, double>> patrol_reach_;  // each enemy's leftmost and rightmost x
    std::vector<char> touchable_;

    std::vector<std::string> pictures_;
    Nodes nodes_;
    Seen seen_;
    std::vector<std::pair<std::uint64_t, Node>> pending_;  // children not offered yet
    std::vector<Try> tries_;  // the moves of one expansion: the vector is made once, not for every state
    std::priority_queue<std::pair<std::uint64_t, std::int32_t>, std::vector<std::pair<std::uint64_t, std::int32_t>>,
                        std::greater<>>
        open_;
    std::vector<std::uint8_t> visited_;  // cells the character's centre has been in
    std::vector<std::uint8_t> touched_;  // cells under its touch corners
    std::size_t grid_cols_ = 0;
    std::int32_t won_ = -1;
    std::string left_out_;  // inputs no move of this search delivers, when there are any
    bool set_up_ = false;
    std::string state_error_;
    std::vector<std::string> pickup_sounds_;  // what the recording platform hears when a key, gem or coin is taken
    Stop stopped_ = Stop::none;
    long states_at_stop_ = 0;
    long expansions_ = 0;
    double seconds_ = 0;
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
    node.pictures = static_cast<std::uint8_t>((s_.c_state == U'C') | (s_.t_state == U'T') << 1);
    node.image = static_cast<std::uint8_t>(std::find(pictures_.begin(), pictures_.end(), s_.character.image) -
                                           pictures_.begin());
}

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
                    while (15 * (interval_calls + 1) <= 2 * frame) {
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

namespace {

// A run played from a fresh start-up, and what it cost.
struct Replayed {
    std::string error;  // empty when it reached the victory screen
    int hits = 0;
    int coins = 0;
};

Replayed replay_run(const fs::path& folder, const replay::Script& script) {
    Replayed replayed;
    try {
        LevelFolder level(folder);
        replay::GameRun run(level.path());
        if (!run.started()) {
            replayed.error = "the level does not start: " + run.start_error();
            return replayed;
        }
        run.io.keep_draws = false;
        int health = run.state.current_health;
        run.play(script, [&](replay::GameRun& r) {
            r.io.lines.clear();
            if (r.state.current_health < health) replayed.hits += health - r.state.current_health;
            health = r.state.current_health;
        });
        replayed.coins = run.state.coins;
        const Phase phase = current_phase(run.state, PhaseOrder::won_first);
        if (phase != Phase::won || run.state.win_timer <= 0)
            replayed.error = std::string("the replay ends ") + phase_name(phase) + " with health " +
                             std::to_string(run.state.current_health);
    } catch (const std::exception& error) {
        replayed.error = error.what();
    }
    return replayed;
}

}  // namespace

std::string verify_run(const fs::path& folder, const replay::Script& script, int* hits) {
    const Replayed replayed = replay_run(folder, script);
    if (hits) *hits = replayed.hits;
    return replayed.error;
}

namespace {

// What the searches that play the real game reached: a goal counts as reached when any did, and
// the nearest point is the nearest any came.
void merge_goals(std::vector<Goal>& into, const std::vector<Goal>& from) {
    if (into.empty()) {
        into = from;
        return;
    }
    const auto distance = [](const Goal& goal) {
        const long dr = goal.nearest.row - goal.cell.row, dc = goal.nearest.col - goal.cell.col;
        return dr * dr + dc * dc;
    };
    for (std::size_t g = 0; g < from.size() && g < into.size(); ++g) {
        if (!into[g].reached && !from[g].reached && from[g].nearest.row >= 0 &&
            (into[g].nearest.row < 0 || distance(from[g]) < distance(into[g])))
            into[g].nearest = from[g].nearest;
        into[g].reached = into[g].reached || from[g].reached;
        into[g].came_to = into[g].came_to || from[g].came_to;
    }
}

struct StartFailure {
    std::string reason;
};

}  // namespace

namespace {

const char* const SEARCH_NAMES[] = {"over-approximation", "quick search", "phased search", "exact search"};

// Why a search ended without exploring everything, as an author reads it.
std::string stop_reason(const std::string& search, Stop stop, long states, const Limits& limits) {
    const std::string count = std::to_string(states) + (states == 1 ? " state" : " states");
    switch (stop) {
        case Stop::memory: return "the " + search + " ran out of memory after " + count;
        case Stop::states:
            return "the " + search + " stopped at its limit of " + std::to_string(limits.max_states) +
                   (limits.max_states == 1 ? " state" : " states");
        case Stop::time: {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g s", limits.max_seconds);
            return "the time limit of " + std::string(seconds) + " ran out in the " + search + " after " + count;
        }
        case Stop::none: break;
    }
    return "the " + search + " stopped after " + count;
}

// A search, its game and what it has found so far; it lives on when it may be taken up again.
struct Running {
    std::unique_ptr<replay::GameRun> run;
    std::unique_ptr<Search> search;
    Outcome outcome;
    long states_counted = 0;  // of its states, those already added to the result
    long expansions_counted = 0;
};

}  // namespace

Result solve(const fs::path& given, const Limits& limits) {
    Result result;
    result.no_hits = limits.no_hits;
    std::error_code error;
    // A game that runs makes its own folder the working one while it lives: a folder named from
    // here must not depend on that.
    const fs::path folder = fs::absolute(given, error);
    if (error || !fs::is_regular_file(folder / LevelFolder::MAP_FILE, error)) {
        result.start_error = "there is no " + std::string(LevelFolder::MAP_FILE) + " in " + given.string();
        return result;
    }
    const auto started = Clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - started).count(); };
    std::vector<Goal> goals;
    std::vector<Pass> passes;
    std::string not_proved, state_error;
    try {
        LevelFolder level(folder);
        {
            replay::GameRun run(level.path());
            if (!run.started()) {
                result.start_error = "the level does not start: " + run.start_error();
                return result;
            }
            if (!find_start_cell(run.state.text_map)) {
                result.start_error =
                    "the level has no start tile S, so the game would place the character in the "
                    "middle of the screen";
                return result;
            }
        }
        // Counts what a search did since it was last counted, and notes its pass.
        const auto count = [&](Running& running, Mode mode, int air_frames) {
            const Outcome& outcome = running.outcome;
            result.states += outcome.result.states - running.states_counted;
            result.expansions += outcome.result.expansions - running.expansions_counted;
            running.states_counted = outcome.result.states;
            running.expansions_counted = outcome.result.expansions;
            const std::string name = std::string(SEARCH_NAMES[static_cast<int>(mode)]) +
                                     (mode == Mode::quick && air_frames == COARSE_AIR_FRAMES ? " (coarse)" : "");
            passes.push_back({name, outcome.result.states, outcome.result.seconds,
                              outcome.exhausted  ? "explored all"
                              : outcome.victory ? "victory"
                              : outcome.stopped == Stop::memory ? "out of memory"
                              : outcome.stopped == Stop::states ? "at its state limit"
                              : outcome.stopped == Stop::time   ? "at the time limit"
                                                                : "stopped"});
            if (mode != Mode::relaxed) merge_goals(goals, outcome.result.goals);
            if (state_error.empty() && !outcome.result.state_error.empty())
                state_error = std::string(SEARCH_NAMES[static_cast<int>(mode)]) + ": " + outcome.result.state_error;
            if (!outcome.exhausted && !outcome.victory) {
                not_proved = stop_reason(name, outcome.stopped, outcome.result.states, limits);
                result.out_of_memory = outcome.stopped == Stop::memory;
            }
        };
        // What is left of the time for the next search; nothing when none is.
        const auto remaining = [&]() -> std::optional<Limits> {
            Limits pass = limits;
            pass.max_seconds = limits.max_seconds - elapsed();
            if (pass.max_seconds <= 0) return std::nullopt;
            return pass;
        };
        // Starts a search from a fresh start-up, within what is left of the time.
        const auto start = [&](Mode mode, int air_frames, std::vector<char> relevant,
                               bool stop_at_victory) -> std::optional<Running> {
            const std::optional<Limits> pass = remaining();
            if (!pass) return std::nullopt;
            Running running;
            running.run = std::make_unique<replay::GameRun>(level.path());
            if (!running.run->started()) throw StartFailure{"the level does not start: " + running.run->start_error()};
            running.search =
                std::make_unique<Search>(*running.run, *pass, mode, air_frames, std::move(relevant), stop_at_victory);
            running.outcome = running.search->run();
            count(running, mode, air_frames);
            return running;
        };
        // A run a search found is believed once its replay wins.
        const auto real_win = [&](const Outcome& outcome) {
            if (!outcome.victory) return false;
            const Replayed replayed = replay_run(folder, outcome.result.script);
            return replayed.error.empty() && (!limits.no_hits || replayed.hits == 0);
        };
        const auto found = [&](Outcome& outcome) {
            const long states = result.states, expansions = result.expansions;
            result = std::move(outcome.result);
            result.no_hits = limits.no_hits;
            result.states = states;
            result.expansions = expansions;
            result.goals = goals;
            // The run's length as its file holds it: the title press to the victory screen's last frame.
            result.frames = result.script.frame_count();
            const Replayed replayed = replay_run(folder, result.script);
            result.verify_error = replayed.error;
            result.hits = replayed.hits;
            result.coins = replayed.coins;
            result.won = result.verify_error.empty();
        };
        const auto proved = [&](const Outcome& outcome, std::string proof) {
            result.proved = true;
            result.proof = std::move(proof);
            result.goals = outcome.result.goals;
        };
        const auto proof_or_not = [&](const Outcome& outcome, const char* search, const std::string& proof) {
            if (outcome.left_out.empty()) {
                proved(outcome, proof);
            } else {
                not_proved = std::string("the ") + search + " explored every state it could reach, but " +
                             outcome.left_out;
            }
        };

        // 1. The over-approximation: when even it cannot win, the game cannot. Its way to victory
        // may happen to win the real game too, where the enemies never come near it.
        std::optional<Running> relaxed;
        if (!limits.exact_only) relaxed = start(Mode::relaxed, FINE_AIR_FRAMES, {}, true);
        if (relaxed && real_win(relaxed->outcome)) {
            found(relaxed->outcome);
        } else if (relaxed && relaxed->outcome.exhausted && !relaxed->outcome.victory) {
            proof_or_not(relaxed->outcome, "over-approximation",
                         limits.no_hits
                             ? "a search that leaves the enemies out and may touch no spikes or lava, with every move "
                               "chosen frame by frame, explored every state it could reach"
                             : "a search without health or enemies that may take a knock-up wherever spikes, "
                               "lava or an enemy's patrol could give one, with every move chosen frame by frame, "
                               "explored every state it could reach");
        }
        if (!result.won && !result.proved) {
            // A search stopped at a limit or out of memory is not taken up again: it would stop there again.
            if (relaxed && !relaxed->outcome.victory) relaxed.reset();
            // 2. The quick searches, which find most runs.
            for (const int air_frames : {COARSE_AIR_FRAMES, FINE_AIR_FRAMES}) {
                if (limits.exact_only) break;
                std::optional<Running> quick = start(Mode::quick, air_frames, {}, true);
                if (quick && quick->outcome.victory) {
                    found(quick->outcome);
                    break;
                }
            }
        }
        if (!result.won && !result.proved && result.verify_error.empty()) {
            // Only the enemies some state could touch matter: the over-approximation tells which
            // when it has explored everything. One that stopped at a false victory goes on from
            // there, never again from the start; one that cannot finish leaves all of them.
            std::vector<char> relevant;
            if (relaxed && !relaxed->outcome.exhausted) {
                if (const std::optional<Limits> pass = remaining()) {
                    relaxed->search->go_on(*pass, false);
                    relaxed->outcome = relaxed->search->run();
                    count(*relaxed, Mode::relaxed, FINE_AIR_FRAMES);
                }
            }
            if (relaxed && relaxed->outcome.exhausted) relevant = relaxed->outcome.touchable;
            relaxed.reset();
            // 3. Waiting for enemies, and invincibility, kept apart.
            std::optional<Running> phased;
            if (!limits.exact_only) phased = start(Mode::phased, COARSE_AIR_FRAMES, relevant, true);
            if (phased && phased->outcome.victory) {
                found(phased->outcome);
            } else {
                phased.reset();
                // 4. The exact search: a run, or a proof.
                std::optional<Running> exact = start(Mode::exact, FINE_AIR_FRAMES, relevant, true);
                if (exact && exact->outcome.victory) {
                    found(exact->outcome);
                } else if (exact && exact->outcome.exhausted) {
                    proof_or_not(exact->outcome, "exact search",
                                 "the exact search, which merges only states alike in every cell, in invincibility "
                                 "and in where each enemy that can touch the character stands, explored every state "
                                 "it could reach with every move chosen frame by frame");
                } else if (!exact) {
                    not_proved = not_proved.empty() ? "the time limit ran out before the exact search"
                                                    : not_proved + ", before the exact search";
                }
            }
        }
    } catch (const StartFailure& failure) {
        result = Result{};
        result.start_error = failure.reason;
        return result;
    } catch (const std::bad_alloc&) {
        // Out of memory outside a search (each search catches its own): what was found stands.
        result.won = false;
        result.proved = false;
        not_proved = "the solver ran out of memory after " + std::to_string(result.states) + " states";
        result.out_of_memory = true;
    } catch (const std::exception& failure) {
        result = Result{};
        result.start_error = failure.what();
        return result;
    }
    result.passes = passes;
    result.state_error = state_error;
    if (!result.won && !result.proved && result.verify_error.empty()) {
        result.goals = goals;
        result.not_proved = not_proved.empty() ? "the time ran out" : not_proved;
    }
    result.seconds = elapsed();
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
        return text + " was never opened: no " + COLOUR_NAMES[colour] + " key was taken";
    if (coloured && goal.kind == Goal::Kind::pedestal && !taken(Goal::Kind::gem))
        return text + " was never served: no " + COLOUR_NAMES[colour] + " gem was taken";
    // Its cell cleared by the door beneath it or by the lever, in a run that did that first.
    if (goal.cleared_by >= 0 && goal.cleared_by < static_cast<int>(result.goals.size()) &&
        result.goals[static_cast<std::size_t>(goal.cleared_by)].reached) {
        const Goal& by = result.goals[static_cast<std::size_t>(goal.cleared_by)];
        const std::string when =
            by.kind == Goal::Kind::lever ? "the lever is pulled" : "the " + by.name().substr(4) + " below it opens";
        if (goal.kind == Goal::Kind::pedestal || goal.kind == Goal::Kind::door || !goal.came_to)
            return text + " is destroyed when " + when + ", and no run served it before that";
    }
    if (goal.came_to) {
        switch (goal.kind) {
            case Goal::Kind::door:
                return text + " was reached, but never with the " + COLOUR_NAMES[colour] + " key";
            case Goal::Kind::pedestal:
                return text + " was reached, but never with the " + COLOUR_NAMES[colour] + " gem";
            case Goal::Kind::lever: return text + " was reached but never pulled";
            case Goal::Kind::key:
            case Goal::Kind::gem: break;  // touching one takes it
        }
    }
    text += result.proved ? " is out of reach" : " was not reached";
    if (goal.nearest.row < 0) return text;
    return text + " (the nearest point reached is " + at_cell(goal.nearest) + ")";
}

std::vector<const Goal*> causes_first(const std::vector<Goal>& goals) {
    std::vector<const Goal*> order;
    std::vector<char> placed(goals.size(), 0);
    const auto waiting = [&](const Goal& goal) {
        return std::any_of(goal.waits_for.begin(), goal.waits_for.end(), [&](int h) {
            return h >= 0 && h < static_cast<int>(goals.size()) && !goals[h].reached && !placed[h] && &goals[h] != &goal;
        });
    };
    // Whether a goal waits, through others left, for itself.
    const auto in_ring = [&](std::size_t first) {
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
    while (order.size() < left) {
        // The first goal in map order that waits for nothing left; else, where goals wait for each
        // other (a key behind its own door), the first of the ring, then anything.
        std::size_t pick = goals.size();
        for (std::size_t g = 0; g < goals.size() && pick == goals.size(); ++g)
            if (!goals[g].reached && !placed[g] && !waiting(goals[g])) pick = g;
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
    std::string search = std::to_string(result.states) + " states, " + std::to_string(result.expansions) +
                         " moves tried, " + seconds(result.seconds);
    if (result.passes.size() > 1) {
        search += "; by search:";
        for (const Pass& pass : result.passes)
            search += (&pass == &result.passes.front() ? " " : ", ") + pass.search + " " +
                      std::to_string(pass.states) + " states " + seconds(pass.seconds) + " (" + pass.outcome + ")";
    }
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
