// check: the level as the game reads it, and what in it the game would refuse, ignore, or make
// impossible to win.

#include "check.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <map>

#include "command.h"
#include "level/enemies.h"
#include "level/legend.h"
#include "level/text_map.h"
#include "level/utf8.h"
#include "level_files.h"
#include "state/rules.h"

namespace level_tool {

namespace {

using Severity = Finding::Severity;

// The list lives inside the function so that it is built on the first call. CheckRegistration
// objects in other files add to it while the program's static objects are still being constructed,
// and a plain global here might not exist yet at that moment.
std::vector<ExtraCheck>& extra_checks() {
    static std::vector<ExtraCheck> all;
    return all;
}

// A key and its lock, or a gem and its pedestal, as the checker names them.
struct Pair {
    char32_t needs;  // the key or the gem
    char32_t opens;  // its lock or its pedestal
    std::string needs_name;
    std::string opens_name;
};
// Keys by colour; gems in the figures' order.
const std::array<Pair, 4> KEYS = [] {
    std::array<Pair, 4> pairs;
    // The array has room for four pairs and the loop runs over all of COLOURS, so COLOURS must not
    // grow past four without the array growing too.
    for (std::size_t i = 0; i < COLOURS.size(); ++i) {
        const Colour& c = COLOURS[i];
        pairs[i] = {c.key, c.lock, std::string(c.name) + " key", std::string(c.name) + " lock"};
    }
    return pairs;
}();
// FIGURE_ORDER holds indexes into COLOURS, so GEMS[i] is the colour of the i-th figure, not the
// i-th colour. Checker::pairs recognises this very array by its address; a copy of it would be
// treated as a list of keys.
const std::array<Pair, 4> GEMS = [] {
    std::array<Pair, 4> pairs;
    for (std::size_t i = 0; i < FIGURE_ORDER.size(); ++i) {
        const Colour& c = COLOURS[FIGURE_ORDER[i]];
        std::string pedestal = "pedestal ";
        append_utf8(pedestal, c.pedestal);
        pairs[i] = {c.gem, c.pedestal, std::string(c.name) + " gem", pedestal + " of the " + c.figure + " figure"};
    }
    return pairs;
}();

// A blank and the start tile are accepted without asking for a picture; any other character is
// known only when tile_picture has one for it.
bool is_known(char32_t cell) {
    return cell == U' ' || cell == U'S' || tile_picture(cell) != nullptr;
}

// Characters that show as nothing, or as something else: named by code point in messages.
const char* invisible_name(char32_t cp) {
    // The characters with a name of their own must come before the ranges below: U+200B lies
    // inside U+2000 to U+200F and would otherwise be just "an invisible character".
    switch (cp) {
        case 0x09: return "a tab";
        case 0xA0: return "a no-break space";
        case 0xAD: return "a soft hyphen";
        case 0x200B: return "a zero-width space";
        case 0x200C: return "a zero-width non-joiner";
        case 0x200D: return "a zero-width joiner";
        case 0x2060: return "a word joiner";
        case 0xFEFF: return "a byte order mark";
        default: break;
    }
    // The plain space U+0020 is outside every range, so it counts as visible. Callers use the null
    // result as the test for a character that can be printed as it is.
    const bool unseen = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x2000 && cp <= 0x200F) ||
                        (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x205F && cp <= 0x206F) || cp == 0x3000 ||
                        (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xFFF0 && cp <= 0xFFFF) || cp == 0x1680 ||
                        (cp >= 0xE0000 && cp <= 0xE007F);
    return unseen ? "an invisible character" : nullptr;
}

// Pads to at least four hex digits, so a tab gives U+0009 and longer code points keep all their
// digits. Even eight digits with the prefix and the final zero take 11 of the 16 bytes.
std::string code_point(char32_t cp) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
    return code;
}

std::string quoted(char32_t cell) {
    std::string out;
    // An invisible character is never put between quotes, where the reader would see nothing:
    // U+FEFF comes out as "U+FEFF (a byte order mark)".
    if (const char* name = invisible_name(cell)) {
        out = code_point(cell);
        out += " (";
        out += name;
        out += ')';
        return out;
    }
    out += '\'';
    out += to_display(cell);
    out += '\'';
    return out;
}

