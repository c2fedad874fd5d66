#pragma once
// A level folder as the game reads it: the map and the enemy list, their bytes and what the
// game's own loaders make of them.

#include <filesystem>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "level/enemies.h"
#include "level/text_map.h"
#include "platform/posix/posix.h"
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

namespace level_tool {

// "cannot write PATH: REASON", and that an older file there is untouched when there was one.
std::string cannot_write(const std::filesystem::path& path, const platform::posix::Output& output, const std::string& reason);

// Opens an output by the one rule (platform/posix/posix.h); false with the whole message.
bool open_output(platform::posix::Output& output, const std::filesystem::path& path, std::string& error,
                 const std::vector<std::string>& keep = {});
// The level's own files, which no output of another kind may be.
std::vector<std::string> own_files(const std::filesystem::path& folder);

bool write_file_whole(const std::filesystem::path& path, std::string_view bytes, std::string& error,
                      const std::vector<std::string>& keep = {});

// Writes the level's two files into a folder, each only when both are complete. Both are opened
// first, so that a folder that cannot take them is found before any work. Without an enemy list,
// an enemy.txt already there is moved aside to enemy.txt.old (or .old.2, .old.3, ...: an earlier
// one is kept), so the folder holds exactly this level; `notes` says so.
class LevelWriter {
public:
    bool open(const std::filesystem::path& folder, std::string& error);
    bool write(const std::string& map_bytes, const std::optional<std::string>& enemy_bytes,
               std::vector<std::string>& notes, std::string& error);

private:
    std::filesystem::path folder_;
    platform::posix::Output map_, enemies_;
};

}  // namespace level_tool
