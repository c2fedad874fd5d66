// The map's grid as tiles, and the map properties that carry what a grid cannot hold: the line
// break after each row (line_breaks) and the characters the legend does not know (other_cells).

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "level/text_map.h"
#include "level/utf8.h"
#include "model.h"
#include "text.h"

namespace level_tool::tiled_format {

namespace {

// --- The map's rows and the line break after each, cut as the game cuts them --------------------

struct Row {
    // One element for each column, so an index here is a column of the grid.
    std::u32string cells;
    std::string line_break;  // the bytes that ended it; empty for a last row without one
};

// Cuts after each line break and keeps its exact bytes. "\r\n" is one break, and U+0085, U+2028
// and U+2029 count as breaks too. A break ends a row and does not start another: "ab\n" is one
// row, "ab\n\n" is two, the second one empty.
std::vector<Row> split_rows(std::string_view bytes) {
    std::vector<Row> rows;
    Row row;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        if (b == '\r')
            len = (i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
        else if (b == '\n' || b == 0x0B || b == 0x0C || (b >= 0x1C && b <= 0x1E))
            len = 1;
        else if ((len = decode_utf8(bytes, i, cp)) == 0)
            return {};  // the caller has a map that loads: this cannot happen
        else if (cp != 0x85 && cp != 0x2028 && cp != 0x2029) {
            row.cells += cp;
            i += len;
            continue;
        }
        // Reached for breaks only, with `len` as the break's size in bytes: 1 or 2 for the control
        // characters, 2 for U+0085 and 3 for U+2028 and U+2029.
        row.line_break = std::string(bytes.substr(i, len));
        rows.push_back(std::move(row));
        // A moved-from row has no certain content, so the next one starts from a fresh object.
        row = Row{};
        i += len;
    }
    // Text after the last break is a row with an empty line_break; nothing after the last break is
    // no row.
    if (!row.cells.empty()) rows.push_back(std::move(row));
    return rows;
}

}  // namespace

// Writes the tile numbers row by row, so the cell at row r and column c is number r * width + c.
// What a number cannot say goes into properties: how each row ended, and the code of each
// character without a tile. Rows shorter than the widest are filled with the outside tile, which
// lets map_rows find their true length again.
bool grid_of(const LevelFiles& level, OutMap& out, std::vector<OutProperty>& properties, std::string& error) {
    const std::vector<Row> rows = split_rows(level.map_bytes);
    if (rows.empty()) {
        error = level.map_name + " has no rows: there is nothing to draw in Tiled";
        return false;
    }
    // Starts at 1 so that a map of empty rows still has a column to draw; that column then holds
    // outside tiles only.
    std::size_t width = 1;
    for (const Row& row : rows) width = std::max(width, row.cells.size());
    const std::vector<TileKind> kinds = tile_kinds();
    // A tile's id is its index in tile_kinds(), and the map names its tileset with firstgid 1,
    // hence id + 1. nullopt equals the cell of the outside tile and finds it. 0, the number of an
    // empty cell, means that no tile matches.
    const auto gid_of = [&](std::optional<char32_t> cell) -> int {
        for (std::size_t id = 0; id < kinds.size(); ++id)
            if (kinds[id].cell == cell) return static_cast<int>(id) + 1;
        return 0;
    };
    out.width = width;
    out.height = rows.size();

    std::string other_cells;
    std::vector<std::string> breaks;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // An empty break becomes "-". Three rows of which the last has no break end up as
        // "0A*2,-".
        breaks.push_back(hex_of(rows[r].line_break));
        for (std::size_t c = 0; c < width; ++c) {
            int gid;
            if (c >= rows[r].cells.size()) {
                gid = gid_of(std::nullopt);
            } else {
                const char32_t cell = rows[r].cells[c];
                gid = cell == U' ' ? 0 : gid_of(cell);
                // A space and an unknown character both get number 0. Only the unknown one is
                // noted, or it would come back as air.
                if (gid == 0 && cell != U' ') {
                    char code[16];
                    std::snprintf(code, sizeof code, "%X", static_cast<unsigned>(cell));
                    if (!other_cells.empty()) other_cells += ';';
                    // An é in row 2, column 5 is written as "2,5,E9": row and column in decimal
                    // from 0, the code point in hex, items parted by ';'.
                    other_cells += std::to_string(r) + "," + std::to_string(c) + "," + code;
                }
            }
            out.gids.push_back(gid);
        }
    }
    properties.push_back({"line_breaks", "", run_lengths(breaks)});
    if (!other_cells.empty()) properties.push_back({"other_cells", "", other_cells});
    return true;
}

