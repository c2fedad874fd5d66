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

// A file written whole or not at all: the bytes go to a temporary file in the target's folder,
// which takes the target's place only on commit(). Dropped uncommitted, it leaves no trace.
class WholeFile {
public:
    WholeFile() = default;
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;
    ~WholeFile();

    bool open(const std::filesystem::path& target, std::string& error);
    // False once any write failed; the reason comes from finish().
    bool write(std::string_view bytes);
    // Flushes the file to the disk and closes it: complete, not yet in place.
    bool finish(std::string& error);
    bool commit(std::string& error);

private:
    std::filesystem::path target_, temp_;
    int fd_ = -1;
    int failure_ = 0;  // the errno of the first failed write
    bool committed_ = false;
};

bool write_file_whole(const std::filesystem::path& path, std::string_view bytes, std::string& error);

// Writes the level's two files into `folder`, each only when both are complete. Without an enemy
// list, an enemy.txt already there is moved aside to enemy.txt.old, so the folder holds exactly
// this level; `notes` says so.
bool write_level(const std::filesystem::path& folder, const std::string& map_bytes,
                 const std::optional<std::string>& enemy_bytes, std::vector<std::string>& notes, std::string& error);

}  // namespace level_tool
