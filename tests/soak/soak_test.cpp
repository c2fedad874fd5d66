// Long random play: the frame hooks driven by seeded random input (held keys, presses, clicks,
// animation ticks, some of them late) over many restarts, with the whole state checked after
// every frame. FF_SOAK_FRAMES sets the frames per level (scripts/soak.sh runs a million),
// FF_SOAK_SEED the seed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "level/enemies.h"
#include "level/text_map.h"
#include "shell/hooks.h"
#include "state/phases.h"
#include "state_invariants.h"
#include "support/fixture.h"

namespace {


#if defined(__SANITIZE_ADDRESS__)
constexpr long SHORT_COUNT = 20'000;  // a sanitised build runs many times slower
#else
constexpr long SHORT_COUNT = 200'000;
#endif

long frames_per_level() {
    const char* text = std::getenv("FF_SOAK_FRAMES");
    return text ? std::atol(text) : SHORT_COUNT;
}

std::uint64_t seed() {
    const char* text = std::getenv("FF_SOAK_SEED");
    return text ? std::strtoull(text, nullptr, 10) : 20'250'611;
}

std::string read_source_file(const std::string& relative) {
    // A path, not string sums: GCC 12 warns falsely on a literal-led sum for some folder lengths.
    std::ifstream file(std::filesystem::path(FF_SOURCE_DIR) / relative, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

struct Tally {
    long frames = 0;
    long restarts_after_end = 0;  // a press on a game-over or victory screen
    long forced_restarts = 0;     // reset_game called by the soak
    long restarts_without_map = 0;
    long game_overs = 0;
    long hits = 0;
    long coins = 0;
    long doors = 0;
    long figures = 0;
    long lever_pulls = 0;
    double seconds = 0;
};

class Driver {
public:
    Driver(const std::string& map_bytes, const std::string& enemy_bytes, std::uint64_t seed)
        : game_({}), random_(seed), map_bytes_(map_bytes) {
        folder_.write(MAP_FILE, map_bytes);
        folder_.write(ENEMY_FILE, enemy_bytes);
        MapLoadResult loaded = parse_text_map(map_bytes, MAP_FILE);
        EXPECT_TRUE(loaded.map) << loaded.error;
        if (loaded.map) expected_ = invariants::take_baseline(*loaded.map, parse_enemy_list(enemy_bytes).enemies);
        GameState& s = game_.state;
        s.text_map = loaded.map ? *loaded.map : TextMap{};
        s.loaded_map_bytes = map_bytes;
        s.music_available = {true, true, true};
        game_.io.keep_draws = false;
        reset_game(s);  // start-up's own placement: the title screen at the start tile
        hooks_ = make_hooks(s);
    }

    // Runs the frames; gives the first broken invariant (with where and how to repeat it), or "".
    std::string run(long frames, Tally& tally) {
        const auto started = std::chrono::steady_clock::now();
        long next_forced = pick(300, 20'000);
        for (long frame = 0; frame < frames; ++frame) {
            const std::string broken = one_frame(tally);
            if (!broken.empty()) return "frame " + std::to_string(frame) + ": " + broken;
            if (--next_forced == 0) {
                force_restart(tally);
                next_forced = pick(300, 20'000);
                const std::string after = invariants::check(game_.state, expected_);
                if (!after.empty()) return "after a restart at frame " + std::to_string(frame) + ": " + after;
            }
        }
        tally.frames += frames;
        tally.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return {};
    }

private:
    long pick(long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(random_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

    // Some of the lines the game prints, counted for the tally.
    void count_lines(Tally& tally) {
        for (const std::string& line : game_.io.lines) {
            if (line.find("amage taken") != std::string::npos)
                ++tally.hits;
            else if (line.find("unlocked!") != std::string::npos)
                ++(line.find("door") != std::string::npos ? tally.doors : tally.figures);
        }
    }

    std::string one_frame(Tally& tally) {
        GameState& s = game_.state;
        platform::Platform& io = game_.io;
        // Held keys change now and then and stay held for a while, as a player's would.
        if (chance(1.0 / 25)) {
            static constexpr bool MASKS[][3] = {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}, {1, 0, 1},
                                                {1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 1}};
            const auto& m = MASKS[pick(0, std::size(MASKS) - 1)];
            game_.hold(m[0], m[1], m[2]);
        }
        const bool was_started = s.game_started;
        const bool end_screen = current_phase(s, PhaseOrder::won_first) == Phase::won || current_phase(s, PhaseOrder::won_first) == Phase::game_over;
        if (chance(1.0 / 30)) {
            static constexpr platform::Key KEYS[] = {platform::Key::space, platform::Key::space, platform::Key::space,
                                                     platform::Key::up,    platform::Key::left,  platform::Key::right,
                                                     platform::Key::down,  platform::Key::enter, platform::Key::other};
            const char32_t lever_before = cell_at(s.text_map, 2, 8).value_or(0);
            hooks_.on_key_down(KEYS[pick(0, std::size(KEYS) - 1)]);
            if (lever_before == U'o' && cell_at(s.text_map, 2, 8) == U'O') ++tally.lever_pulls;
        }
        if (chance(1.0 / 400))
            hooks_.on_mouse_down(static_cast<int>(pick(0, s.WIDTH)), static_cast<int>(pick(0, s.HEIGHT)));
        if (was_started && !s.game_started) {
            if (!end_screen) return "a restart from outside an end screen";
            ++tally.restarts_after_end;
        }

        const bool alive = s.current_health > 0;
        const int coins = s.coins;
        hooks_.update();
        if (alive && s.current_health <= 0) ++tally.game_overs;
        if (s.coins > coins) tally.coins += s.coins - coins;

        // The animation timer: 7.5 frames a tick, with a late frame now and then that catches up.
        clock_ += 1.0 / 60 + (chance(1.0 / 500) ? 0.4 : 0.0);
        for (; clock_ >= 0.125; clock_ -= 0.125) hooks_.interval();
        hooks_.draw();

        count_lines(tally);
        for (const std::string& line : io.lines)
            if (!invariants::is_one_clean_line(line)) return "the game printed a broken line: " + line;
        io.lines.clear();
        io.sounds.clear();
        return invariants::check(s, expected_);
    }

    // A restart as the end screens do it; now and then with the map file gone, so that the game
    // falls back to the level as first loaded.
    void force_restart(Tally& tally) {
        const bool without_map = chance(0.25);
        if (without_map) std::filesystem::remove(folder_.path / MAP_FILE);
        reset_game(game_.state);
        if (without_map) {
            folder_.write(MAP_FILE, map_bytes_);
            ++tally.restarts_without_map;
        }
        game_.io.lines.clear();
        ++tally.forced_restarts;
    }

    fixture::TempFolder folder_;
    fixture::Game game_;
    std::mt19937_64 random_;
    std::string map_bytes_;
    invariants::Baseline expected_;
    platform::Hooks hooks_;
    double clock_ = 0;
};

void soak_level(const std::string& what, const std::string& map_bytes, const std::string& enemy_bytes) {
    const long frames = frames_per_level();
    Tally tally;
    Driver driver(map_bytes, enemy_bytes, seed());
    const std::string broken = driver.run(frames, tally);
    ASSERT_EQ(broken, "") << what << ", seed " << seed();
    std::printf(
        "[soak] %s: %ld frames in %.1f s; restarts: %ld after an end screen, %ld forced (%ld without the "
        "map file); %ld game overs, %ld hits, %ld coins, %ld doors, %ld figures, %ld lever pulls\n",
        what.c_str(), tally.frames, tally.seconds, tally.restarts_after_end, tally.forced_restarts,
        tally.restarts_without_map, tally.game_overs, tally.hits, tally.coins, tally.doors, tally.figures,
        tally.lever_pulls);
    EXPECT_GT(tally.forced_restarts + tally.restarts_after_end, frames / 20'000) << "too few restarts to count";
}

TEST(Soak, OwnTestLevel) {
    soak_level("own test level", read_source_file("tests/soak/test_level.txt"),
               read_source_file("tests/soak/test_enemies.txt"));
}

TEST(Soak, ShippedLevel) {
    const std::string map = read_source_file("assets/textova_mapa.txt");
    if (map.size() < 64) GTEST_SKIP() << "the shipped level is still empty";
    soak_level("shipped level", map, read_source_file("assets/enemy.txt"));
}

// A map the play fuzzer grew from the test level: rows of uneven length, NUL and other control
// bytes, characters the legend does not know, a file separator as a line break.
TEST(Soak, FuzzerGrownLevel) {
    soak_level("fuzzer-grown level", read_source_file("tests/soak/grown_map.txt"),
               read_source_file("tests/soak/test_enemies.txt"));
}

}  // namespace
