#pragma once
// A level as a Tiled map and back. The map (.tmx, or Tiled's JSON .tmj) holds one tile layer (one
// tile per legend character, "outside" tiles past the end of a short row) and one object layer of
// enemies; what a tile grid cannot hold (characters the legend does not know, the map's line
// breaks, the enemy list's comments, blank lines and exact spelling) travels in map and object
// properties, so that a map exported and imported again gives back the same bytes.
//
// Everything here works on text in memory, so that the reader can be fed any bytes at all.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "level_files.h"

namespace level_tool {

inline constexpr const char* TILESET_FILE = "four-figures.tsx";
inline constexpr const char* TILE_FOLDER = "four-figures-tiles";
inline constexpr const char* OUTSIDE_PICTURE = "outside.png";

// The largest map and tileset read. A map export-tiled writes takes a few bytes a cell.
inline constexpr std::size_t MAP_TEXT_LIMIT = std::size_t{64} << 20;
inline constexpr std::size_t TILESET_TEXT_LIMIT = std::size_t{1} << 20;
// The deepest nesting of elements (XML) or of arrays and objects (JSON) read; a Tiled map has
// fewer than ten levels. Deeper input is refused before anything walks it.
inline constexpr int MAX_NESTING = 100;

enum class MapFormat { tmx, tmj };
// By the file's extension (.tmx, .tmj or .json); none for anything else.
std::optional<MapFormat> map_format_of(const std::filesystem::path& path);

struct TileKind {
    std::optional<char32_t> cell;  // none: outside the row
    std::string picture;           // below TILE_FOLDER
};
// The tileset's tiles in order: tile id i has the gid i + 1.
std::vector<TileKind> tile_kinds();

// The map's text; the tileset is referred to as TILESET_FILE beside it. False with the reason when
// the level cannot be a Tiled map.
bool export_map(const LevelFiles& level, MapFormat format, std::string& text, std::string& error);
// The .tsx text; its pictures are named below TILE_FOLDER.
std::string export_tsx();

struct ImportedLevel {
    std::string map_bytes;
    std::optional<std::string> enemy_bytes;  // none: the map had no enemy list and has no enemies
    std::vector<std::string> notes;          // what was taken from the drawing over the properties
};
// Gives the bytes of a tileset file a map names (its `source`), or false with the reason.
using TilesetReader = std::function<bool(const std::string& source, std::string& bytes, std::string& error)>;
// Reads a map's text (`name` is used in messages) back into the level's two files.
bool import_map(std::string_view bytes, MapFormat format, const std::string& name, const TilesetReader& read_tileset,
                ImportedLevel& level, std::string& error);

}  // namespace level_tool
