#pragma once
// A level folder as the game reads it: the map and the enemy list, their bytes and what the
// game's own loaders make of them.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "level/enemies.h"
#include "level/text_map.h"
#include "state/game_state.h"

namespace level_tool {

// The game's own names for the two files.
using ::ENEMY_FILE;
using ::MAP_FILE;

struct LevelFiles {
    std::filesystem::path folder;
    std::string map_name;  // as shown in messages: the folder joined with the file name
    std::string enemy_name;
    std::string map_bytes;
    std::optional<std::string> enemy_bytes;  // none: there is no enemy list (the game plays without)
    std::optional<TextMap> map;              // none: the game would refuse the map
    std::string map_error;                   // why, when it would
};

// Reads the folder's two files; false with the reason when the map cannot be read at all.
bool read_level(const std::filesystem::path& folder, LevelFiles& level, std::string& error);

// One enemy line of the list, with where it stood: the game's own parser run on that line alone.
struct EnemyLine {
    int line = 0;
    std::string text;                  // the line as it stands, without its line break
    std::size_t start = 0;             // where the text stands in the file's bytes
    std::optional<Enemy> enemy;        // what the game makes of it
    std::optional<std::string> error;  // the game's complaint, which ends its list there
};
std::vector<EnemyLine> enemy_lines(const std::string& bytes);

std::string to_display(char32_t cell);

}  // namespace level_tool
