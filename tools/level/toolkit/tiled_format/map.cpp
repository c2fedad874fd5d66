// The level's text as a Tiled map (.tmx or .tmj) and back, all in memory: the map both formats
// share, and the tile layer's data as either holds it.

#include <algorithm>

#include "formats.h"
#include "text.h"

namespace level_tool {

namespace tiled_format {

// Row and column count from 0: index 130 in a map 64 tiles wide is row 2, column 2. The width must
// not be 0, so the map's size has to be set before any tile is read.
std::string cell_place(std::size_t index, std::uint64_t width) {
    return "row " + std::to_string(index / width) + ", column " + std::to_string(index % width);
}

// A gid as Tiled writes it: a plain number of 32 bits (its top bits the flips).
bool read_gid(std::string_view text, std::size_t index, const TiledMap& map, std::vector<std::uint32_t>& gids,
              std::string& error) {
    const std::optional<std::uint64_t> value = whole_number(text);
    // The range is tested while the value still has 64 bits; narrowed first, 4294967296 would pass
    // as tile 0.
    if (!value || *value > 0xFFFFFFFFu) {
        // A long item is cut to its first 24 bytes to keep the message short.
        const std::string shown = text.size() > 24 ? encode(text.substr(0, 24)) + "..." : encode(text);
        error = map.name + ": the tile '" + shown + "' at " + cell_place(index, map.width) +
                " is not a tile number (0 to 4294967295)";
        return false;
    }
    // Tested before the push, so the list never outgrows the map here. Too few tiles are not
    // noticed until import_map compares the final count.
    if (gids.size() >= map.width * map.height) {
        error = map.name + ": the tile layer holds more than the " + std::to_string(map.width) + "x" +
                std::to_string(map.height) + " tiles of the map";
        return false;
    }
    gids.push_back(static_cast<std::uint32_t>(*value));
    return true;
}

// Splits at commas alone and trims blanks around each item, so a line break after a row's comma
// vanishes. The count of gids already read serves as the index of the next one.
bool read_csv(std::string_view text, TiledMap& map, std::string& error) {
    std::size_t from = 0;
    // Tiled ends every row but the last with a comma; a comma after the last tile is tolerated.
    for (;;) {
        // Without a further comma, find gives npos, which min turns into the end of the text; that
        // also marks the last item.
        const std::size_t comma = std::min(text.find(',', from), text.size());
        std::string_view item = text.substr(from, comma - from);
        while (!item.empty() && is_blank(item.front())) item.remove_prefix(1);
        while (!item.empty() && is_blank(item.back())) item.remove_suffix(1);
        const bool last = comma == text.size();
        // "5,6," ends in an empty item, which is skipped because tiles came before it. An empty
        // item in the middle, or a wholly empty text, still goes to read_gid.
        if (!(last && item.empty() && !map.gids.empty()) && !read_gid(item, map.gids.size(), map, map.gids, error))
            return false;
        if (last) return true;
        // After a trailing comma this equals the text's size, which substr accepts, giving an
        // empty item.
        from = comma + 1;
    }
}

bool read_base64(std::string_view text, TiledMap& map, std::string& error) {
    std::string clean;
    for (char ch : text)
        if (!is_blank(ch)) clean += ch;
    // This early bound only stops oversized data before decoding. It counts padding as bytes,
    // hence the slack of 6: one tile's 4 bytes take 8 characters, counted as 6. The exact length
    // is tested after decoding.
    const std::uint64_t expected = map.width * map.height * 4;
    // Exactly four bytes a tile: any other length is a damaged or a foreign layer.
    if (clean.size() % 4 != 0 || clean.size() / 4 * 3 > expected + 6) {
        error = map.name + ": the tile layer's base64 data is not 4 bytes for each of the " +
                std::to_string(map.width * map.height) + " tiles";
        return false;
    }
    std::string bytes;
    for (std::size_t i = 0; i < clean.size(); i += 4) {
        unsigned value = 0;
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char ch = clean[i + static_cast<std::size_t>(k)];
            // -1 marks a character that is refused, -2 the padding sign.
            int digit = ch >= 'A' && ch <= 'Z'   ? ch - 'A'
                        : ch >= 'a' && ch <= 'z' ? ch - 'a' + 26
                        : ch >= '0' && ch <= '9' ? ch - '0' + 52
                        : ch == '+'              ? 62
                        : ch == '/'              ? 63
                        : ch == '='              ? -2
                                                 : -1;
            // Padding may stand only as the third or fourth character of the last group.
            if (digit == -2 && (i + 4 != clean.size() || k < 2)) digit = -1;
            // Once padding has begun, no digit may follow: "AB=C" is refused.
            if (digit >= 0 && pad > 0) digit = -1;
            if (digit == -1) {
                // The position counts from 1 and leaves out blanks, so it can differ from the
                // place in the file.
                error = map.name + ": the tile layer's base64 data is damaged at character " + std::to_string(i + 1 + k);
                return false;
            }
            if (digit == -2) {
                ++pad;
                // Padding still shifts in six zero bits, which keeps the real bits in their
                // places; the bytes it stands for are dropped below.
                digit = 0;
            }
            value = (value << 6) | static_cast<unsigned>(digit);
        }
        // "AQAA" makes the value 65536, so the three bytes are 1, 0, 0.
        const char three[3] = {static_cast<char>(value >> 16), static_cast<char>(value >> 8), static_cast<char>(value)};
        bytes.append(three, static_cast<std::size_t>(3 - pad));
    }
    if (bytes.size() != expected) {
        error = map.name + ": the tile layer's base64 data holds " + std::to_string(bytes.size()) + " bytes, not " +
                std::to_string(expected) + " (4 for each of the " + std::to_string(map.width * map.height) + " tiles)";
        return false;
    }
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t gid = 0;
        // The lowest byte is stored first, so the loop runs from the last: 2C 01 00 00 becomes
        // 300. Without the unsigned cast, bytes from 80 up could be sign-extended and spoil the
        // higher bits.
        for (int k = 3; k >= 0; --k) gid = (gid << 8) | static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
        map.gids.push_back(gid);
    }
    return true;
}