// A text of the files in quotes, its invisible characters spelt <U+FEFF>.
std::string shown(const std::string& text) {
    std::string out = "'";
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t length = decode_utf8(text, i, cp);
        // A length of 0 means that no character could be decoded at this byte. It is then spelt as
        // its hex value, such as <FF>, and skipped by hand, because adding a length of 0 would
        // leave the loop on the same byte for ever.
        if (length == 0) {
            char code[8];
            // Without the cast a byte from 0x80 up could be a negative char, and would print as
            // FFFFFFFF instead of FF and be cut off by the buffer.
            std::snprintf(code, sizeof code, "<%02X>", static_cast<unsigned char>(text[i]));
            out += code;
            i += 1;
            continue;
        }
        if (invisible_name(cp)) {
            out += '<';
            out += code_point(cp);
            out += '>';
        }
        else {
            out.append(text, i, length);
        }
        i += length;
    }
    return out + "'";
}

// The first invisible character of a text, as "U+FEFF (a byte order mark)", or nothing.
std::string first_invisible(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t length = decode_utf8(text, i, cp);
        // The search gives up at the first byte that is not UTF-8, so an invisible character after
        // it is not reported. The caller cannot tell this from a text that holds none.
        if (length == 0) return {};
        if (cp != U' ' && invisible_name(cp)) return quoted(cp);
        i += length;
    }
    return {};
}

std::string at(CellPos cell) {
    return "row " + std::to_string(cell.row) + ", column " + std::to_string(cell.col);
}

// Where a map's bytes stop being UTF-8, as a line and column of the map.
std::pair<int, int> place_of_offset(const std::string& bytes, std::size_t offset) {
    const MapLoadResult before = parse_text_map(bytes.substr(0, offset) + "x", "");
    if (!before.map || before.map->rows.empty()) return {1, 1};
    return {static_cast<int>(before.map->rows.size()), static_cast<int>(before.map->rows.back().size())};
}

// Runs the checks of one level and appends what they find to the caller's vector, in the order of
// the checks; check_level sorts it afterwards. It keeps only references, so the level and the
// vector must outlive it. Without a map, or with one that has no rows, run() reports that alone,
// since the other checks read the grid.
class Checker {
public:
    Checker(const LevelFiles& level, std::vector<Finding>& out) : level_(level), out_(out) {}

    // Takes a cell counted from 0 and stores it counted from 1, unlike enemy_finding, whose line
    // and column must already count from 1.
    void map_finding(Severity severity, CellPos cell, std::string message) {
        out_.push_back({severity, level_.map_name, cell.row + 1, cell.col + 1, std::move(message)});
    }
    void enemy_finding(Severity severity, int line, int column, std::string message) {
        out_.push_back({severity, level_.enemy_name, line, column, std::move(message)});
    }

    void run() {
        if (!level_.map) {
            // A map can also fail to load for a reason other than its encoding. There is no bad
            // byte then, and the finding goes to the first line and column.
            const std::size_t bad = find_invalid_utf8(level_.map_bytes);
            const auto [line, column] = place_of_offset(level_.map_bytes, bad == std::string::npos ? 0 : bad);
            out_.push_back(
                {Severity::error, level_.map_name, line, column, "the game will not start: " + level_.map_error});
            return;
        }
        const TextMap& map = *level_.map;
        if (map.rows.empty()) {
            out_.push_back({Severity::error, level_.map_name, 1, 1, "the map is empty"});
            return;
        }
        tiles(map);
        start(map);
        lever(map);
        // Keys and locks give warnings only, because a door that stays shut need not stop a win. A
        // gem or pedestal without its partner gives an error, because all four figures have to be
        // freed.
        pairs(map, KEYS, Severity::warning, Severity::warning);
        pairs(map, GEMS, Severity::error, Severity::error);
        enemies(map);
    }

private:
    // Goes row by row from the top and left to right, so the first cell found is the one nearest
    // the top. Each row is measured by itself, since rows may differ in length.
    std::vector<CellPos> cells_of(const TextMap& map, char32_t tile) const {
        std::vector<CellPos> found;
        for (int r = 0; r < static_cast<int>(map.rows.size()); ++r)
            for (int c = 0; c < static_cast<int>(map.rows[r].size()); ++c)
                if (map.rows[r][c] == tile) found.push_back({r, c});
        return found;
    }

