#pragma once
// A level as a Tiled map and back. The .tmx holds one tile layer (one tile per legend
// character, "outside" tiles past the end of a short row) and one object layer of enemies; what a
// tile grid cannot hold (characters the legend does not know, the map's line breaks, the enemy
// list's comments, blank lines and exact spelling) travels in map and object properties, so that
// a map exported and imported again gives back the same bytes.

#include <filesystem>
#include <optional>
#include <string>

#include "level_files.h"

namespace level_tool {

inline constexpr const char* TILESET_FILE = "four-figures.tsx";
inline constexpr const char* TILE_FOLDER = "four-figures-tiles";

// The .tmx text of a level; the tileset is referred to as TILESET_FILE beside it. False with the
// reason when the level cannot be a Tiled map.
bool export_tmx(const LevelFiles& level, std::string& tmx, std::string& error);
// The .tsx text; its pictures are named below TILE_FOLDER.
std::string export_tsx();

struct ImportedLevel {
    std::string map_bytes;
    std::optional<std::string> enemy_bytes;  // none: the map had no enemy list and has no enemies
};
// Reads a .tmx file (and the tileset it names) back into the level's two files.
bool import_tmx(const std::filesystem::path& tmx_path, ImportedLevel& level, std::string& error);

}  // namespace level_tool
