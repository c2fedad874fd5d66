// The Tiled reader on any bytes, as a .tmx or (starting with '{') as a .tmj: it gives a level the
// game loads, or one line saying why not. A level it gives is exported in both formats and read
// back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "level/enemies.h"
#include "level/text_map.h"
#include "tiled.h"

namespace {

using level_tool::MapFormat;

// The tileset the map names is export-tiled's own; any other source is missing.
bool read_tileset(const std::string& source, std::string& bytes, std::string& reason) {
    if (source != level_tool::TILESET_FILE) {
        reason = "No such file or directory";
        return false;
    }
    bytes = level_tool::export_tsx();
    return true;
}

MapFormat format_of(std::string_view bytes) {
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && bytes[first] == '{' ? MapFormat::tmj : MapFormat::tmx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    level_tool::ImportedLevel level;
    std::string error;
    if (!level_tool::import_map(bytes, format_of(bytes), "map.tmx", read_tileset, level, error)) {
        FF_FUZZ_CHECK(!error.empty(), "refused without a reason");
        FF_FUZZ_CHECK(error.find_first_of("\r\n") == std::string::npos, "the reason spans lines: %s", error.c_str());
        return 0;
    }
    MapLoadResult loaded = parse_text_map(level.map_bytes, "map");
    FF_FUZZ_CHECK(loaded.map.has_value(), "the map read is one the game refuses: %s", loaded.error.c_str());
    for (const std::string& note : level.notes)
        FF_FUZZ_CHECK(note.find_first_of("\r\n") == std::string::npos, "a note spans lines: %s", note.c_str());

    level_tool::LevelFiles files;
    files.map_name = "map";
    files.enemy_name = "enemies";
    files.map_bytes = level.map_bytes;
    files.enemy_bytes = level.enemy_bytes;
    files.map = std::move(loaded.map);
    if (files.map->rows.empty()) return 0;  // nothing to draw: export refuses it
    for (const MapFormat format : {MapFormat::tmx, MapFormat::tmj}) {
        std::string text;
        FF_FUZZ_CHECK(level_tool::export_map(files, format, text, error), "the level read does not export: %s",
                      error.c_str());
        level_tool::ImportedLevel again;
        FF_FUZZ_CHECK(level_tool::import_map(text, format, "again", read_tileset, again, error),
                      "the exported map is refused: %s", error.c_str());
        FF_FUZZ_CHECK(again.map_bytes == level.map_bytes, "the map changed on the way round");
        FF_FUZZ_CHECK(again.enemy_bytes == level.enemy_bytes, "the enemy list changed on the way round");
    }
    return 0;
}