    void tiles(const TextMap& map) {
        for (int r = 0; r < static_cast<int>(map.rows.size()); ++r)
            for (int c = 0; c < static_cast<int>(map.rows[r].size()); ++c)
                if (!is_known(map.rows[r][c]))
                    map_finding(Severity::warning, {r, c},
                                "unknown tile " + quoted(map.rows[r][c]) + ": the game plays it as air");
    }

    void start(const TextMap& map) {
        const std::vector<CellPos> starts = cells_of(map, U'S');
        // There is no cell to point at, so the finding is put at the first cell of the map.
        if (starts.empty()) {
            map_finding(Severity::error, {0, 0},
                        "no start tile 'S': the character would start at the middle of the screen, wherever that is");
            return;
        }
        for (std::size_t i = 1; i < starts.size(); ++i)
            map_finding(Severity::warning, starts[i],
                        "a second start tile: the first one, at " + at(starts[0]) + ", is where play starts");
        // What the character falls onto from the start.
        const CellPos s = starts[0];
        // The walk down has no limit of its own: it ends at the first damaging or solid cell.
        // Below the map cell_at gives no value, which is read as 'X', so 'X' has to count as solid
        // or the loop would not end.
        for (int r = s.row + 1;; ++r) {
            const char32_t below = cell_at(map, r, s.col).value_or(U'X');
            // Damage is tested before solidity, so a tile that is both is reported rather than
            // taken for a floor.
            if (is_damage_tile(below)) {
                map_finding(Severity::warning, s,
                            std::string("the start is above ") + (below == U',' ? "spikes" : "lava") + " at " +
                                at({r, s.col}) + ": the character falls onto it and is hurt when play starts");
                break;
            }
            if (is_solid_tile(below)) break;
        }
    }

    void lever(const TextMap& map) {
        for (char32_t tile : {LEVER_TILE, PULLED_LEVER_TILE})
            for (const CellPos cell : cells_of(map, tile)) {
                // Both the upright and the pulled lever are reported when they stand elsewhere,
                // because only the place decides whether a lever works.
                if (cell != LEVER_CELL) {
                    map_finding(Severity::warning, cell,
                                "a lever away from " + at(LEVER_CELL) + " does nothing: only the lever there works");
                    continue;
                }
                if (tile == PULLED_LEVER_TILE) continue;  // already pulled
                bool opens_something = false;
                // One solid cell among the gate's cells is enough. A gate cell outside the map is
                // read as a blank, so a map too small to hold the gate is reported as having none.
                // The message takes the column from the first gate cell alone, so the cells must
                // share a column.
                for (const CellPos gate : LEVER_GATE)
                    opens_something = opens_something || is_solid_tile(cell_at(map, gate.row, gate.col).value_or(U' '));
                if (!opens_something)
                    map_finding(Severity::warning, cell,
                                "the lever opens rows " + std::to_string(LEVER_GATE[0].row) + " and " +
                                    std::to_string(LEVER_GATE[1].row) + " of column " +
                                    std::to_string(LEVER_GATE[0].col) + ", and there is no gate there");
            }
    }

    // What becomes of a lock whose key the level lacks: a lock below it whose key is there takes
    // it away when it opens (a door's upper cell goes with it); else it stays shut.
    std::string lock_fate(const TextMap& map, CellPos cell) const {
        // Only the cell directly below is looked at. With a red lock above a blue one, no red key
        // and a blue key somewhere in the map, the red lock is said to be cleared by the blue one.
        // A lock of the same colour below does not help: this is called only when that key is
        // missing, so the test on its key fails. Whether the other key can be reached is not
        // considered.
        const char32_t below = cell_at(map, cell.row + 1, cell.col).value_or(U' ');
        for (const Pair& other : KEYS)
            if (other.opens == below && !cells_of(map, other.needs).empty())
                return std::string(": it never opens, but opening the ") + other.opens_name + " below it clears it";
        return ": it never opens";
    }

