#include "level_files.h"

#include "level/enemies.h"
#include "level/text_map.h"
#include "platform/posix/posix.h"

namespace level_tool {

namespace fs = std::filesystem;

namespace {
std::string shown(const fs::path& folder, const char* name) {
    return folder == "." || folder.empty() ? std::string(name) : (folder / name).string();
}
}  // namespace

bool read_level(const fs::path& folder, LevelFiles& level, std::string& error) {
    level.folder = folder;
    level.map_name = shown(folder, MAP_FILE);
    level.enemy_name = shown(folder, ENEMY_FILE);
    std::string reason;
    // The same reads as the game's, with its limits.
    if (!platform::posix::read_file((folder / MAP_FILE).string(), MAP_FILE_LIMIT, level.map_bytes, reason)) {
        error = "cannot read " + level.map_name + ": " + reason;
        return false;
    }
    std::string enemies;
    if (platform::posix::read_file((folder / ENEMY_FILE).string(), ENEMY_FILE_LIMIT, enemies, reason))
        level.enemy_bytes = std::move(enemies);
    else if (platform::posix::entry_kind((folder / ENEMY_FILE).string()) != platform::EntryKind::missing) {
        error = "cannot read " + level.enemy_name + ": " + reason;
        return false;
    }
    MapLoadResult loaded = parse_text_map(level.map_bytes, level.map_name);
    level.map = std::move(loaded.map);
    level.map_error = loaded.error;
    return true;
}

std::vector<EnemyLine> enemy_lines(const std::string& bytes) {
    // Cut exactly as the game's reader cuts them.
    std::vector<EnemyLine> lines;
    std::size_t start = 0;
    int number = 0;
    while (start < bytes.size()) {
        const auto [line_start, end, next] = enemy_list_line_at(bytes, start);
        EnemyLine line;
        line.line = ++number;
        line.text = bytes.substr(line_start, end - line_start);
        line.start = line_start;
        EnemyListResult parsed = parse_enemy_list(line.text);
        if (!parsed.enemies.empty()) line.enemy = parsed.enemies.front();
        line.error = parsed.error;
        lines.push_back(std::move(line));
        start = next;
    }
    return lines;
}

std::string to_display(char32_t cell) {
    return to_utf8(std::u32string(1, cell));
}

}  // namespace level_tool