// The tile sizes are compared as text, so "64.0" is refused too.
bool check_layout(const std::string& name, std::string_view orientation, std::string_view tile_width,
                  std::string_view tile_height, bool infinite, std::string& error) {
    if (orientation != "orthogonal") {
        error = name + " is not an orthogonal map";
        return false;
    }
    if (tile_width != "64" || tile_height != "64") {
        error = name + " has tiles of " + encode(tile_width) + "x" + encode(tile_height) + " pixels; the game's are 64x64";
        return false;
    }
    if (infinite) {
        error = name + " is an infinite map: untick Infinite in the map's properties";
        return false;
    }
    return true;
}

bool check_size(TiledMap& map, std::optional<std::uint64_t> width, std::optional<std::uint64_t> height,
                std::string_view width_text, std::string_view height_text, std::string& error) {
    // The order matters: width is known to be at least 1 before it divides. Dividing the limit
    // instead of multiplying the sides avoids overflow; a width of 20000 allows heights up to
    // 5000.
    if (!width || !height || *width < 1 || *height < 1 || *width > CELL_LIMIT || *height > CELL_LIMIT / *width) {
        error = map.name + " has a size of " + std::string(width_text) + "x" + std::string(height_text) +
                " tiles; a map of the game has 1 to " + std::to_string(CELL_LIMIT) + " cells";
        return false;
    }
    map.width = *width;
    map.height = *height;
    return true;
}

}  // namespace tiled_format

namespace fs = std::filesystem;
using namespace tiled_format;

namespace {

bool build_map(const LevelFiles& level, OutMap& out, std::string& error) {
    if (!level.map) {
        error = level.map_error;
        return false;
    }
    // Held apart so that they can be appended after the properties that enemy_objects_of may add.
    std::vector<OutProperty> grid_properties;
    if (!grid_of(level, out, grid_properties, error)) return false;
    enemy_objects_of(level, out);
    out.properties.insert(out.properties.end(), grid_properties.begin(), grid_properties.end());
    return true;
}

}  // namespace

// The comparison is case-sensitive and sees only the last extension, so ".TMX" gives no format.
std::optional<MapFormat> map_format_of(const fs::path& path) {
    const std::string extension = path.extension().string();
    if (extension == ".tmx") return MapFormat::tmx;
    if (extension == ".tmj" || extension == ".json") return MapFormat::tmj;
    return std::nullopt;
}

// On failure the text is left untouched.
bool export_map(const LevelFiles& level, MapFormat format, std::string& text, std::string& error) {
    OutMap map;
    if (!build_map(level, map, error)) return false;
    text = format == MapFormat::tmx ? tmx_text(map) : tmj_text(map);
    return true;
}

bool import_map(std::string_view bytes, MapFormat format, const std::string& name, const TilesetReader& read_tileset,
                ImportedLevel& level, std::string& error) {
    TiledMap map;
    map.name = encode(name);
    // Clears whatever the caller's level held, even if the import then fails.
    level = ImportedLevel{};
    const bool read = format == MapFormat::tmx ? read_tmx(bytes, map.name, read_tileset, map, error)
                                               : read_tmj(bytes, map.name, read_tileset, map, error);
    if (!read) return false;
    if (map.gids.size() != map.width * map.height) {
        error = "the tile layer of " + map.name + " holds " + std::to_string(map.gids.size()) + " tiles, not " +
                std::to_string(map.width) + "x" + std::to_string(map.height);
        return false;
    }
    if (map.tiles.by_gid.empty()) {
        error = map.name + " names no Four Figures tileset (export-tiled writes " + TILESET_FILE + ")";
        return false;
    }
    // The enemies are read only once the map's text succeeded, so a failure there can leave
    // map_bytes already filled.
    return map_bytes_of(map, level.map_bytes, error) && enemy_bytes_of(map, level, error);
}

}  // namespace level_tool
