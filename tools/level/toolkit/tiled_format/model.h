#pragma once
// A Tiled map as both formats write and read it: the map to write, made from the level's files,
// and the map read, checked once whichever format it came in. The parts between which the work
// is shared: the tile layer's data (map.cpp), the properties that carry what a grid cannot hold
// (properties.cpp), the enemies as objects (objects.cpp) and the tilesets (tilesets.cpp).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tiled.h"

namespace level_tool::tiled_format {

constexpr int TILE = 64;
// The largest grid read; its data must hold every cell, so the file's size bounds it anyway.
constexpr std::uint64_t CELL_LIMIT = 100'000'000;
constexpr std::uint32_t FLIP_BITS = 0xF0000000u;

// --- A map to write, the same for both formats ---------------------------------------------------

struct OutProperty {
    std::string name, type, value;  // type: "" for text, "int" or "bool"
};
struct OutObject {
    int id = 0;
    std::string type;
    long long x = 0, y = 0, width = 0;
    std::vector<OutProperty> properties;
};
struct OutMap {
    std::size_t width = 0, height = 0;
    std::vector<OutProperty> properties;
    std::vector<int> gids;
    std::vector<OutObject> objects;
};

// --- A map read, the same for both formats -------------------------------------------------------

using Properties = std::map<std::string, std::string>;

struct MapObject {
    std::string id;  // as written, for messages
    std::string name, type;
    double x = 0, y = 0, width = TILE;
    Properties properties;
};

struct Tiles {
    std::map<std::uint32_t, std::optional<char32_t>> by_gid;  // a cell, or none for outside
};

struct TiledMap {
    std::string name;
    std::uint64_t width = 0, height = 0;
    Properties properties;
    Tiles tiles;
    std::vector<std::uint32_t> gids;
    std::vector<MapObject> objects;
};

// --- The tile layer's data, as either format holds it (map.cpp) ----------------------------------

std::string cell_place(std::size_t index, std::uint64_t width);
// A gid as Tiled writes it: a plain number of 32 bits (its top bits the flips).
bool read_gid(std::string_view text, std::size_t index, const TiledMap& map, std::vector<std::uint32_t>& gids,
              std::string& error);
bool read_csv(std::string_view text, TiledMap& map, std::string& error);
bool read_base64(std::string_view text, TiledMap& map, std::string& error);
bool check_size(TiledMap& map, std::optional<std::uint64_t> width, std::optional<std::uint64_t> height,
                std::string_view width_text, std::string_view height_text, std::string& error);
// What both forms must say of the map as a whole: orthogonal, tiles of 64x64, not infinite.
bool check_layout(const std::string& name, std::string_view orientation, std::string_view tile_width,
                  std::string_view tile_height, bool infinite, std::string& error);

// --- The grid and the properties that keep what it cannot hold (properties.cpp) ------------------

// The map's cells as tiles, and the properties line_breaks and other_cells, to be written after
// the enemies'. False with the reason when the map has no rows.
bool grid_of(const LevelFiles& level, OutMap& out, std::vector<OutProperty>& properties, std::string& error);
// The map's text from its tiles and properties.
bool map_bytes_of(const TiledMap& map, std::string& bytes, std::string& error);

// --- The enemies as objects (objects.cpp) --------------------------------------------------------

// The enemies the game reads become objects; every other byte of the list stays in the map's
// property enemy_list.
void enemy_objects_of(const LevelFiles& level, OutMap& out);
// A coordinate of an object: a finite number.
bool object_number(std::string_view text, const std::string& what, double& value, std::string& error);
// The enemy list's text from the objects and the property enemy_list.
bool enemy_bytes_of(const TiledMap& map, ImportedLevel& level, std::string& error);

// --- Tilesets (tilesets.cpp) ---------------------------------------------------------------------

// Notes tile `gid` by its properties ("char", or "outside").
bool tile_of_tileset(std::uint32_t gid, const Properties& props, Tiles& tiles, const std::string& name,
                     std::string& error);
// A tileset in a file of its own, .tsx or .tsj, as `source` names it.
bool tileset_source(const TilesetReader& read, const std::string& source, const std::string& map_name,
                    Tiles& tiles, std::uint64_t first, std::string& error);

}  // namespace level_tool::tiled_format
