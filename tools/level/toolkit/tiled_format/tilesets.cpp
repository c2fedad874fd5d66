// The tileset: one tile per legend character, the start, and the outside of short rows; written
// as .tsx, and read from a map's own tilesets or from a file it names.

#include <filesystem>

#include "formats.h"
#include "level/legend.h"
#include "level/utf8.h"
#include "shell/startup.h"
#include "text.h"

namespace level_tool {

// The order is what gives tiles their ids: export_tsx numbers them by index and grid_of writes
// index + 1 into the map. An entry put in the middle would shift the tiles of maps exported
// earlier, which name theirs by number. The outside tile is the one kind without a character.
std::vector<TileKind> tile_kinds() {
    std::vector<TileKind> kinds;
    for (const LegendEntry& entry : tile_legend()) kinds.push_back({entry.tile, entry.picture});
    kinds.push_back({U'S', CHARACTER_START_PICTURE});
    kinds.push_back({std::nullopt, OUTSIDE_PICTURE});
    return kinds;
}

std::string export_tsx() {
    using tiled_format::property, tiled_format::xml_attribute;
    const std::vector<TileKind> kinds = tile_kinds();
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<tileset version=\"1.8\" tiledversion=\"1.8.2\" name=\"four-figures\" tilewidth=\"64\" "
        "tileheight=\"64\" tilecount=\"" +
        std::to_string(kinds.size()) +
        "\" columns=\"0\">\n <grid orientation=\"orthogonal\" width=\"1\" height=\"1\"/>\n";
    for (std::size_t id = 0; id < kinds.size(); ++id) {
        out += " <tile id=\"" + std::to_string(id) + "\">\n  <properties>\n   ";
        // Each tile says what it stands for in a property, and tile_of_tileset reads that back, so
        // import depends neither on the id nor on the picture.
        out += kinds[id].cell ? property("char", to_display(*kinds[id].cell)) : property("outside", "true", "bool");
        out += "\n  </properties>\n  <image width=\"64\" height=\"64\" source=\"" + std::string(TILE_FOLDER) + "/" +
               xml_attribute(kinds[id].picture) + "\"/>\n </tile>\n";
    }
    return out + "</tileset>\n";
}

namespace tiled_format {

// The property "outside" counts by being there; its value is not looked at. A tile with neither
// property is accepted but left out of by_gid, so it becomes an error only when a map uses it.
bool tile_of_tileset(std::uint32_t gid, const Properties& props, Tiles& tiles, const std::string& name,
                     std::string& error) {
    if (props.count("outside")) {
        tiles.by_gid[gid] = std::nullopt;
        return true;
    }
    const auto it = props.find("char");
    if (it == props.end()) return true;
    char32_t cell = 0;
    const std::size_t length = it->second.empty() ? 0 : decode_utf8(it->second, 0, cell);
    // The property must be exactly one character: "ab" decodes to length 1 of 2 and is refused, as
    // is an empty one. 'S' is allowed by name because the start is no legend entry.
    if (length == 0 || length != it->second.size() || (!tile_picture(cell) && cell != U'S')) {
        error = "tile " + std::to_string(gid) + " of " + name + " stands for '" + encode(it->second) +
                "', which is not a tile of the game";
        return false;
    }
    tiles.by_gid[gid] = cell;
    return true;
}

// Gets the bytes through `read` and chooses the parser by content: a first non-blank character '{'
// means JSON, anything else goes to the XML reader. The file's extension plays no part.
bool tileset_source(const TilesetReader& read, const std::string& source, const std::string& map_name,
                    Tiles& tiles, std::uint64_t first, std::string& error) {
    std::string bytes, reason;
    if (!read(source, bytes, reason)) {
        error = "cannot read the tileset " + encode(source) + " that " + map_name + " names: " + reason;
        return false;
    }
    const std::string name = encode(std::filesystem::path(source).filename().string());
    const std::size_t first_char = bytes.find_first_not_of(" \t\r\n");
    const bool json = first_char != std::string::npos && bytes[first_char] == '{';
    // by_gid may already hold tiles of another tileset of the map, so growth is measured, not
    // whether it is empty.
    const std::size_t before = tiles.by_gid.size();
    if (!(json ? tsj_tileset(bytes, name, first, tiles, error)
               : tsx_tileset(bytes, name, map_name, first, tiles, error)))
        return false;
    if (tiles.by_gid.size() == before) {
        error = name + " is not the Four Figures tileset: its tiles have no 'char' property (export-tiled writes it)";
        return false;
    }
    return true;
}

}  // namespace tiled_format

}  // namespace level_tool