    // Only presence is compared, not numbers: two locks and a single key of their colour give no
    // finding. missing_opener is the severity of a key or gem that has nothing to open,
    // missing_needed that of a lock or pedestal with nothing to open it.
    void pairs(const TextMap& map, const std::array<Pair, 4>& list, Severity missing_opener, Severity missing_needed) {
        for (const Pair& pair : list) {
            const std::vector<CellPos> needs = cells_of(map, pair.needs);
            const std::vector<CellPos> opens = cells_of(map, pair.opens);
            // The two tables have the same type, so the address of the list tells which one was
            // passed and with it the wording.
            const bool gem = list.data() == GEMS.data();
            if (opens.empty())
                for (const CellPos cell : needs)
                    map_finding(
                        missing_opener, cell,
                        std::string("a ") + pair.needs_name + " without its " + pair.opens_name +
                            (gem ? ": its figure cannot be freed, so the level cannot be won" : ": it opens nothing"));
            if (needs.empty())
                for (const CellPos cell : opens)
                    map_finding(missing_needed, cell,
                                std::string("a ") + pair.opens_name + " without its " + pair.needs_name +
                                    (gem ? ": its figure cannot be freed, so the level cannot be won"
                                         : lock_fate(map, cell)));
            // With both tiles absent the loops above have no cell to report, so the lack of a
            // whole gem and pedestal pair is stated once, at the start of the map. For a key and
            // its lock the same case is normal and stays silent.
            if (gem && needs.empty() && opens.empty())
                out_.push_back({Severity::error, level_.map_name, 1, 1,
                                std::string("no ") + pair.needs_name + " and no " + pair.opens_name +
                                    ": all four figures are needed to win"});
        }
    }

    void enemies(const TextMap& map) {
        if (!level_.enemy_bytes) {
            enemy_finding(Severity::warning, 1, 1, "there is no enemy list: the level plays without enemies");
            return;
        }
        int stopped_at = 0;  // the line the game stops reading at
        for (const EnemyLine& line : enemy_lines(*level_.enemy_bytes)) {
            if (line.error) {
                // The game's reason names line 1 of the one line it was given.
                std::string why = *line.error;
                if (why.rfind("line 1: ", 0) == 0)
                    why = why.substr(8);
                else if (why.rfind("line 1 ", 0) == 0)
                    why = "the line " + why.substr(7, why.find(" (byte") - 7);
                // A stopped_at of 0 means that the game is still reading. Only the first broken
                // line is where it stops; later broken ones are still listed, so that they can be
                // mended in one go.
                if (stopped_at == 0) {
                    enemy_finding(Severity::warning, line.line, 1, "the game stops reading the list here: " + why);
                    stopped_at = line.line;
                } else {
                    enemy_finding(Severity::warning, line.line, 1,
                                  "the game never reaches this line (it stops at line " + std::to_string(stopped_at) +
                                      "), and it is broken too: " + why);
                }
                continue;
            }
            // Neither an error nor an enemy: a blank line, a comment or something that is skipped.
            // Blank lines and those starting with '#' are left alone, and after the stopping line
            // nothing is said, as the game does not get that far.
            if (!line.enemy) {
                const std::size_t first = line.text.find_first_not_of(" \t");
                if (first != std::string::npos && line.text[first] != '#' && stopped_at == 0)
                    enemy_finding(
                        Severity::warning, line.line, static_cast<int>(first) + 1,
                        "not an enemy line (type::row=R::col_start=A::col_end=B::speed=S): the game skips it");
                continue;
            }
            // Enemies listed after the stopping line are never loaded, so their values are not
            // checked.
            if (stopped_at == 0) enemy(map, line);
        }
    }

    // The column of field `index` (0: the type) in an enemy line.
    static int field_column(const std::string& text, int index) {
        // Steps over one "::" for each field. In "bee::row=3::col_start=1" field 1 starts at byte
        // 5 and field 2 at byte 12, which gives columns 6 and 13. A field that is not there gives
        // column 1. The count is in bytes, so a type with characters outside ASCII moves the later
        // columns to the right.
        std::size_t at_byte = text.find_first_not_of(" \t");
        for (int k = 0; k < index && at_byte != std::string::npos; ++k) {
            at_byte = text.find("::", at_byte);
            if (at_byte != std::string::npos) at_byte += 2;
        }
        return at_byte == std::string::npos ? 1 : static_cast<int>(at_byte) + 1;
    }

