/*
 * Turns a level folder into bytes and parsed contents for the commands, and puts finished files
 * back on disk. Reading goes through the game's own file reader and parsers, so a command sees the
 * level as the game would. Writing goes through platform::posix::Output in fixed steps: open,
 * write, finish, then commit once everything needed has succeeded. LevelWriter runs those steps
 * for the map and the enemy list together and must be opened before it writes. Failures come back
 * as false with a message that already names the path.
 */
#include "level_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "level/enemies.h"
#include "level/text_map.h"
#include "platform/posix/posix.h"

namespace level_tool {

namespace fs = std::filesystem;

namespace {
// The current folder gives the bare file name; a folder "levels/a" gives "levels/a/" and the name.
std::string shown(const fs::path& folder, const char* name) {
    return folder == "." || folder.empty() ? std::string(name) : (folder / name).string();
}
}  // namespace

// True does not mean the map is playable: bytes that were read but do not parse leave `level.map`
// empty and the reason in `map_error`, so callers test `level.map` too.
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
    // A failed read counts as an error only if something stands at that path; a missing list just
    // leaves `enemy_bytes` empty.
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

// Parses each line by itself, so a bad line carries its own error and the lines after it are still
// examined, where parsing the whole list would stop.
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
        // Kept as a byte offset into the whole file, so a position inside `text` can be turned
        // back into one in `bytes`.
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

namespace level_tool {

namespace {
std::string reason_of(int error_number) {
    return std::strerror(error_number);
}

// Moves `from` to `to` unless something is there already.
bool rename_no_replace(const fs::path& from, const fs::path& to) {
    // The kernel checks and renames in one step, so no file can appear at `to` in between. On
    // failure errno is left for the caller, which tells EEXIST from the rest.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link refuses to replace as well.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    // Until this succeeds the file has both names; if it fails, both stay and the result is false.
    return ::unlink(from.c_str()) == 0;
}
}  // namespace

std::string cannot_write(const fs::path& path, const platform::posix::Output& output, const std::string& reason) {
    return "cannot write " + path.string() + ": " + reason + (output.replaces() ? " (the old file is untouched)" : "");
}

bool open_output(platform::posix::Output& output, const fs::path& path, std::string& error,
                 const std::vector<std::string>& keep) {
    std::string reason;
    if (output.open(path.string(), reason, keep)) return true;
    error = "cannot write " + path.string() + ": " + reason;
    return false;
}

std::vector<std::string> own_files(const fs::path& folder) {
    return {(folder / MAP_FILE).string(), (folder / ENEMY_FILE).string()};
}

// The result of write is not tested here; finish has to succeed before commit is tried, and either
// one supplies the reason.
bool write_file_whole(const fs::path& path, std::string_view bytes, std::string& error, const std::vector<std::string>& keep) {
    platform::posix::Output file;
    if (!open_output(file, path, error, keep)) return false;
    file.write(bytes);
    std::string reason;
    if (file.finish(reason) && file.commit(reason)) return true;
    error = cannot_write(path, file, reason);
    return false;
}

bool LevelWriter::open(const fs::path& folder, std::string& error) {
    folder_ = folder;
    return open_output(map_, folder / MAP_FILE, error) && open_output(enemies_, folder / ENEMY_FILE, error);
}

// The map is finished first but committed last: a map that cannot be completed leaves the old
// enemy list alone, and the new map appears only after the enemy list has been dealt with.
bool LevelWriter::write(const std::string& map_bytes, const std::optional<std::string>& enemy_bytes,
                        std::vector<std::string>& notes, std::string& error) {
    const fs::path map_path = folder_ / MAP_FILE, enemy_path = folder_ / ENEMY_FILE;
    std::string reason;
    map_.write(map_bytes);
    if (!map_.finish(reason)) {
        error = cannot_write(map_path, map_, reason);
        return false;
    }
    if (enemy_bytes) {
        enemies_.write(*enemy_bytes);
        if (!enemies_.finish(reason) || !enemies_.commit(reason)) {
            error = cannot_write(enemy_path, enemies_, reason);
            return false;
        }
    } else {
        enemies_.abandon();
        if (platform::posix::entry_kind(enemy_path.string()) != platform::EntryKind::missing) {
            fs::path aside = folder_ / (std::string(ENEMY_FILE) + ".old");
            // `n` is the number of the next name to try: .old first, then .old.2 with n at 3, up
            // to .old.999. Only EEXIST moves on to another name; other errors end the write before
            // the map is committed.
            for (int n = 2; !rename_no_replace(enemy_path, aside); ++n) {
                if (errno != EEXIST || n > 999) {
                    error = "cannot move " + enemy_path.string() + " aside (the map has no enemy list): " + reason_of(errno);
                    return false;
                }
                aside = folder_ / (std::string(ENEMY_FILE) + ".old." + std::to_string(n));
            }
            notes.push_back("Moved the old " + enemy_path.string() + " aside to " + aside.string() +
                            ": the map has no enemy list");
        }
    }
    if (map_.commit(reason)) return true;
    error = cannot_write(map_path, map_, reason);
    return false;
}

}  // namespace level_tool
