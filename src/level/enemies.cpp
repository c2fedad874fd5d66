/*
 * Turns the text of an enemy list into patrolling enemies, moves them and picks their pictures.
 * load_enemies calls read_enemies, which reads the level's file and hands its bytes to
 * parse_enemy_list; that cuts lines, checks and decodes the UTF-8, and passes each line that is
 * neither blank nor a comment to read_enemy_line. The first bad line ends the reading, but enemies
 * from earlier lines are kept. update_enemies then advances position, direction and animation
 * step, and enemy_picture reads the last two to choose an image.
 */
#include "level/enemies.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "level/text_format.h"
#include "level/text_map.h"
#include "level/utf8.h"
#include "platform/platform.h"

namespace {

constexpr std::array<const char*, 4> FIELD_NAMES{"row", "col_start", "col_end", "speed"};

struct EnemyPictures {
    const char* type;
    std::array<const char*, 4> pictures;  // right even, right odd, left even, left odd
};

const std::array<EnemyPictures, 4> ENEMY_PICTURES{{
    {"slime",
     {"enemy/slime_normal_walk_a2.png", "enemy/slime_normal_walk_b2.png", "enemy/slime_normal_walk_a.png",
      "enemy/slime_normal_walk_b.png"}},
    {"bee", {"enemy/bee_a2.png", "enemy/bee_b2.png", "enemy/bee_a.png", "enemy/bee_b.png"}},
    {"fly", {"enemy/fly_a2.png", "enemy/fly_b2.png", "enemy/fly_a.png", "enemy/fly_b.png"}},
    {"snail",
     {"enemy/snail_walk_a2.png", "enemy/snail_walk_b2.png", "enemy/snail_walk_a.png", "enemy/snail_walk_b.png"}},
}};

// Unicode's White_Space characters.
bool is_white_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

std::u32string_view strip(std::u32string_view text) {
    while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
    return text;
}

// Returns at least one field, since the rest of the line is pushed even when no "::" is found;
// fields[0] is therefore always there. Empty fields are kept: "bee::::4" gives "bee", "" and "4".
// The views point into the caller's text, which must outlive them.
std::vector<std::u32string_view> split_fields(std::u32string_view line) {
    std::vector<std::u32string_view> fields;
    for (;;) {
        const std::size_t at = line.find(U"::");
        if (at == std::u32string_view::npos) break;
        fields.push_back(line.substr(0, at));
        line.remove_prefix(at + 2);
    }
    fields.push_back(line);
    return fields;
}

// A value as it stands in the file, cut short when it is too long to print on one line.
std::string shown_value(std::u32string_view value) {
    // Counted in decoded characters, not bytes, so the cut cannot split a UTF-8 sequence.
    constexpr std::size_t LONGEST = 60;
    if (value.size() <= LONGEST) return quote_text(to_utf8(value));
    return quote_text(to_utf8(value.substr(0, LONGEST))) + "... (" + std::to_string(value.size()) + " characters)";
}

std::string line_error(std::size_t line_number, std::string_view what) {
    return "line " + std::to_string(line_number) + ": " + std::string(what);
}

// Reads one accepted line; gives an error text when a value is bad.
std::optional<std::string> read_enemy_line(std::u32string_view line, std::size_t line_number, std::vector<Enemy>& out) {
    const std::vector<std::u32string_view> fields = split_fields(line);
    // A line with fewer than five fields is skipped without an error. Fields after the fifth are
    // ignored.
    if (fields.size() < 5) return std::nullopt;
    std::array<int, 4> values{};
    for (std::size_t k = 0; k < 4; ++k) {
        const std::u32string_view field = fields[k + 1];
        // Fields are numbered from 1 for the reader and the type is field 1, so k = 0 is reported
        // as "field 2 (row)".
        const auto where = [k] { return "field " + std::to_string(k + 2) + " (" + FIELD_NAMES[k] + ")"; };
        const std::size_t eq = field.find(U'=');
        if (eq == std::u32string_view::npos)
            return line_error(line_number, where() + " has no '=' before its value: " + shown_value(field));
        std::u32string_view value = field.substr(eq + 1);
        // Keeps what lies between the first and second '=': "speed=3=9" gives "3". Without a
        // second '=', find returns npos and substr keeps the whole value. The name before '=' is
        // not compared, so the position alone decides which number it is.
        value = value.substr(0, value.find(U'='));
        const std::optional<int> number = parse_list_integer(value);
        if (!number)
            return line_error(line_number,
                              where() + " is not a whole number in the 32-bit range: " + shown_value(value));
        values[k] = *number;
    }
    // Reached only when all four numbers were read, so a bad line adds no enemy. The type keeps
    // any spaces before its "::", and such a name matches no picture set.
    out.push_back(make_enemy(to_utf8(fields[0]), values[0], values[1], values[2], values[3]));
    return std::nullopt;
}

}  // namespace