    // The game reads the fields by their place, whatever their names say.
    void field_names(const EnemyLine& line) {
        static constexpr std::array<const char*, 4> NAMES{"row", "col_start", "col_end", "speed"};
        std::size_t from = line.text.find("::");
        for (int k = 0; k < 4 && from != std::string::npos; ++k) {
            const std::size_t next = line.text.find("::", from + 2);
            // The last field has no "::" after it and runs to the end of the line; npos as the
            // length says just that.
            const std::string field = line.text.substr(from + 2, next == std::string::npos ? next : next - from - 2);
            const std::size_t eq = field.find('=');
            // Without a '=' eq is npos, and the whole field is taken as the name, so a bare number
            // is reported as a wrong name.
            std::string name = field.substr(0, eq);
            // For a name made of blanks alone find_first_not_of gives npos, and min turns that
            // into the full length, so everything is erased. The next line then gets npos + 1,
            // which is 0, and is harmless on the empty string.
            name.erase(0, std::min(name.find_first_not_of(" \t"), name.size()));
            name.erase(name.find_last_not_of(" \t") + 1);
            if (name != NAMES[static_cast<std::size_t>(k)]) {
                // The type is field 1 for the reader, so the name at index 0 belongs to field 2.
                // The first wrong name ends the check: after one swapped or missing field the
                // following names would mostly be wrong as well.
                enemy_finding(Severity::warning, line.line, field_column(line.text, k + 1),
                              "field " + std::to_string(k + 2) + " is named " + shown(name) + ", but the game reads it as " +
                                  NAMES[static_cast<std::size_t>(k)] +
                                  " whatever its name: the fields go by position, "
                                  "type::row=R::col_start=A::col_end=B::speed=S");
                return;
            }
            from = next;
        }
    }

    void enemy(const TextMap& map, const EnemyLine& line) {
        const Enemy& e = *line.enemy;
        const int rows = static_cast<int>(map.rows.size());
        field_names(line);
        // An unknown type does not end the checks, since such an enemy still walks and hurts. An
        // invisible character in the type is pointed out because the name would otherwise look
        // right.
        if (!enemy_picture(e)) {
            const std::string hidden = first_invisible(e.type);
            enemy_finding(Severity::warning, line.line, field_column(line.text, 0),
                          "unknown enemy type " + shown(e.type) + " (slime, bee, fly or snail)" +
                              (hidden.empty() ? std::string() : ": it holds " + hidden + ", which the game reads as part of the type") +
                              ": it is not drawn, but it hurts");
        }
        if (e.speed < 1)
            enemy_finding(Severity::warning, line.line, field_column(line.text, 4),
                          "speed " + std::to_string(e.speed) + ": the enemy steps every frame");
        // Must come before the row is used as an index below; nothing about the patrol can be
        // checked without its row.
        if (e.row < 0 || e.row >= rows) {
            enemy_finding(
                Severity::warning, line.line, field_column(line.text, 1),
                "row " + std::to_string(e.row) + " is outside the map (rows 0 to " + std::to_string(rows - 1) + ")");
            return;
        }
        const int width = static_cast<int>(map.rows[e.row].size());
        bool outside = false;
        // Each end is checked against the length of this row, not of the widest one, and reported
        // at its own field, so both can be named for one enemy.
        for (const auto& [value, field] : {std::pair{e.col_start, 2}, {e.col_end, 3}})
            if (value < 0 || value >= width) {
                enemy_finding(Severity::warning, line.line, field_column(line.text, field),
                              "column " + std::to_string(value) + " is outside row " + std::to_string(e.row) +
                                  " (columns 0 to " + std::to_string(width - 1) + ")");
                outside = true;
            }
        if (e.col_start > e.col_end)
            enemy_finding(Severity::warning, line.line, field_column(line.text, 2),
                          "col_start is right of col_end: the enemy walks from column " + std::to_string(e.col_start) +
                              " to column " + std::to_string(e.col_end) + ", then shuffles on the spot there");
        // The loop below indexes the row directly, so it needs both ends inside it and in order.
        if (outside || e.col_start > e.col_end) return;
        // Only these two types are excused from needing a floor. An unknown type is checked as if
        // it walked.
        const bool flies = e.type == "bee" || e.type == "fly";
        std::string solid, gaps;
        for (int c = e.col_start; c <= e.col_end; ++c) {
            const char32_t cell = map.rows[e.row][c];
            if (is_solid_tile(cell)) solid += (solid.empty() ? "" : ", ") + std::to_string(c);
            // Below the last row the missing cell is read as 'X', so a patrol along the bottom of
            // the map is not said to walk over nothing.
            if (!flies && !is_solid_tile(cell_at(map, e.row + 1, c).value_or(U'X')))
                gaps += (gaps.empty() ? "" : ", ") + std::to_string(c);
        }
        if (!solid.empty())
            enemy_finding(
                Severity::warning, line.line, field_column(line.text, 2),
                "the patrol passes through solid cells of row " + std::to_string(e.row) + " at column " + solid);
        // The row named is the one below the patrol, where the floor is missing. A type that hides
        // an invisible character is shown in quotes with that character spelt out.
        if (!gaps.empty())
            enemy_finding(
                Severity::warning, line.line, field_column(line.text, 2),
                "the " + (first_invisible(e.type).empty() ? e.type : shown(e.type)) + " walks over nothing at column " + gaps + " of row " + std::to_string(e.row + 1));
    }

