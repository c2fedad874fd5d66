/*
 * Loads a level folder as raw bytes plus what the game's parsers make of them, and replaces files
 * by way of a temporary that is renamed into place. A WholeFile goes through open, write, finish
 * and commit in that order. A failed write is remembered and reported by finish, and the
 * destructor removes a temporary that was not committed, so an early return needs no clean-up.
 */
#include "level_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "level/enemies.h"
#include "level/text_map.h"
#include "platform/posix/posix.h"

namespace level_tool {

namespace fs = std::filesystem;

namespace {
// Keeps messages short for the current folder: "." or an empty path gives "enemy.txt", while
// "levels/one" gives "levels/one/enemy.txt".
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
    // A local takes the bytes, so enemy_bytes is set only by a successful read. Any failure but a
    // missing file is an error, since a level may do without enemies.
    std::string enemies;
    if (platform::posix::read_file((folder / ENEMY_FILE).string(), ENEMY_FILE_LIMIT, enemies, reason))
        level.enemy_bytes = std::move(enemies);
    else if (platform::posix::entry_kind((folder / ENEMY_FILE).string()) != platform::EntryKind::missing) {
        error = "cannot read " + level.enemy_name + ": " + reason;
        return false;
    }
    // A map that reads but does not parse still gives true: level.map is then empty and map_error
    // says why, so callers check both.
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
        // Parsing each line alone lets the lines after a bad one be read too.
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
}  // namespace

WholeFile::~WholeFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
}

bool WholeFile::open(const fs::path& target, std::string& error) {
    target_ = target;
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    // Hidden, beside the target, unique: ".textova_mapa.txt.a1B2c3".
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".XXXXXX";
    std::string pattern = (folder / hidden).string();
    // mkstemp overwrites the six X characters in pattern with the name it chose, so temp_ can be
    // copied from it only afterwards.
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) {
        error = "cannot write " + target.string() + ": " + reason_of(errno);
        return false;
    }
    temp_ = pattern;
    // mkstemp makes the file private; give it the mode a new file or the old one would have.
    struct stat old {};
    // A regular file already there passes on its permission bits. Otherwise 0666 is cut by the
    // umask, so 022 gives 0644; the umask can be read only by setting it, hence the second call
    // that puts it back.
    mode_t mode;
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd_, mode);
    return true;
}

// Loops because one call may take only part of the bytes, and tries again after an interrupted
// one. The first real error sticks, and later calls then write nothing.
bool WholeFile::write(std::string_view bytes) {
    while (failure_ == 0 && !bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno != EINTR) failure_ = errno;
            continue;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return failure_ == 0;
}

bool WholeFile::finish(std::string& error) {
    // The data is forced to disk before commit renames the file, so the target's name is not given
    // to bytes still in memory.
    if (failure_ == 0 && ::fsync(fd_) != 0) failure_ = errno;
    if (::close(fd_) != 0 && failure_ == 0) failure_ = errno;
    fd_ = -1;
    if (failure_ != 0) {
        error = "cannot write " + target_.string() + ": " + reason_of(failure_) + " (the old file is untouched)";
        return false;
    }
    return true;
}

bool WholeFile::commit(std::string& error) {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        error = "cannot write " + target_.string() + ": " + reason_of(errno) + " (the old file is untouched)";
        return false;
    }
    committed_ = true;
    return true;
}

bool write_file_whole(const fs::path& path, std::string_view bytes, std::string& error) {
    WholeFile file;
    if (!file.open(path, error)) return false;
    file.write(bytes);
    return file.finish(error) && file.commit(error);
}

bool write_level(const fs::path& folder, const std::string& map_bytes, const std::optional<std::string>& enemy_bytes,
                 std::vector<std::string>& notes, std::string& error) {
    // The map is complete on disk before the enemy list is touched, and takes its place last. A
    // disk that fills up while either file is being written therefore leaves both old files as
    // they were.
    WholeFile map, enemies;
    if (!map.open(folder / MAP_FILE, error)) return false;
    map.write(map_bytes);
    if (!map.finish(error)) return false;
    if (enemy_bytes) {
        if (!enemies.open(folder / ENEMY_FILE, error)) return false;
        enemies.write(*enemy_bytes);
        if (!enemies.finish(error) || !enemies.commit(error)) return false;
    } else if (platform::posix::entry_kind((folder / ENEMY_FILE).string()) != platform::EntryKind::missing) {
        const fs::path old = folder / ENEMY_FILE, aside = folder / (std::string(ENEMY_FILE) + ".old");
        if (::rename(old.c_str(), aside.c_str()) != 0) {
            error = "cannot move " + old.string() + " aside (the map has no enemy list): " + reason_of(errno);
            return false;
        }
        notes.push_back("Moved the old " + old.string() + " aside to " + aside.string() +
                        ": the map has no enemy list");
    }
    return map.commit(error);
}

}  // namespace level_tool
