#pragma once
// Patrolling enemies and their list file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/game_state.h"

struct EnemyListResult {
    std::vector<Enemy> enemies;        // every enemy read before an error, in file order
    std::optional<std::string> error;  // what stopped the reading, for a person to fix
};

// Reads the enemy list format from bytes already in memory.
EnemyListResult parse_enemy_list(std::string_view bytes);

// One line of the enemy list as the reader cuts it: the text is [start, end), and the next line
// begins at `next` (lines end at CR LF, CR or LF).
struct ListLine {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t next = 0;
};
ListLine enemy_list_line_at(std::string_view bytes, std::size_t start);

// One whole number of the list format: white space, an optional sign, ASCII digits with single
// underscores between them, white space. Nothing outside the 32-bit range.
std::optional<int> parse_list_integer(std::u32string_view text);

Enemy make_enemy(std::string type, int row, int col_start, int col_end, int speed);

inline constexpr const char* ENEMY_FILE = "enemy.txt";
// The largest enemy list read; a list a player writes by hand is a few kilobytes.
inline constexpr std::size_t ENEMY_FILE_LIMIT = std::size_t{16} << 20;

// Reads "enemy.txt" of the level folder played: the enemies up to the first broken line, each fault said in one line.
// Running out of memory is left to the caller.
std::vector<Enemy> read_enemies(GameState& state);
// Empties `enemies` and fills it from "enemy.txt"; a list too large for the memory is said.
void load_enemies(GameState& state);
void update_enemies(GameState& state);

// The picture for an enemy's type, direction and step, or nullptr for an unknown type.
const char* enemy_picture(const Enemy& enemy);
// Every picture an enemy can show.
std::vector<std::string> all_enemy_pictures();
