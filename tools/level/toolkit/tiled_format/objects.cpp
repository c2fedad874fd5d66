// The enemies as objects of the layer 'enemies', each drawn over the cells it patrols; the enemy
// list's other bytes (comments, blank lines, a line's own spelling) travel in properties.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "level/enemies.h"
#include "level/utf8.h"
#include "model.h"
#include "text.h"

namespace level_tool::tiled_format {

namespace {

constexpr const char* MARKER = "%E";  // an enemy line's place in the enemy list's text

// The one spelling that export and import both compare against: a bee in row 3, columns 4 to 6,
// speed 10 gives "bee::row=3::col_start=4::col_end=6::speed=10". Two enemies of equal fields give
// equal text, so enemy_of also uses it to see whether two lines say the same.
std::string canonical_line(const Enemy& e) {
    return e.type + "::row=" + std::to_string(e.row) + "::col_start=" + std::to_string(e.col_start) +
           "::col_end=" + std::to_string(e.col_end) + "::speed=" + std::to_string(e.speed);
}

}  // namespace

// Walks the enemy list once and splits it in two: each enemy line becomes an object, and the bytes
// between those lines go into the property enemy_list with a marker where each line stood. Markers
// and objects have the same count and order, which enemy_bytes_of relies on to put the lines back.
// Without an enemy list no property is written, so a missing list stays distinct from an empty
// one.
void enemy_objects_of(const LevelFiles& level, OutMap& out) {
    std::string enemy_text;
    int object_id = 0;
    if (level.enemy_bytes) {
        std::size_t copied = 0;
        for (const EnemyLine& line : enemy_lines(*level.enemy_bytes)) {
            if (line.error) break;  // the game reads no further: the rest stays text
            if (!line.enemy) continue;
            const Enemy& e = *line.enemy;
            // encode turns a '%' of the text into %25, so a percent sign in a comment cannot be
            // taken for a marker on the way back.
            enemy_text += encode(std::string_view(*level.enemy_bytes).substr(copied, line.start - copied)) + MARKER;
            // Only the line's own text is skipped. Its line break stays uncopied here and opens
            // the next stretch of text.
            copied = line.start + line.text.size();
            // Columns 2 to 5 span 4 cells. A reversed range such as 7 to 4 gives -2 and is drawn
            // as 1 cell, since enemy_of refuses a moved drawing without width. The subtraction is
            // done in long long because two extreme ints would overflow.
            const long long span = std::max(1LL, static_cast<long long>(e.col_end) - e.col_start + 1);
            OutObject object;
            // Ids run from 1 without gaps; tmj_text counts on that when it sets nextobjectid to
            // the number of objects plus one.
            object.id = ++object_id;
            object.type = encode(e.type);
            object.x = static_cast<long long>(e.col_start) * TILE;
            object.y = static_cast<long long>(e.row) * TILE;
            object.width = span * TILE;
            // The exact numbers travel beside the drawing because the drawing cannot show a
            // reversed range, and because enemy_of compares the two to tell whether the object was
            // moved.
            object.properties.push_back({"col_end", "int", std::to_string(e.col_end)});
            object.properties.push_back({"col_start", "int", std::to_string(e.col_start)});
            // Written only when the file spells the line differently from canonical_line, for
            // example with its fields in another order; otherwise import can rebuild the text from
            // the fields.
            if (line.text != canonical_line(e)) object.properties.push_back({"line", "", encode(line.text)});
            object.properties.push_back({"row", "int", std::to_string(e.row)});
            object.properties.push_back({"speed", "int", std::to_string(e.speed)});
            object.properties.push_back({"type", "", encode(e.type)});
            out.objects.push_back(std::move(object));
        }
        // The tail after the last enemy line. When the loop stopped at a faulty line, that line
        // and all that follows it are in here as plain text.
        enemy_text += encode(std::string_view(*level.enemy_bytes).substr(copied));
        out.properties.push_back({"enemy_list", "", enemy_text});
    }
}

// The whole text must be one number: "1.5e2" passes, while "12px" leaves characters over.
// from_chars also reads "inf" and "nan", which is why isfinite is asked as well. `value` is
// written only on success, so a caller's default survives a failure.
bool object_number(std::string_view text, const std::string& what, double& value, std::string& error) {
    double parsed = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (text.empty() || status != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed)) {
        error = what + " is '" + encode(text) + "', not a finite number";
        return false;
    }
    value = parsed;
    return true;
}