namespace {

// Turns tile numbers back into text rows, then puts the characters of other_cells over the result.
// map.gids must already hold width times height numbers, row by row. Air before the row's end
// comes back as spaces, so a row of full width keeps its trailing ones.
bool map_rows(const TiledMap& map, std::vector<std::u32string>& rows, std::string& error) {
    rows.assign(static_cast<std::size_t>(map.height), {});
    for (std::uint64_t r = 0; r < map.height; ++r) {
        // Once set, the row has ended: nothing more is added to it, and only air or further
        // outside tiles may follow.
        std::optional<std::uint64_t> outside;  // the first outside tile of the row
        for (std::uint64_t c = 0; c < map.width; ++c) {
            const std::size_t index = static_cast<std::size_t>(r * map.width + c);
            const std::uint32_t gid = map.gids[index];
            // Asked before the lookup because a number with flip bits would otherwise be reported
            // as a tile the tileset does not have.
            if (gid & FLIP_BITS) {
                error = map.name + ": a flipped or rotated tile at " + cell_place(index, map.width) +
                        "; the game draws tiles only as they are";
                return false;
            }
            std::optional<char32_t> cell = U' ';
            if (gid != 0) {
                auto it = map.tiles.by_gid.find(gid);
                if (it == map.tiles.by_gid.end()) {
                    error = map.name + ": tile " + std::to_string(gid) + " at " + cell_place(index, map.width) +
                            " is not a tile of the Four Figures tileset";
                    return false;
                }
                cell = it->second;
            }
            // The tiles S, outside, air give the row "S", the air being dropped. S, outside, S is
            // refused, since text cannot leave a gap inside a row.
            if (!cell) {
                if (!outside) outside = c;
            } else if (outside && *cell != U' ') {
                error = map.name + ": the 'outside' tile at row " + std::to_string(r) + ", column " +
                        std::to_string(*outside) + " stands before a tile of its row (column " + std::to_string(c) +
                        "); outside tiles only end a row";
                return false;
            } else if (!outside) {
                rows[static_cast<std::size_t>(r)] += *cell;
            }
        }
    }
    if (auto it = map.properties.find("other_cells"); it != map.properties.end() && !it->second.empty()) {
        std::string_view rest = it->second;
        while (!rest.empty()) {
            // Without a further ';' find gives npos, and the minimum makes the rest one last item.
            // The second minimum below keeps the step over the ';' inside the text.
            const std::size_t semicolon = std::min(rest.find(';'), rest.size());
            const std::string_view item = rest.substr(0, semicolon);
            rest.remove_prefix(std::min(semicolon + 1, rest.size()));
            const std::size_t a = item.find(','), b = a == std::string_view::npos ? a : item.find(',', a + 1);
            std::optional<std::uint64_t> r, c;
            std::uint32_t cp = 0;
            bool good = b != std::string_view::npos;
            if (good) {
                r = whole_number(item.substr(0, a));
                c = whole_number(item.substr(a + 1, b - a - 1));
                const std::string_view hex = item.substr(b + 1);
                const auto [end, status] = std::from_chars(hex.data(), hex.data() + hex.size(), cp, 16);
                // The code must fill the rest of the item and be a code point that UTF-8 can
                // carry, which leaves out the surrogates D800 to DFFF.
                good = r && c && !hex.empty() && status == std::errc() && end == hex.data() + hex.size() &&
                       cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
            }
            // Only a malformed item is an error. A well-formed one whose cell no longer exists, as
            // after a smaller map in Tiled, is passed over below.
            if (!good) {
                error = map.name + ": the map property other_cells is damaged at '" + encode(item) + "'";
                return false;
            }
            // Kept only where the cell is still air: a tile painted over it in Tiled wins.
            if (*r < rows.size() && *c < rows[*r].size() && rows[*r][*c] == U' ') rows[*r][*c] = cp;
        }
    }
    return true;
}

}  // namespace

