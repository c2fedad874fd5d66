// A few hundred frames of play over a fuzzed level: the frame hooks (update, the use action behind
// the space bar, clicks, the tile animation, drawing) driven by input taken from the fuzz bytes,
// with the state checked after every frame.
//
// Layout of an input (libFuzzer's FuzzedDataProvider): from the end, the screen size, the starting
// health, the item, phase and music flags and whether the level files lie on disk for a restart; from
// the front, the map bytes and the enemy list bytes (each ended by a backslash and one more byte);
// then, from the end again, one byte per frame: bits 0-2 hold up, left and right, bit 3 presses a
// key (the next byte picks it), bit 4 clicks, bits 5 and 6 each run one animation tick, bit 7
// draws. Once the bytes run out the frames go on with nothing held.
//
// Set FF_FUZZ_DUMP to a folder to have a run write the input's map and enemy list there and
// print the game's lines.

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.h"
#include "level/enemies.h"
#include "level/text_map.h"
#include "platform/recording/recording.h"
#include "shell/hooks.h"
#include "state/game_state.h"
#include "state/phases.h"
#include "state_invariants.h"

namespace {

constexpr int FRAMES = 300;

struct Screen {
    int width, height;
};
constexpr std::array<Screen, 6> SCREENS{{{1280, 720}, {1920, 1080}, {800, 600}, {641, 479}, {64, 64}, {1, 1}}};
constexpr std::array<platform::Key, 8> KEYS{platform::Key::space,  platform::Key::up,   platform::Key::left,
                                            platform::Key::right,  platform::Key::down, platform::Key::enter,
                                            platform::Key::escape, platform::Key::other};
constexpr std::array<bool GameState::*, 12> ITEM_FLAGS{
    &GameState::has_blue_key,      &GameState::has_green_key,     &GameState::has_red_key,
    &GameState::has_yellow_key,    &GameState::has_blue_gem,      &GameState::has_green_gem,
    &GameState::has_red_gem,       &GameState::has_yellow_gem,    &GameState::has_pink_player,
    &GameState::has_purple_player, &GameState::has_yellow_player, &GameState::has_green_player};

std::filesystem::path work_folder;

void write_file(const char* name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

bool press_restarts(const GameState& state) {
    return (current_phase(state, PhaseOrder::won_first) == Phase::won && state.win_timer >= 180) ||
           (health_is_gone(state) && state.game_over_timer >= 180);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A restart reads the level files from the working folder: restarts run in a folder of their
    // own (only then, as libFuzzer's own paths may be relative).
    char pattern[] = "/tmp/ff-fuzz-pipeline-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    work_folder = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(work_folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const Screen screen = SCREENS[input.ConsumeIntegralInRange<std::size_t>(0, SCREENS.size() - 1)];
    const int health = input.ConsumeIntegralInRange<int>(1, 10);
    const auto flags = input.ConsumeIntegral<std::uint16_t>();
    const bool files_on_disk = input.ConsumeBool();
    const std::string map_bytes = input.ConsumeRandomLengthString(8192);
    const std::string enemy_bytes = input.ConsumeRandomLengthString(2048);

    const char* dump = std::getenv("FF_FUZZ_DUMP");
    if (dump) {
        std::ofstream(std::filesystem::path(dump) / "map.txt", std::ios::binary) << map_bytes;
        std::ofstream(std::filesystem::path(dump) / "enemies.txt", std::ios::binary) << enemy_bytes;
    }

    MapLoadResult loaded = parse_text_map(map_bytes, "fuzzed map");
    if (!loaded.map) return 0;  // refusals are the loader target's business

    platform::Platform io;
    io.keep_draws = false;
    io.echo_lines = dump != nullptr;
    io.effect_files = {"sounds/sfx_jump.ogg", "sounds/sfx_coin.ogg", "sounds/sfx_gem.ogg", "sounds/sfx_hurt.ogg"};
    GameState state;
    state.io = &io;
    state.WIDTH = screen.width;
    state.HEIGHT = screen.height;
    state.font = platform::Font{20};
    state.game_over_font = platform::Font{40};
    state.jump_sound = {1};
    state.coin_sound = {2};
    state.gem_sound = {3};
    state.hurt_sound = {4};
    state.text_map = std::move(*loaded.map);
    state.loaded_map_bytes = std::string(map_bytes);
    state.character = {"postava/character_green_walk_al.png", screen.width / 2, screen.height / 2};
    const std::vector<Enemy> listed = parse_enemy_list(enemy_bytes).enemies;
    state.enemies = listed;
    const auto [start_x, start_y] = find_start_position(state);
    state.camera_x = start_x - state.character.x;
    state.camera_y = start_y - state.character.y;
    state.current_health = health;
    for (std::size_t i = 0; i < ITEM_FLAGS.size(); ++i) state.*ITEM_FLAGS[i] = (flags >> i) & 1u;
    state.game_started = (flags & 0x1000u) == 0;
    state.music_available = {(flags & 0x2000u) != 0, (flags & 0x4000u) != 0, (flags & 0x8000u) != 0};

    const platform::Hooks hooks = make_hooks(state);
    invariants::Baseline baseline = invariants::take_baseline(state.text_map, state.enemies);
    bool files_written = false;

    // A press that restarts reloads the level from disk, or falls back to the level as loaded.
    // Escape never restarts: it quits, which is the frame loop's business.
    auto press = [&](bool may_restart, auto&& deliver) {
        const bool restarts = may_restart && press_restarts(state);
        std::filesystem::path previous;
        if (restarts) {
            previous = std::filesystem::current_path();
            std::filesystem::current_path(work_folder);
        }
        if (restarts && !files_written) {
            files_written = true;
            if (files_on_disk) {
                write_file(MAP_FILE, map_bytes);
                write_file(ENEMY_FILE, enemy_bytes);
            } else {
                std::filesystem::remove(MAP_FILE);
                std::filesystem::remove(ENEMY_FILE);
            }
        }
        deliver();
        if (restarts) {
            std::filesystem::current_path(previous);
            FF_FUZZ_CHECK(!state.game_started, "a press after the end screen's wait did not restart");
            // The same files again, or none: the grid as loaded, and the same enemies or none.
            if (!files_on_disk) baseline.enemy_y.clear();
        }
    };

    for (int frame = 0; frame < FRAMES; ++frame) {
        const auto bits = input.ConsumeIntegral<std::uint8_t>();
        io.held_up = bits & 1u;
        io.held_left = bits & 2u;
        io.held_right = bits & 4u;
        if (bits & 8u) {
            const platform::Key key = KEYS[input.ConsumeIntegralInRange<std::size_t>(0, KEYS.size() - 1)];
            press(key != platform::Key::escape, [&] { hooks.on_key_down(key); });
        }
        if (bits & 16u) press(true, [&] { hooks.on_mouse_down(frame, -frame); });
        hooks.update();
        if (bits & 32u) hooks.interval();
        if (bits & 64u) hooks.interval();
        if ((bits & 128u) || frame == FRAMES - 1) hooks.draw();

        const std::string broken = invariants::check(state, baseline);
        FF_FUZZ_CHECK(broken.empty(), "frame %d: %s", frame, broken.c_str());
        for (const std::string& line : io.lines)
            FF_FUZZ_CHECK(invariants::is_one_clean_line(line), "frame %d: a diagnostic line is not one clean line",
                          frame);
        io.lines.clear();
        io.sounds.clear();
    }
    return 0;
}