    const LevelFiles& level_;
    std::vector<Finding>& out_;
};

// A JSON string of any bytes: a byte that is not UTF-8 becomes U+DC80 to U+DCFF, the way Python's
// "surrogateescape" (os.fsdecode) carries the bytes of a file name.
std::string json_text(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto ch = static_cast<unsigned char>(text[i]);
        char32_t cp = 0;
        // For a character of several bytes ch is only the first of them, and that is never below
        // 0x80, so the tests for quotes and control characters match single-byte characters alone.
        const std::size_t length = decode_utf8(text, i, cp);
        char code[8];
        if (length == 0) {
            std::snprintf(code, sizeof code, "\\udc%02x", ch);
            out += code;
            i += 1;
            continue;
        }
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch < 0x20 || ch == 0x7F) {
            std::snprintf(code, sizeof code, "\\u%04x", ch);
            out += code;
        } else {
            out.append(text, i, length);
        }
        i += length;
    }
    return out + "\"";
}

std::pair<int, int> counts(const std::vector<Finding>& findings) {
    int errors = 0, warnings = 0;
    // Whatever is not an error is counted as a warning, so a third severity would need a change
    // here and in both formatters.
    for (const Finding& f : findings) (f.severity == Severity::error ? errors : warnings) += 1;
    return {errors, warnings};
}

