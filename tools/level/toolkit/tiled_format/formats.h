#pragma once
// The two forms of a Tiled map: XML (.tmx, with its tilesets as .tsx) in tmx.cpp, and Tiled's
// JSON (.tmj, .tsj) in tmj.cpp. Each writes the same map and reads into the same model.

#include <cstdint>
#include <string>
#include <string_view>

#include "model.h"

namespace level_tool::tiled_format {

// Text as an XML attribute's value, and one <property/> element.
std::string xml_attribute(std::string_view text);
std::string property(std::string_view name, std::string_view value, std::string_view type = {});

std::string tmx_text(const OutMap& map);
std::string tmj_text(const OutMap& map);

bool read_tmx(std::string_view bytes, const std::string& name, const TilesetReader& read, TiledMap& out,
              std::string& error);
bool read_tmj(std::string_view bytes, const std::string& name, const TilesetReader& read, TiledMap& out,
              std::string& error);

// The tiles of a tileset file's bytes (`name` for messages; `map_name` the map that names it).
bool tsx_tileset(std::string_view bytes, const std::string& name, const std::string& map_name, std::uint64_t first,
                 Tiles& tiles, std::string& error);
bool tsj_tileset(std::string_view bytes, const std::string& name, std::uint64_t first, Tiles& tiles,
                 std::string& error);

}  // namespace level_tool::tiled_format