std::optional<int> parse_list_integer(std::u32string_view text) {
    text = strip(text);
    bool negative = false;
    if (!text.empty() && (text.front() == U'+' || text.front() == U'-')) {
        negative = text.front() == U'-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // The negative side reaches one further: "-2147483648" is accepted and "2147483648" is not.
    // Testing after every digit also keeps value far below the long long limit, however many
    // digits follow.
    const long long limit = negative ? 2147483648LL : 2147483647LL;
    long long value = 0;
    bool previous_was_digit = false;
    for (char32_t cp : text) {
        if (cp >= U'0' && cp <= U'9') {
            value = value * 10 + (cp - U'0');
            if (value > limit) return std::nullopt;
            previous_was_digit = true;
        } else if (cp == U'_' && previous_was_digit) {
            // Clearing the flag makes a second underscore in a row fail: "1_000" reads as 1000,
            // while "1__0" and "_1" are refused.
            previous_was_digit = false;
        } else {
            return std::nullopt;
        }
    }
    if (!previous_was_digit) return std::nullopt;  // a trailing underscore
    return static_cast<int>(negative ? -value : value);
}

Enemy make_enemy(std::string type, int row, int col_start, int col_end, int speed) {
    Enemy enemy;
    enemy.type = std::move(type);
    enemy.row = row;
    enemy.col_start = col_start;
    enemy.col_end = col_end;
    enemy.speed = speed;
    enemy.current_col = col_start;
    enemy.direction = 1;
    enemy.x = cell_centre(col_start);
    enemy.y = cell_centre(row);
    return enemy;
}

ListLine enemy_list_line_at(std::string_view bytes, std::size_t start) {
    // With no line break left, find_first_of returns npos and min turns it into the end of the
    // bytes, where `next` also points, which ends the caller's loop.
    const std::size_t end = std::min(bytes.find_first_of("\r\n", start), bytes.size());
    if (end == bytes.size()) return {start, end, end};
    // CR LF counts as one break, or every such line would be followed by an empty one and the line
    // numbers would be wrong. For "a\r\nb" from 0, end is 1 and next is 3.
    const bool crlf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
    return {start, end, end + (crlf ? 2 : 1)};
}

EnemyListResult parse_enemy_list(std::string_view bytes) {
    EnemyListResult result;
    std::size_t line_number = 0;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const auto [line_start, end, next] = enemy_list_line_at(bytes, start);
        ++line_number;
        const std::string_view raw = bytes.substr(line_start, end - line_start);
        const std::size_t bad = find_invalid_utf8(raw);
        // Checked before comments are filtered out, so an invalid byte in a '#' line stops the
        // reading too. It also lets the decoding loop below rely on valid input.
        if (bad != std::string_view::npos) {
            char detail[64];
            std::snprintf(detail, sizeof detail, " (byte 0x%02X at offset %zu of the file)",
                          static_cast<unsigned char>(raw[bad]), start + bad);
            result.error = "line " + std::to_string(line_number) + " is not valid UTF-8 text" + detail;
            return result;
        }
        std::u32string decoded;
        decoded.reserve(raw.size());
        char32_t cp = 0;
        for (std::size_t i = 0; i < raw.size();) {
            i += decode_utf8(raw, i, cp);
            decoded += cp;
        }
        const std::u32string_view line = strip(decoded);
        if (!line.empty() && line.front() != U'#') {
            if (auto error = read_enemy_line(line, line_number, result.enemies)) {
                result.error = std::move(error);
                return result;
            }
        }
        start = next;
    }
    return result;
}

std::vector<Enemy> read_enemies(GameState& state) {
    std::string bytes, reason;
    const std::string path = level_file(state, ENEMY_FILE);
    if (!platform::read_file(io(state), path, ENEMY_FILE_LIMIT, bytes, reason)) {
        // Only an absent file is "not found"; a link loop or a locked file says why.
        if (platform::entry_kind(io(state), path) == platform::EntryKind::missing)
            say(state, "enemy.txt not found");
        else
            say(state, std::string("Error loading enemies: enemy.txt cannot be read: ") + reason);
        return {};
    }
    EnemyListResult result = parse_enemy_list(bytes);
    // The error is told, yet the enemies read before it are still returned.
    if (result.error) say(state, "Error loading enemies: enemy.txt " + *result.error);
    return std::move(result.enemies);
}

void load_enemies(GameState& state) {
    // Emptied first, so enemies from an earlier load are gone whatever happens next.
    state.enemies.clear();
    try {
        state.enemies = read_enemies(state);
    } catch (const std::bad_alloc&) {
        state.enemies.clear();
        say(state, "Error loading enemies: enemy.txt is too large to load into memory");
    }
}

void update_enemies(GameState& state) {
    for (Enemy& enemy : state.enemies) {
        enemy.move_timer += 1;
        // speed is a number of updates per step, so a larger value is slower: with 3, the enemy
        // moves on every third call. Zero or a negative value moves it on every call.
        if (enemy.move_timer < enemy.speed) continue;
        enemy.move_timer = 0;
        enemy.current_col += enemy.direction * 0.5;
        // Tested after the step, so an enemy that reaches an end turns in the same update and its
        // next step leads back.
        if (enemy.current_col >= enemy.col_end)
            enemy.direction = -1;
        else if (enemy.current_col <= enemy.col_start)
            enemy.direction = 1;
        enemy.x = cell_centre(enemy.current_col);
        enemy.animation_frame += 1;
    }
}

const char* enemy_picture(const Enemy& enemy) {
    for (const EnemyPictures& set : ENEMY_PICTURES) {
        if (enemy.type != set.type) continue;
        const std::size_t step = (enemy.animation_frame % 2 == 0) ? 0 : 1;
        // Direction picks the pair and the step picks within it: facing left at animation_frame 3
        // gives 2 + 1, the last picture.
        return set.pictures[(enemy.direction == 1 ? 0 : 2) + step];
    }
    return nullptr;
}

// Built from the same table that enemy_picture searches, so a type added there is covered by both.
std::vector<std::string> all_enemy_pictures() {
    std::vector<std::string> names;
    for (const EnemyPictures& set : ENEMY_PICTURES) names.insert(names.end(), set.pictures.begin(), set.pictures.end());
    return names;
}