std::string plural(int count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// The text is fixed: the option names must be kept in step with those run_check passes to
// parse_arguments, and the lever's row and column with LEVER_CELL.
constexpr std::string_view CHECK_HELP =
    "Usage: four-figures-level check [FOLDER] [--strict] [--json]\n"
    "\n"
    "Reads FOLDER/textova_mapa.txt and FOLDER/enemy.txt (FOLDER defaults to the current folder)\n"
    "exactly as the game does and reports, each at its file, line and column:\n"
    "  errors    the map is not UTF-8 text, there is no start tile, a gem or a pedestal lacks\n"
    "            its partner (all four figures are needed to win)\n"
    "  warnings  unknown characters (they play as air), a second start tile, a lever away from\n"
    "            row 2, column 8 or with no gate to open, locks without their key and keys\n"
    "            without their lock, enemy lines the game skips or stops at, enemies outside the\n"
    "            grid, patrols through solid cells or over nothing, spikes or lava under the start\n"
    "A level without errors is then searched as 'solve' does, for up to 30 s: when the search\n"
    "proves that no run wins, each goal out of reach is an error at its cell; a search that ends\n"
    "without a run or a proof is a warning (\"not a proof\").\n"
    "\n"
    "  --strict  warnings fail too\n"
    "  --json    the same as one JSON object, for editors (also when there is no map to read);\n"
    "            bytes of a name that are not UTF-8 are written as U+DC80 to U+DCFF\n"
    "\n"
    "Exit status: 0 clean (or warnings only), 1 errors (or warnings with --strict), 2 bad usage.\n";

int run_check(const std::vector<std::string>& arguments) {
    const Arguments args = parse_arguments(arguments, {"--strict", "--json"}, {});
    if (!args.error.empty()) return fail("check", args.error, 2);
    if (args.words.size() > 1) return fail("check", "give at most one level folder", 2);
    LevelFiles level;
    std::string error;
    // A level that cannot be read leaves nothing to check. With --json the reason is still printed
    // as a finding, so an editor can parse the output in every case except bad usage.
    if (!read_level(args.words.empty() ? "." : args.words[0], level, error)) {
        if (!args.has("--json")) return fail("check", error);
        // An editor asked: the answer is a finding like any other.
        std::cout << format_findings_json({{Severity::error, level.map_name, 1, 1, error}});
        return 1;
    }
    const std::vector<Finding> findings = check_level(level);
    std::cout << (args.has("--json") ? format_findings_json(findings) : format_findings(findings));
    const auto [errors, warnings] = counts(findings);
    // The condition is everything before the question mark: errors always give 1, warnings only
    // with --strict.
    return errors > 0 || (warnings > 0 && args.has("--strict")) ? 1 : 0;
}

// run_check is not called by name here; the command is reached through this object, which is
// constructed when the program starts.
const Registration registered{
    {"check", "report what in a level the game would refuse, ignore or make unwinnable", CHECK_HELP, run_check}};

}  // namespace

// Meant for static objects in other files. The order in which such files are initialised is not
// fixed, so one extra check must not rely on running before another.
CheckRegistration::CheckRegistration(ExtraCheck check) {
    extra_checks().push_back(check);
}

std::vector<Finding> check_level(const LevelFiles& level, bool search) {
    std::vector<Finding> findings;
    Checker(level, findings).run();
    // In reading order: the map's findings by place, then the enemy list's.
    std::stable_sort(findings.begin(), findings.end(), [&](const Finding& a, const Finding& b) {
        const bool a_map = a.file == level.map_name, b_map = b.file == level.map_name;
        if (a_map != b_map) return a_map;
        return std::pair{a.line, a.column} < std::pair{b.line, b.column};
    });
    // The extra checks run after the sort, so what they add stays at the end. They are called even
    // when errors were found; a check that should pass over such a level has to look at the
    // findings it is given.
    if (level.map && search)
        for (ExtraCheck check : extra_checks()) check(level, findings);
    return findings;
}

std::string format_findings(const std::vector<Finding>& findings) {
    std::string out;
    for (const Finding& f : findings)
        out += f.file + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) + ": " +
               (f.severity == Severity::error ? "error: " : "warning: ") + f.message + "\n";
    // The last line sums up, for example "0 errors, 1 warning.", and is printed even when there is
    // nothing to report.
    const auto [errors, warnings] = counts(findings);
    out += errors + warnings == 0 ? "The level checks clean.\n"
                                  : plural(errors, "error") + ", " + plural(warnings, "warning") + ".\n";
    return out;
}

std::string format_findings_json(const std::vector<Finding>& findings) {
    std::string out = "{\"findings\": [";
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const Finding& f = findings[i];
        // The comma goes before every entry but the first, so none is left at the end, which JSON
        // forbids. With no findings the brackets close at once: {"findings": [], "errors": 0,
        // "warnings": 0}.
        out += std::string(i ? ",\n  " : "\n  ") + "{\"severity\": \"" +
               (f.severity == Severity::error ? "error" : "warning") + "\", \"file\": " + json_text(f.file) +
               ", \"line\": " + std::to_string(f.line) + ", \"column\": " + std::to_string(f.column) +
               ", \"message\": " + json_text(f.message) + "}";
    }
    const auto [errors, warnings] = counts(findings);
    out += std::string(findings.empty() ? "" : "\n") + "], \"errors\": " + std::to_string(errors) +
           ", \"warnings\": " + std::to_string(warnings) + "}\n";
    return out;
}

}  // namespace level_tool
