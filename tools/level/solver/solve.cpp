// The searches in turn, from the quickest to the exact one: a run is believed once its replay wins,
// and "cannot be won" only on a proof.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <random>

#include "search.h"
#include "state/phases.h"

namespace solver {

namespace {

namespace fs = std::filesystem;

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

}  // namespace solver
