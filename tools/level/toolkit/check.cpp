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

namespace level_tool {

namespace {

using Severity = Finding::Severity;

std::vector<ExtraCheck>& extra_checks() {
    static std::vector<ExtraCheck> all;
    return all;
}

struct Pair {
    char32_t needs;  // the key or the gem
    char32_t opens;  // its lock or its pedestal
    const char* needs_name;
    const char* opens_name;
};
constexpr std::array<Pair, 4> KEYS{{
    {U'[', U']', "blue key", "blue lock"},
    {U'<', U'>', "green key", "green lock"},
    {U'(', U')', "red key", "red lock"},
    {U'{', U'}', "yellow key", "yellow lock"},
}};
constexpr std::array<Pair, 4> GEMS{{
    {U'V', U'Q', "blue gem", "pedestal Q of the pink figure"},
    {U'B', U'W', "green gem", "pedestal W of the purple figure"},
    {U'M', U'Y', "yellow gem", "pedestal Y of the yellow figure"},
    {U'N', U'R', "red gem", "pedestal R of the green figure"},
}};
constexpr CellPos LEVER{2, 8};
constexpr std::array<CellPos, 2> LEVER_GATE{{{1, 12}, {2, 12}}};

bool is_known(char32_t cell) {
    return cell == U' ' || cell == U'S' || tile_picture(cell) != nullptr;
}

std::string quoted(char32_t cell) {
    if (cell < 0x20 || cell == 0x7F) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cell));
        return code;
    }
    return "'" + to_display(cell) + "'";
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

class Checker {
public:
    Checker(const LevelFiles& level, std::vector<Finding>& out) : level_(level), out_(out) {}

    void map_finding(Severity severity, CellPos cell, std::string message) {
        out_.push_back({severity, level_.map_name, cell.row + 1, cell.col + 1, std::move(message)});
    }
    void enemy_finding(Severity severity, int line, int column, std::string message) {
        out_.push_back({severity, level_.enemy_name, line, column, std::move(message)});
    }

    void run() {
        if (!level_.map) {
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
        pairs(map, KEYS, Severity::warning, Severity::warning);
        pairs(map, GEMS, Severity::error, Severity::error);
        enemies(map);
    }

private:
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
        for (int r = s.row + 1;; ++r) {
            const char32_t below = cell_at(map, r, s.col).value_or(U'X');
            if (is_damage_tile(below)) {
                map_finding(Severity::warning, s,
                            std::string("the start is above ") + (below == U',' ? "spikes" : "lava") + " at " +
                                at({r, s.col}) + ": the character is hurt as soon as play starts");
                break;
            }
            if (is_solid_tile(below)) break;
        }
    }

    void lever(const TextMap& map) {
        for (char32_t tile : {U'o', U'O'})
            for (const CellPos cell : cells_of(map, tile)) {
                if (cell != LEVER) {
                    map_finding(Severity::warning, cell,
                                "a lever away from row 2, column 8 does nothing: only the lever there works");
                    continue;
                }
                if (tile == U'O') continue;  // already pulled
                bool opens_something = false;
                for (const CellPos gate : LEVER_GATE)
                    opens_something = opens_something || is_solid_tile(cell_at(map, gate.row, gate.col).value_or(U' '));
                if (!opens_something)
                    map_finding(Severity::warning, cell,
                                "the lever opens rows 1 and 2 of column 12, and there is no gate there");
            }
    }

