#pragma once
// One search over the game's states: how it compares them (its mode), what it found, and the
// search itself, whose parts are goals.cpp (the goals of the map), state.cpp (keeping and merging
// states), patrols.cpp (the enemies and where a hit may come from), moves.cpp (the presses and the
// run of a state) and search.cpp (the search loop).

#include <chrono>
#include <map>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>

#include "goals.h"
#include "moves.h"
#include "replay.h"
#include "solver.h"
#include "state.h"

namespace solver {

using Clock = std::chrono::steady_clock;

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

}  // namespace solver