namespace {

constexpr std::array<const char*, 4> ENEMY_TYPES{"slime", "bee", "fly", "snail"};

// Only the given text is lowered, and only its ASCII letters, so "Bee" matches "bee". The known
// spelling is returned instead of the given one, so that later comparisons of types can be exact.
// Sizes are compared first because this form of std::equal reads as many characters from `text` as
// `known` has.
std::optional<std::string> enemy_type(std::string_view text) {
    for (const char* type : ENEMY_TYPES) {
        const std::string_view known = type;
        if (known.size() == text.size() &&
            std::equal(known.begin(), known.end(), text.begin(), [](char a, char b) {
                return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
            }))
            return std::string(known);
    }
    return std::nullopt;
}

bool same_enemy(const Enemy& a, const Enemy& b) {
    return a.type == b.type && a.row == b.row && a.col_start == b.col_start && a.col_end == b.col_end &&
           a.speed == b.speed;
}

// "%.10g" drops trailing zeros, so a message says 64 or 70.5 and not 64.000000.
std::string pixels(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// What an enemy object says: where it is drawn wins over properties it has left behind.
bool enemy_of(const TiledMap& map, const MapObject& o, Enemy& enemy, std::string& line, ImportedLevel& level,
              std::string& error) {
    const std::string what = map.name + ": enemy object " + o.id;
    // The object's Type comes first, then its name, and the property "type" only when both are
    // empty. So a type changed in Tiled beats the property that export left on the object. A
    // property with a damaged escape is taken as it stands and then fails as an unknown type.
    std::string given = o.type.empty() ? o.name : o.type;
    if (given.empty())
        if (auto it = o.properties.find("type"); it != o.properties.end())
            given = decode(it->second).value_or(it->second);
    if (given.empty()) {
        error = what + " has no type: give it the Type (or the name) slime, bee, fly or snail";
        return false;
    }
    const std::optional<std::string> type = enemy_type(given);
    if (!type) {
        error = what + " has the type '" + encode(given) + "', not slime, bee, fly or snail";
        return false;
    }
    // What an absent property counts as. The row and the columns matter only when all three were
    // given; otherwise `untouched` is false below and the drawing supplies them. The speed has no
    // drawing to fall back on, so its 10 stands.
    std::map<std::string, int> value{{"row", 0}, {"col_start", 0}, {"col_end", 0}, {"speed", 10}};
    std::map<std::string, bool> has;
    for (auto& [key, number] : value)
        if (auto it = o.properties.find(key); it != o.properties.end()) {
            // parse_list_integer takes code points, so the bytes are decoded first. A bad sequence
            // has length 0, which ends the loop; going on would leave `i` in place for ever.
            std::u32string text;
            bool utf8 = true;
            for (std::size_t i = 0; utf8 && i < it->second.size();) {
                char32_t cp = 0;
                const std::size_t length = decode_utf8(it->second, i, cp);
                utf8 = length > 0;
                text += cp;
                i += length;
            }
            const std::optional<int> parsed = utf8 ? parse_list_integer(text) : std::nullopt;
            if (!parsed) {
                error = what + " has " + key + " '" + encode(it->second) +
                        "', not a whole number the game reads (-2147483648 to 2147483647)";
                return false;
            }
            number = *parsed;
            has[key] = true;
        }
    const bool has_place = has["row"] && has["col_start"] && has["col_end"];
    // Where export-tiled drew the properties' enemy: an object still there keeps them exactly,
    // even off the map (the game reads such a line, and check warns of it).
    const long long span = std::max(1LL, static_cast<long long>(value["col_end"]) - value["col_start"] + 1);
    // The same products and the same span of at least one cell as in enemy_objects_of, so an
    // exported object that nobody moved compares equal, a reversed range included. Changing the
    // speed leaves it untouched, while changing only the row property does not: the drawing then
    // wins.
    const bool untouched = has_place && o.x == static_cast<double>(value["col_start"]) * TILE &&
                           o.y == static_cast<double>(value["row"]) * TILE &&
                           o.width == static_cast<double>(span) * TILE;
    if (!untouched) {
        // The cells the drawing covers, each column by its middle.
        const double width_px = static_cast<double>(map.width) * TILE;
        const double height_px = static_cast<double>(map.height) * TILE;
        const double right = o.x + o.width;
        // An overhang of less than half a tile passes, because rounding brings it back onto the
        // map: x at -0.4 tiles still gives column 0. The last test refuses a drawing that covers
        // no column's middle: from 0.6 to 1.4 tiles both edges round to 1. These tests must
        // precede the casts below, as converting a double beyond int's range is undefined.
        if (o.x < -TILE / 2.0 || o.y < -TILE / 2.0 || o.width <= 0 || right > width_px + TILE / 2.0 ||
            o.y >= height_px - TILE / 2.0 || std::floor(right / TILE + 0.5) <= std::floor(o.x / TILE + 0.5)) {
            error = what + " is drawn outside the map's cells (x " + pixels(o.x) + ", y " + pixels(o.y) +
                    ", width " + pixels(o.width) + " pixels; the map is " +
                    std::to_string(map.width * TILE) + "x" + std::to_string(map.height * TILE) + ")";
            return false;
        }
        const int row = static_cast<int>(std::floor(o.y / TILE + 0.5));
        // A drawing from 1.4 to 3.7 tiles gives first = floor(1.9) = 1 and last = floor(4.2) - 1 =
        // 3, the columns whose middles 1.5, 2.5 and 3.5 it covers.
        const int first = static_cast<int>(std::floor(o.x / TILE + 0.5));
        const int last = static_cast<int>(std::floor(right / TILE + 0.5)) - 1;
        // An object newly drawn in Tiled has no earlier place, so there is no move to tell of.
        if (has_place)
            level.notes.push_back("enemy object " + o.id + " was moved in Tiled: it now patrols row " +
                                  std::to_string(row) + ", columns " + std::to_string(first) + " to " +
                                  std::to_string(last));
        value["row"] = row;
        value["col_start"] = first;
        value["col_end"] = last;
    }
    enemy = make_enemy(*type, value["row"], value["col_start"], value["col_end"], value["speed"]);
    // Taken from the finished enemy and not from `value`, so that the line and the enemy handed
    // back agree.
    line = canonical_line(enemy);
    if (auto it = o.properties.find("line"); it != o.properties.end()) {
        // The line as it was spelt, while it still says the same and stays one line.
        const std::optional<std::string> spelt = decode(it->second);
        if (spelt && spelt->find_first_of("\r\n") == std::string::npos) {
            // The old spelling is read again and compared in canonical form. If it says speed=10
            // and the property speed was set to 20 in Tiled, the two differ and the canonical line
            // with 20 is used. A line break inside it would have put a second line into the list.
            const EnemyListResult again = parse_enemy_list(*spelt);
            if (!again.error && again.enemies.size() == 1 && canonical_line(again.enemies[0]) == line) line = *spelt;
        }
    }
    return true;
}

}  // namespace

// Turns each object into a line, cuts enemy_list at its markers and gives marker k the line of
// object k. Then the result is read back and compared with the objects. level.enemy_bytes is
// changed only on success, but level.notes may have grown before a failure.
bool enemy_bytes_of(const TiledMap& map, ImportedLevel& level, std::string& error) {
    // Enemies: the objects in order, each in the place of one enemy line of the list's text.
    std::vector<std::string> lines;
    // Runs parallel to `lines`; it is kept for the comparison with what the finished text reads
    // as.
    std::vector<Enemy> enemies;
    for (const MapObject& object : map.objects) {
        Enemy enemy;
        std::string line;
        if (!enemy_of(map, object, enemy, line, level, error)) return false;
        lines.push_back(std::move(line));
        enemies.push_back(std::move(enemy));
    }
    auto text_it = map.properties.find("enemy_list");
    // The counterpart of export writing no property for a missing list: no property and no objects
    // give no enemy list at all, not an empty one.
    if (text_it == map.properties.end() && lines.empty()) {
        level.enemy_bytes.reset();
        return true;
    }
    // The text between the enemy lines. A marker is "%E" not followed by a hex digit (export-tiled
    // writes one before a line break's escape, or at the end); "%E3" is the byte E3.
    std::vector<std::string> pieces(1);
    const std::string raw = text_it == map.properties.end() ? std::string() : text_it->second;
    for (std::size_t i = 0; i < raw.size();) {
        if (raw[i] != '%') {
            pieces.back() += raw[i++];
            continue;
        }
        // The hex test must come before the marker test, since "%E3" starts like a marker. Within
        // two characters of the end it yields -1, so a closing "%E" still reaches the marker
        // branch.
        const int byte = i + 2 < raw.size() ? hex_byte(raw[i + 1], raw[i + 2]) : -1;
        if (byte >= 0) {
            pieces.back() += static_cast<char>(byte);
            i += 3;
        } else if (i + 1 < raw.size() && raw[i + 1] == 'E') {
            pieces.emplace_back();
            i += 2;
        } else {
            error = map.name + ": the map property enemy_list is damaged";
            return false;
        }
    }
    std::string out = pieces[0];
    // n markers cut the text into n + 1 pieces, so pieces[k + 1] exists for every marker k.
    const std::size_t markers = pieces.size() - 1;
    // Pieces "#a\n", "\n" and "\n" with the lines A, B and C give "#a\nA\nB\nC\n". With A alone,
    // the second marker's piece loses its break and the text is "#a\nA\n".
    for (std::size_t k = 0; k < markers; ++k) {
        std::string rest = pieces[k + 1];
        if (k < lines.size()) {
            out += lines[k];
            // Lines beyond the markers go in right after the last marked line and before its own
            // break, so whatever closed the list still closes it.
            if (k + 1 == markers)
                for (std::size_t extra = markers; extra < lines.size(); ++extra) out += "\n" + lines[extra];
        } else {
            // An enemy removed in Tiled takes its line break with it.
            if (rest.rfind("\r\n", 0) == 0)
                rest.erase(0, 2);
            else if (!rest.empty() && (rest[0] == '\n' || rest[0] == '\r'))
                rest.erase(0, 1);
        }
        out += rest;
    }
    // Without markers the lines follow the text. A comment that lacks its final break gets one
    // first, or the first enemy would become part of that comment.
    if (markers == 0)
        for (const std::string& line : lines) out += (out.empty() || out.back() == '\n' ? "" : "\n") + line + "\n";
    // The game must read the objects and nothing else: the text may hold comments, never enemies.
    const std::vector<Enemy> read = parse_enemy_list(out).enemies;
    if (read.size() != enemies.size() || !std::equal(read.begin(), read.end(), enemies.begin(), same_enemy)) {
        error = map.name + ": the map property enemy_list does not fit the enemy objects (the game would read " +
                std::to_string(read.size()) + " enemies, the map has " + std::to_string(enemies.size()) +
                "): it may hold comments only";
        return false;
    }
    // Assigned last, so a refused map leaves the previous enemy bytes in place.
    level.enemy_bytes = std::move(out);
    return true;
}

}  // namespace level_tool::tiled_format
