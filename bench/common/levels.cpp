/*
 * Builds the levels, map text, enemy lists and playing state that the benchmarks run on, and loads
 * the shipped level from its files. Generated content comes from one hash of a cell's position, so
 * the same sizes give the same level on each run. make_level builds a map directly, while
 * make_map_text and make_enemy_text write file text for the loaders to parse. set_up_playing_state
 * has to run before place_in_cell, which reads the character's screen position.
 */
#include "common/levels.h"

#include <string_view>

#include "level/enemies.h"
#include "level/text_map.h"
#include "platform/posix/posix.h"
#include "shell/startup.h"
#include "state/rules.h"

namespace bench {

namespace {

// The SplitMix64 step: the added constant keeps 0 from mapping to 0, and the shifts and
// multiplications spread each input bit, so neighbouring cells get unrelated numbers.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A fixed pseudo-random number for the cell at an offset from the start.
std::uint64_t cell_hash(long long dr, long long dc) {
    // Negative offsets wrap to large unsigned values, which is well defined. Mixing dc before the
    // xor keeps (1, 2) and (2, 1) apart.
    return mix(static_cast<std::uint64_t>(dr) * 0x100000001B3ull ^ mix(static_cast<std::uint64_t>(dc)));
}

// Drawn tiles that are neither animated nor pedestals: ground, clouds, hazards, doors, keys, gems.
constexpr std::u32string_view PALETTE = U"Xx7894561230fghvqazFGH,=]>)}[<({VBNMso";
// PALETTE plus coins and torches in both cases, as single bytes, so a tile is one byte of file
// text.
constexpr std::string_view TEXT_PALETTE = "Xx7894561230fghvqazFGH,=]>)}[<({VBNMsoctCT";

char32_t generated_cell(const LevelPlan& plan, long long dr, long long dc) {
    // The corridor and its floor.
    if (dr == -1 || dr == 0) return U' ';
    if (dr == 1) return U'8';
    // The top 53 bits, scaled by 2^-53, give an exact double in [0, 1). With animated 0.01 and
    // fill 0.45, 0.005 becomes a coin or torch, 0.3 a palette tile and 0.46 a blank.
    const std::uint64_t h = cell_hash(dr, dc);
    const double unit = static_cast<double>(h >> 11) * 0x1.0p-53;
    if (unit < plan.animated) return (h & 1) ? U'c' : U't';
    if (unit < plan.animated + plan.fill) return PALETTE[(h >> 3) % PALETTE.size()];
    return U' ';
}

}  // namespace

Level make_level(const LevelPlan& plan) {
    Level level;
    level.start_row = plan.rows / 2;
    level.start_col = plan.cols / 2;
    // The pedestals and patrol below are placed by fixed offsets from here without bounds checks,
    // so a plan needs room for them: the patrol reaches seven rows up, and from 14 columns left to
    // 17 right.
    const int r0 = level.start_row, c0 = level.start_col;
    std::vector<std::u32string> rows(static_cast<std::size_t>(plan.rows));
    for (int r = 0; r < plan.rows; ++r) {
        std::u32string& row = rows[static_cast<std::size_t>(r)];
        row.resize(static_cast<std::size_t>(plan.cols));
        for (int c = 0; c < plan.cols; ++c) row[static_cast<std::size_t>(c)] = generated_cell(plan, r - r0, c - c0);
    }
    // The four pedestals, two rows above the corridor, so their labels are drawn in every frame.
    for (std::size_t i = 0; i < FIGURE_ORDER.size(); ++i)
        rows[static_cast<std::size_t>(r0 - 3)][static_cast<std::size_t>(c0 - 9 + 6 * static_cast<int>(i))] =
            COLOURS[FIGURE_ORDER[i]].pedestal;
    // The pedestals must be in the rows by now, since the rows are moved away here.
    level.map = make_text_map(std::move(rows));
    level.animated_cells = level.map.coin_cells.size() + level.map.torch_cells.size();

    // A patrol above the corridor, in view of a character walking it.
    const char* types[] = {"slime", "bee", "fly", "snail"};
    for (int i = 0; i < 8; ++i)
        level.enemies.push_back(
            make_enemy(types[i % 4], r0 - 5 - (i % 2) * 2, c0 - 14 + 4 * i, c0 - 11 + 4 * i, 2 + i % 4));
    return level;
}

std::string make_map_text(int cols, int rows) {
    std::string text;
    text.reserve(static_cast<std::size_t>(cols + 1) * static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const std::uint64_t h = cell_hash(r, c);
            text += (h % 100 < 55) ? ' ' : TEXT_PALETTE[(h >> 8) % TEXT_PALETTE.size()];
        }
        text += '\n';
    }
    // Each row takes cols + 1 bytes with its newline. For 4 columns and 3 rows the start is at 1 *
    // 5 + 2 = 7. Both sizes must be at least 1.
    text[static_cast<std::size_t>(rows / 2) * static_cast<std::size_t>(cols + 1) + static_cast<std::size_t>(cols / 2)] =
        'S';
    return text;
}

std::string make_enemy_text(std::size_t lines) {
    const char* types[] = {"slime", "bee", "fly", "snail"};
    std::string text;
    text.reserve(lines * 52);
    for (std::size_t i = 0; i < lines; ++i) {
        if (i % 50 == 0) {
            text += "# patrol group " + std::to_string(i / 50) + "\n";
        } else if (i % 97 == 0) {
            text += "\n";
        } else {
            const std::size_t row = 3 + i % 200, start = (i * 7) % 3000;
            text += std::string(types[i % 4]) + "::row=" + std::to_string(row) +
                    "::col_start=" + std::to_string(start) + "::col_end=" + std::to_string(start + 4 + i % 9) +
                    "::speed=" + std::to_string(1 + i % 6) + "\n";
        }
    }
    return text;
}

void set_up_playing_state(GameState& state, int width, int height) {
    state.WIDTH = width;
    state.HEIGHT = height;
    state.character = {CHARACTER_START_PICTURE, width / 2, height / 2};
    state.game_started = true;
    state.current_health = state.max_health;
}

void place_in_cell(GameState& state, int row, int col) {
    // Cells are 64 pixels wide, so 32 reaches the centre. Column 50 with the character at x 960
    // gives 50 * 64 + 32 - 960 = 2272.
    state.camera_x = col * 64.0 + 32 - state.character.x;
    state.camera_y = row * 64.0 + 32 - state.character.y;
}

ShippedLevel load_shipped_level(const std::string& map_path, const std::string& enemy_path) {
    ShippedLevel shipped;
    std::string bytes, reason;
    if (!platform::posix::read_file(map_path, MAP_FILE_LIMIT, bytes, reason)) {
        shipped.problem = "cannot read " + map_path + ": " + reason;
        return shipped;
    }
    // Taken now, because the enemy list is read into the same string below.
    shipped.bytes = bytes.size();
    MapLoadResult loaded = parse_text_map(bytes, map_path);
    if (!loaded.map) {
        shipped.problem = loaded.error;
        return shipped;
    }
    shipped.map = std::move(*loaded.map);
    if (!platform::posix::read_file(enemy_path, MAP_FILE_LIMIT, bytes, reason)) {
        shipped.problem = "cannot read " + enemy_path + ": " + reason;
        return shipped;
    }
    EnemyListResult enemies = parse_enemy_list(bytes);
    shipped.enemies = std::move(enemies.enemies);
    // A parse error is reported, but the enemies returned with it are kept, as is the map.
    if (enemies.error) shipped.problem = enemy_path + " " + *enemies.error;
    return shipped;
}

}  // namespace bench
