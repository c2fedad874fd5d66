/*
 * Answers which picture a tile character has and which classes it belongs to. LEGEND supplies the
 * pictures and the strings in legend.h the classes; both are folded once, at start-up, into
 * TABLES, indexed by character code. Each lookup is then a range test and an array read. Pictures
 * and classes are independent: 'V' has a picture but no class.
 */
#include "level/legend.h"

#include <array>

namespace {

// A new character must be below 128, since it indexes the tables unchecked. If one were listed
// twice, the later picture would win in the lookup.
const std::vector<LegendEntry> LEGEND{
    {U'X', "tiles/block_blue.png"},
    {U'x', "tiles/bricks_brown.png"},
    {U'7', "tiles/terrain_grass_block_top_left.png"},
    {U'8', "tiles/terrain_grass_block_top.png"},
    {U'9', "tiles/terrain_grass_block_top_right.png"},
    {U'4', "tiles/terrain_grass_block_left.png"},
    {U'5', "tiles/terrain_grass_block_center.png"},
    {U'6', "tiles/terrain_grass_block_right.png"},
    {U'1', "tiles/terrain_grass_block_bottom_left.png"},
    {U'2', "tiles/terrain_grass_block_bottom.png"},
    {U'3', "tiles/terrain_grass_block_bottom_right.png"},
    {U'0', "tiles/terrain_grass_block.png"},
    {U'f', "tiles/terrain_grass_cloud_left.png"},
    {U'g', "tiles/terrain_grass_cloud_middle.png"},
    {U'h', "tiles/terrain_grass_cloud_right.png"},
    {U'v', "tiles/terrain_grass_cloud.png"},
    {U'q', "tiles/terrain_grass_vertical_top.png"},
    {U'a', "tiles/terrain_grass_vertical_middle.png"},
    {U'z', "tiles/terrain_grass_vertical_bottom.png"},
    {U'F', "tiles/terrain_grass_horizontal_left.png"},
    {U'G', "tiles/terrain_grass_horizontal_middle.png"},
    {U'H', "tiles/terrain_grass_horizontal_right.png"},
    {U',', "tiles/spikes.png"},
    {U'=', "tiles/lava_top.png"},
    {U']', "tiles/lock_blue.png"},
    {U'>', "tiles/lock_green.png"},
    {U')', "tiles/lock_red.png"},
    {U'}', "tiles/lock_yellow.png"},
    {U'[', "tiles/key_blue.png"},
    {U'<', "tiles/key_green.png"},
    {U'(', "tiles/key_red.png"},
    {U'{', "tiles/key_yellow.png"},
    {U'V', "tiles/gem_blue.png"},
    {U'B', "tiles/gem_green.png"},
    {U'N', "tiles/gem_red.png"},
    {U'M', "tiles/gem_yellow.png"},
    {U'Q', "tiles/hud_player_pink.png"},
    {U'W', "tiles/hud_player_purple.png"},
    {U'Y', "tiles/hud_player_yellow.png"},
    {U'R', "tiles/hud_player_green.png"},
    {U'c', "tiles/coin_gold.png"},
    {U'C', "tiles/coin_gold_side.png"},
    {U't', "tiles/torch_on_a.png"},
    {U'T', "tiles/torch_on_b.png"},
    {U's', "tiles/heart.png"},
    {U'o', "tiles/lever_left.png"},
    {U'O', "tiles/lever_right.png"},
};

// One bit each, so that a tile can hold several classes: ',' is solid and does damage, 1 | 8 = 9,
// while '=' has only 8.
enum : unsigned char { SOLID = 1, INTERACTIVE = 2, NONSOLID = 4, DAMAGE = 8 };

// Every legend character is ASCII, so one small table answers every lookup.
struct Tables {
    // The empty braces fill both tables with nullptr and 0, which is the answer for characters in
    // no list.
    std::array<const char*, 128> pictures{};
    std::array<unsigned char, 128> classes{};
    Tables() {
        for (const LegendEntry& entry : LEGEND) pictures[entry.tile] = entry.picture;
        for (char32_t t : SOLID_TILES) classes[t] |= SOLID;
        for (char32_t t : INTERACTIVE_TILES) classes[t] |= INTERACTIVE;
        for (char32_t t : NONSOLID_TILES) classes[t] |= NONSOLID;
        for (char32_t t : DAMAGE_TILES) classes[t] |= DAMAGE;
    }
};
// Must stay below LEGEND: objects in one source file are initialised in order of definition, and
// this constructor reads LEGEND.
const Tables TABLES;

bool has_class(char32_t tile, unsigned char cls) {
    // The range test has to come first, as a map cell can hold any Unicode character; those from
    // 128 up have no class.
    return tile < 128 && (TABLES.classes[tile] & cls) != 0;
}

}  // namespace

const std::vector<LegendEntry>& tile_legend() {
    return LEGEND;
}

const char* tile_picture(char32_t tile) {
    return tile < 128 ? TABLES.pictures[tile] : nullptr;
}

bool is_solid_tile(char32_t tile) {
    return has_class(tile, SOLID);
}
bool is_interactive_tile(char32_t tile) {
    return has_class(tile, INTERACTIVE);
}
bool is_nonsolid_tile(char32_t tile) {
    return has_class(tile, NONSOLID);
}
bool is_damage_tile(char32_t tile) {
    return has_class(tile, DAMAGE);
}
