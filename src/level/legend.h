#pragma once
// What every tile character means: its picture and its class.

#include <string_view>
#include <vector>

inline constexpr std::u32string_view SOLID_TILES = U"Xx1234567890fFgGhHqazv,";
inline constexpr std::u32string_view INTERACTIVE_TILES = U"]})>";
inline constexpr std::u32string_view NONSOLID_TILES = U"[{(<ctTC";
inline constexpr std::u32string_view DAMAGE_TILES = U",=";

struct LegendEntry {
    char32_t tile;
    const char* picture;  // name under images/
};

// Every tile character that has a picture, in legend order.
const std::vector<LegendEntry>& tile_legend();

// The picture of a tile character, or nullptr for tiles that draw nothing.
const char* tile_picture(char32_t tile);

bool is_solid_tile(char32_t tile);
bool is_interactive_tile(char32_t tile);
bool is_nonsolid_tile(char32_t tile);
bool is_damage_tile(char32_t tile);