// Builds the rows from the tiles, gives each its line break and then loads the finished text as a
// check. `bytes` is filled before that check, so a caller must not use it when the result is
// false.
bool map_bytes_of(const TiledMap& map, std::string& bytes, std::string& error) {
    std::vector<std::u32string> rows;
    if (!map_rows(map, rows, error)) return false;
    std::vector<std::string> breaks;
    if (auto it = map.properties.find("line_breaks"); it != map.properties.end()) {
        const auto items = expand_run_lengths(it->second, rows.size() + 1);
        bool good = items.has_value();
        for (std::size_t k = 0; good && k < items->size(); ++k) {
            const std::optional<std::string> one = bytes_of_hex((*items)[k]);
            // Only the game's own line breaks: anything else would change the rows.
            const std::string& b = one ? *one : std::string();
            // An empty break is let through here; whether it stands at a row that may lack one is
            // settled further down.
            good = one && (b.empty() || b == "\n" || b == "\r\n" || b == "\r" || b == "\x0B" || b == "\x0C" ||
                           b == "\x1C" || b == "\x1D" || b == "\x1E" || b == "\xC2\x85" || b == "\xE2\x80\xA8" ||
                           b == "\xE2\x80\xA9");
            if (good) breaks.push_back(b);
        }
        if (!good) {
            error = map.name + ": the map property line_breaks is damaged";
            return false;
        }
    }
    // A row emptied at the bottom in Tiled still needs its line break to stay a row.
    if (breaks.size() == rows.size() && !rows.empty() && rows.back().empty() && breaks.back().empty())
        breaks.back() = breaks.size() > 1 && !breaks.front().empty() ? breaks.front() : "\n";
    // Only the last row may go without a break, so the search leaves it out. Without the property
    // `breaks` is empty, the counts differ and every row gets "\n". If "0D0A,-" meets a map grown
    // to three rows, all three end in "\r\n".
    if (breaks.size() != rows.size() ||
        std::any_of(breaks.begin(), breaks.end() - (breaks.empty() ? 0 : 1), [](const std::string& b) { return b.empty(); })) {
        // Rows were added or removed in Tiled: every row ends as the first one did.
        const std::string first = breaks.empty() || breaks.front().empty() ? "\n" : breaks.front();
        breaks.assign(rows.size(), first);
    }
    bytes.clear();
    // Both lists have the same length by now, which the index into `breaks` needs.
    for (std::size_t r = 0; r < rows.size(); ++r) bytes += to_utf8(rows[r]) + breaks[r];
    // The properties restore bytes the grid cannot hold; they may not add, join or move rows.
    const MapLoadResult again = parse_text_map(bytes, map.name);
    // Recognised by the wording of the loader's message, so the words "too large" must stay the
    // same in both places.
    if (!again.map && !again.error.empty() && again.error.find("too large") != std::string::npos) {
        error = again.error;  // out of memory, said as such
        return false;
    }
    if (!again.map || again.map->rows != rows) {
        error = map.name + ": the map properties line_breaks and other_cells do not fit its tile layer";
        return false;
    }
    return true;
}

}  // namespace level_tool::tiled_format