    void pairs(const TextMap& map, const std::array<Pair, 4>& list, Severity missing_opener, Severity missing_needed) {
        for (const Pair& pair : list) {
            const std::vector<CellPos> needs = cells_of(map, pair.needs);
            const std::vector<CellPos> opens = cells_of(map, pair.opens);
            const bool gem = list.data() == GEMS.data();
            if (opens.empty())
                for (const CellPos cell : needs)
                    map_finding(
                        missing_opener, cell,
                        std::string("a ") + pair.needs_name + " without its " + pair.opens_name +
                            (gem ? ": its figure cannot be freed, so the level cannot be won" : ": it opens nothing"));
            if (needs.empty())
                for (const CellPos cell : opens)
                    map_finding(
                        missing_needed, cell,
                        std::string("a ") + pair.opens_name + " without its " + pair.needs_name +
                            (gem ? ": its figure cannot be freed, so the level cannot be won" : ": it never opens"));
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
        for (const EnemyLine& line : enemy_lines(*level_.enemy_bytes)) {
            if (line.error) {
                // The game's reason names line 1 of the one line it was given.
                std::string why = *line.error;
                if (why.rfind("line 1: ", 0) == 0)
                    why = why.substr(8);
                else if (why.rfind("line 1 ", 0) == 0)
                    why = "the line " + why.substr(7, why.find(" (byte") - 7);
                enemy_finding(Severity::warning, line.line, 1, "the game stops reading the list here: " + why);
                return;
            }
            if (!line.enemy) {
                const std::size_t first = line.text.find_first_not_of(" \t");
                if (first != std::string::npos && line.text[first] != '#')
                    enemy_finding(
                        Severity::warning, line.line, static_cast<int>(first) + 1,
                        "not an enemy line (type::row=R::col_start=A::col_end=B::speed=S): the game skips it");
                continue;
            }
            enemy(map, line);
        }
    }

    // The column of field `index` (0: the type) in an enemy line.
    static int field_column(const std::string& text, int index) {
        std::size_t at_byte = text.find_first_not_of(" \t");
        for (int k = 0; k < index && at_byte != std::string::npos; ++k) {
            at_byte = text.find("::", at_byte);
            if (at_byte != std::string::npos) at_byte += 2;
        }
        return at_byte == std::string::npos ? 1 : static_cast<int>(at_byte) + 1;
    }

    void enemy(const TextMap& map, const EnemyLine& line) {
        const Enemy& e = *line.enemy;
        const int rows = static_cast<int>(map.rows.size());
        if (!enemy_picture(e))
            enemy_finding(
                Severity::warning, line.line, field_column(line.text, 0),
                "unknown enemy type '" + e.type + "' (slime, bee, fly or snail): it is not drawn, but it hurts");
        if (e.speed < 1)
            enemy_finding(Severity::warning, line.line, field_column(line.text, 4),
                          "speed " + std::to_string(e.speed) + ": the enemy steps every frame");
        if (e.row < 0 || e.row >= rows) {
            enemy_finding(
                Severity::warning, line.line, field_column(line.text, 1),
                "row " + std::to_string(e.row) + " is outside the map (rows 0 to " + std::to_string(rows - 1) + ")");
            return;
        }
        const int width = static_cast<int>(map.rows[e.row].size());
        bool outside = false;
        for (const auto& [value, field] : {std::pair{e.col_start, 2}, {e.col_end, 3}})
            if (value < 0 || value >= width) {
                enemy_finding(Severity::warning, line.line, field_column(line.text, field),
                              "column " + std::to_string(value) + " is outside row " + std::to_string(e.row) +
                                  " (columns 0 to " + std::to_string(width - 1) + ")");
                outside = true;
            }
        if (e.col_start > e.col_end)
            enemy_finding(Severity::warning, line.line, field_column(line.text, 2),
                          "col_start is right of col_end: the enemy shuffles on the spot");
        if (outside || e.col_start > e.col_end) return;
        const bool flies = e.type == "bee" || e.type == "fly";
        std::string solid, gaps;
        for (int c = e.col_start; c <= e.col_end; ++c) {
            const char32_t cell = map.rows[e.row][c];
            if (is_solid_tile(cell)) solid += (solid.empty() ? "" : ", ") + std::to_string(c);
            if (!flies && !is_solid_tile(cell_at(map, e.row + 1, c).value_or(U'X')))
                gaps += (gaps.empty() ? "" : ", ") + std::to_string(c);
        }
        if (!solid.empty())
            enemy_finding(
                Severity::warning, line.line, field_column(line.text, 2),
                "the patrol passes through solid cells of row " + std::to_string(e.row) + " at column " + solid);
        if (!gaps.empty())
            enemy_finding(
                Severity::warning, line.line, field_column(line.text, 2),
                "the " + e.type + " walks over nothing at column " + gaps + " of row " + std::to_string(e.row + 1));
    }

    const LevelFiles& level_;
    std::vector<Finding>& out_;
};

std::string json_text(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", ch);
            out += code;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out + "\"";
}

std::pair<int, int> counts(const std::vector<Finding>& findings) {
    int errors = 0, warnings = 0;
    for (const Finding& f : findings) (f.severity == Severity::error ? errors : warnings) += 1;
    return {errors, warnings};
}

std::string plural(int count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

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
    "  --json    the same as one JSON object, for editors\n"
    "\n"
    "Exit status: 0 clean (or warnings only), 1 errors (or warnings with --strict), 2 bad usage.\n";

int run_check(const std::vector<std::string>& arguments) {
    const Arguments args = parse_arguments(arguments, {"--strict", "--json"}, {});
    if (!args.error.empty()) return fail("check", args.error, 2);
    if (args.words.size() > 1) return fail("check", "give at most one level folder", 2);
    LevelFiles level;
    std::string error;
    if (!read_level(args.words.empty() ? "." : args.words[0], level, error)) return fail("check", error);
    const std::vector<Finding> findings = check_level(level);
    std::cout << (args.has("--json") ? format_findings_json(findings) : format_findings(findings));
    const auto [errors, warnings] = counts(findings);
    return errors > 0 || (warnings > 0 && args.has("--strict")) ? 1 : 0;
}

const Registration registered{
    {"check", "report what in a level the game would refuse, ignore or make unwinnable", CHECK_HELP, run_check}};

}  // namespace

CheckRegistration::CheckRegistration(ExtraCheck check) {
    extra_checks().push_back(check);
}

std::vector<Finding> check_level(const LevelFiles& level) {
    std::vector<Finding> findings;
    Checker(level, findings).run();
    // In reading order: the map's findings by place, then the enemy list's.
    std::stable_sort(findings.begin(), findings.end(), [&](const Finding& a, const Finding& b) {
        const bool a_map = a.file == level.map_name, b_map = b.file == level.map_name;
        if (a_map != b_map) return a_map;
        return std::pair{a.line, a.column} < std::pair{b.line, b.column};
    });
    if (level.map)
        for (ExtraCheck check : extra_checks()) check(level, findings);
    return findings;
}

std::string format_findings(const std::vector<Finding>& findings) {
    std::string out;
    for (const Finding& f : findings)
        out += f.file + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) + ": " +
               (f.severity == Severity::error ? "error: " : "warning: ") + f.message + "\n";
    const auto [errors, warnings] = counts(findings);
    out += errors + warnings == 0 ? "The level checks clean.\n"
                                  : plural(errors, "error") + ", " + plural(warnings, "warning") + ".\n";
    return out;
}

std::string format_findings_json(const std::vector<Finding>& findings) {
    std::string out = "{\"findings\": [";
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const Finding& f = findings[i];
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
