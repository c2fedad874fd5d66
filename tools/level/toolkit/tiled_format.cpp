// The level's text as a Tiled map (.tmx or .tmj) and back, all in memory.

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "level/enemies.h"
#include "level/legend.h"
#include "level/text_map.h"
#include "level/utf8.h"
#include "shell/startup.h"
#include "tiled.h"

namespace level_tool {

namespace fs = std::filesystem;

namespace {

// Converts a level's map and enemy list into Tiled's XML or JSON and back, all in memory. Export
// goes through one model: build_map fills an OutMap, and tmx_text or tmj_text spells it out.
// Import does the reverse: read_tmx or read_tmj fills a TiledMap, fetching tilesets through the
// caller's reader, and map_bytes_of and enemy_bytes_of rebuild the files without knowing the
// format. What a grid cannot hold travels as escaped text in properties. Before a result is
// accepted, the game's own parsers must read from it the same rows and enemies as the model holds.
constexpr int TILE = 64;
// One hex digit shorter than an escape of encode; enemy_bytes_of tells the two apart by the
// character that follows.
constexpr const char* MARKER = "%E";  // an enemy line's place in the enemy list's text

// Small letters are read as well, though encode and hex_of write capitals. -1 means that the
// character is no hex digit.
int hex_digit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}
// The high digit comes first: 'C' and '2' give 12 * 16 + 2 = 194. One bad digit makes the result
// -1, which no byte can be, so callers test for a value below zero.
int hex_byte(char high, char low) {
    const int a = hex_digit(high), b = hex_digit(low);
    return a < 0 || b < 0 ? -1 : a * 16 + b;
}

// Plain decimal digits and nothing else (no sign, no space), without overflow.
std::optional<std::uint64_t> whole_number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so its end is compared with the end
    // of the text: "12a" stops before the a and is refused. A number over 64 bits comes back as an
    // error status. The test for emptiness stands first because text[0] may not be read without
    // it.
    if (text.empty() || status != std::errc() || end != text.data() + text.size() || text[0] == '+')
        return std::nullopt;
    return value;
}

// --- Text that survives XML: bytes XML cannot hold, and '%', become %XX ------------------------

std::string encode(std::string_view bytes) {
    std::string out;
    char32_t cp = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const std::size_t len = decode_utf8(bytes, i, cp);
        // len is 0 where no character can be decoded. U+FFFE and U+FFFF decode well but XML
        // forbids them. Tabs and line breaks are escaped too, because an XML reader turns them
        // into spaces inside an attribute. The percent sign must be escaped or decode could not
        // tell text from an escape: "50%" becomes "50%25".
        const bool plain = len > 0 && b != '%' && b >= 0x20 && b != 0x7F && cp != 0xFFFE && cp != 0xFFFF;
        if (plain) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            // Room for the percent sign, two digits and the closing zero.
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", b);
            out += code;
            // Only this one byte is escaped and decoding starts afresh at the next, so a broken
            // sequence costs no good text behind it: the bytes C3 28 give "%C3(", and U+FFFF gives
            // "%EF%BF%BF".
            i += 1;
        }
    }
    return out;
}

// Undoes encode byte for byte, so the result may be any bytes and need not be UTF-8. A percent
// sign without two hex digits behind it gives none; it is not kept as plain text.
std::optional<std::string> decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // The last character looked at is i + 2, hence the test: in "%0A" that is 2 < 3 and the
        // value is 10, while "%0" is refused.
        const int value = i + 2 < text.size() ? hex_byte(text[i + 1], text[i + 2]) : -1;
        if (value < 0) return std::nullopt;
        out += static_cast<char>(value);
        i += 2;
    }
    return out;
}

// The dash stands for no bytes, so that an item in a run-length list is never empty: CR LF gives
// "0D0A", a last row without a break "-". bytes_of_hex reads both back.
std::string hex_of(std::string_view bytes) {
    std::string out;
    char code[3];
    for (unsigned char b : bytes) {
        std::snprintf(code, sizeof code, "%02X", b);
        out += code;
    }
    return out.empty() ? "-" : out;
}

// Made for values between double quotes, so a single quote may stay as it is. Control characters
// are not replaced; build_map sends text that may hold them through encode first.
std::string xml_attribute(std::string_view text) {
    std::string out;
    for (char ch : text) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += ch;
        }
    }
    return out;
}

// --- The map's rows and the line break after each, cut as the game cuts them --------------------

struct Row {
    std::u32string cells;
    std::string line_break;  // the bytes that ended it; empty for a last row without one
};

// A break ends a row and does not open another: "ab\n" is one row, "ab\n\n" is two, the second
// empty. Joining each row's cells and break again gives back the same bytes, which is why the
// break is kept as it was written.
std::vector<Row> split_rows(std::string_view bytes) {
    std::vector<Row> rows;
    Row row;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        // Tested before the single breaks, so that CR LF counts as one break of two bytes and not
        // as two rows.
        if (b == '\r')
            len = (i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
        else if (b == '\n' || b == 0x0B || b == 0x0C || (b >= 0x1C && b <= 0x1E))
            len = 1;
        else if ((len = decode_utf8(bytes, i, cp)) == 0)
            return {};  // the caller has a map that loads: this cannot happen
        else if (cp != 0x85 && cp != 0x2028 && cp != 0x2029) {
            // An ordinary character. U+0085, U+2028 and U+2029 go past this branch with len at
            // their 2 or 3 bytes, and are stored below as breaks like the one-byte ones.
            row.cells += cp;
            i += len;
            continue;
        }
        row.line_break = std::string(bytes.substr(i, len));
        rows.push_back(std::move(row));
        // A string that was moved from has no promised content, so the row is made anew before it
        // is filled again.
        row = Row{};
        i += len;
    }
    // Text behind the last break is a row with an empty line_break; without such text there is no
    // further row.
    if (!row.cells.empty()) rows.push_back(std::move(row));
    return rows;
}

// "0A*29,-": each item a break in hex ("-" none), "*N" repeating it.
std::string run_lengths(const std::vector<std::string>& items) {
    // Joins equal neighbours into one item: "0A", "0A", "-" gives "0A*2,-". A run of one is
    // written without a count, and expand_run_lengths reads it as 1.
    std::string out;
    for (std::size_t i = 0; i < items.size();) {
        std::size_t j = i;
        while (j < items.size() && items[j] == items[i]) ++j;
        out += (out.empty() ? "" : ",") + items[i] + (j - i > 1 ? "*" + std::to_string(j - i) : "");
        i = j;
    }
    return out;
}

// At most `limit` items: a count is checked before anything is made of it.
std::optional<std::vector<std::string>> expand_run_lengths(std::string_view text, std::size_t limit) {
    std::vector<std::string> items;
    std::size_t from = 0;
    // The sign is <= so that the piece behind the last comma is read even when it is empty. An
    // empty text thus gives one empty item, which bytes_of_hex refuses later, and "0A," is found
    // damaged in the same way.
    while (from <= text.size()) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        std::string_view item = text.substr(from, comma - from);
        std::uint64_t count = 1;
        if (const std::size_t star = item.find('*'); star != std::string_view::npos) {
            const std::optional<std::uint64_t> n = whole_number(item.substr(star + 1));
            // A star must be followed by a count of at least 1; "0A*" and "0A*0" are both refused.
            if (!n || *n < 1) return std::nullopt;
            count = *n;
            item = item.substr(0, star);
        }
        // items never holds more than limit, so the subtraction cannot wrap, where count +
        // items.size() could with a count near the top of 64 bits.
        if (count > limit - items.size()) return std::nullopt;
        items.insert(items.end(), static_cast<std::size_t>(count), std::string(item));
        from = comma + 1;
    }
    return items;
}

// The inverse of hex_of. The dash is the one spelling of no bytes; an empty or odd-length text is
// damage and gives none, which callers must keep apart from an empty string.
std::optional<std::string> bytes_of_hex(const std::string& hex) {
    if (hex == "-") return std::string();
    if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int value = hex_byte(hex[i], hex[i + 1]);
        if (value < 0) return std::nullopt;
        out += static_cast<char>(value);
    }
    return out;
}

// --- The tileset: one tile per legend character, the start, and the outside of short rows -------

std::string property(std::string_view name, std::string_view value, std::string_view type = {}) {
    // Name and value are escaped here and must not be escaped before. type is written as it is,
    // since the callers pass fixed words; without one, Tiled takes the value as a string.
    return "<property name=\"" + xml_attribute(name) + "\"" +
           (type.empty() ? "" : " type=\"" + std::string(type) + "\"") + " value=\"" + xml_attribute(value) + "\"/>";
}

// The plain spelling of an enemy, such as slime::row=3::col_start=2::col_end=5::speed=10. Export
// keeps a line's own text only where it differs from this, and import falls back on this, so a
// change here alters what both of them do.
std::string canonical_line(const Enemy& e) {
    return e.type + "::row=" + std::to_string(e.row) + "::col_start=" + std::to_string(e.col_start) +
           "::col_end=" + std::to_string(e.col_end) + "::speed=" + std::to_string(e.speed);
}

// --- A map to write, the same for both formats ---------------------------------------------------

struct OutProperty {
    std::string name, type, value;  // type: "" for text, "int" or "bool"
};
// Place and width are in pixels, 64 to a cell. They are long long because a column read from the
// list may be any int, and times 64 it no longer fits one. The height is not stored: both writers
// give every enemy one cell.
struct OutObject {
    int id = 0;
    std::string type;
    long long x = 0, y = 0, width = 0;
    std::vector<OutProperty> properties;
};
// gids holds width * height numbers row by row, 0 for air. Short rows are filled up with the
// outside tile, so the grid is a full rectangle.
struct OutMap {
    std::size_t width = 0, height = 0;
    std::vector<OutProperty> properties;
    std::vector<int> gids;
    std::vector<OutObject> objects;
};

// Fails only when the level has no loaded map or that map has no rows. Nothing in the level is
// dropped: what gets no tile or object goes into a property, and import_map depends on the names
// used for them here.
bool build_map(const LevelFiles& level, OutMap& out, std::string& error) {
    if (!level.map) {
        error = level.map_error;
        return false;
    }
    const std::vector<Row> rows = split_rows(level.map_bytes);
    if (rows.empty()) {
        error = level.map_name + " has no rows: there is nothing to draw in Tiled";
        return false;
    }
    // At least one column, even if all rows are empty: two bare line breaks become a grid of 1x2
    // outside tiles. A width of 0 would be refused by check_size on the way back.
    std::size_t width = 1;
    for (const Row& row : rows) width = std::max(width, row.cells.size());
    const std::vector<TileKind> kinds = tile_kinds();
    // The tile at index id has the number id + 1, as the tileset starts at 1. Empty equals empty
    // for optionals, so asking with nullopt finds the outside tile. 0 means that there is no such
    // tile.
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
        // Recorded for every row, the last one without a break as well, so that the list has as
        // many entries as the grid has rows.
        breaks.push_back(hex_of(rows[r].line_break));
        for (std::size_t c = 0; c < width; ++c) {
            int gid;
            if (c >= rows[r].cells.size()) {
                gid = gid_of(std::nullopt);
            } else {
                const char32_t cell = rows[r].cells[c];
                // A space is air and is not looked up. A 0 for any other character therefore means
                // that no tile stands for it.
                gid = cell == U' ' ? 0 : gid_of(cell);
                if (gid == 0 && cell != U' ') {
                    char code[16];
                    std::snprintf(code, sizeof code, "%X", static_cast<unsigned>(cell));
                    // Row, column and the character's code in hex: an unknown U+00E9 at row 2,
                    // column 5 gives "2,5,E9". Its cell stays 0 in the grid, which shows as air in
                    // Tiled, and map_rows puts the character back.
                    other_cells +=
                        (other_cells.empty() ? "" : ";") + std::to_string(r) + "," + std::to_string(c) + "," + code;
                }
            }
            out.gids.push_back(gid);
        }
    }

    // The enemies the game reads become objects; every other byte of the list stays in its text.
    std::string enemy_text;
    int object_id = 0;
    // A level without an enemy file gets no enemy_list property, one with an empty file gets an
    // empty property. enemy_bytes_of needs the difference to know whether to make a file.
    if (level.enemy_bytes) {
        // The bytes before this position are already in enemy_text or were replaced by a marker.
        std::size_t copied = 0;
        for (const EnemyLine& line : enemy_lines(*level.enemy_bytes)) {
            if (line.error) break;  // the game reads no further: the rest stays text
            // Comments and blank lines are not copied here; they go along with the bytes before
            // the next enemy line, or with the tail after the loop.
            if (!line.enemy) continue;
            const Enemy& e = *line.enemy;
            // The text since the last enemy line, then a marker where this line stood. A blank
            // line, an enemy line and its break thus give "%0A%E%0A".
            enemy_text += encode(std::string_view(*level.enemy_bytes).substr(copied, line.start - copied)) + MARKER;
            copied = line.start + line.text.size();
            // Columns 2 to 5 span 4 cells. A col_end before col_start would give 0 or less, which
            // is raised to 1 so that the object can still be seen; long long keeps the difference
            // of two ints from overflowing. enemy_of uses the same formula to see whether an
            // object was moved, so the two must change together.
            const long long span = std::max(1LL, static_cast<long long>(e.col_end) - e.col_start + 1);
            OutObject object;
            object.id = ++object_id;
            object.type = encode(e.type);
            object.x = static_cast<long long>(e.col_start) * TILE;
            object.y = static_cast<long long>(e.row) * TILE;
            object.width = span * TILE;
            // The properties are added in order of name, here as well as for the map itself. The
            // columns are kept as numbers because the drawn width cannot show a patrol whose end
            // lies before its start.
            object.properties.push_back({"col_end", "int", std::to_string(e.col_end)});
            object.properties.push_back({"col_start", "int", std::to_string(e.col_start)});
            // Stored only if canonical_line would not give the same text back, so most plain lists
            // carry no such property.
            if (line.text != canonical_line(e)) object.properties.push_back({"line", "", encode(line.text)});
            object.properties.push_back({"row", "int", std::to_string(e.row)});
            object.properties.push_back({"speed", "int", std::to_string(e.speed)});
            // The type is in the object's own type already; this second copy serves enemy_of when
            // Type and name have both been emptied.
            object.properties.push_back({"type", "", encode(e.type)});
            out.objects.push_back(std::move(object));
        }
        // Everything behind the last enemy line, including what follows a line the game stops at.
        enemy_text += encode(std::string_view(*level.enemy_bytes).substr(copied));
        out.properties.push_back({"enemy_list", "", enemy_text});
    }
    out.properties.push_back({"line_breaks", "", run_lengths(breaks)});
    if (!other_cells.empty()) out.properties.push_back({"other_cells", "", other_cells});
    return true;
}

std::string tmx_text(const OutMap& map) {
    std::string data;
    // A comma follows every number but the very last, and a line break every row: a 2x2 grid comes
    // out as "1,0," and "3,0".
    for (std::size_t i = 0; i < map.gids.size(); ++i) {
        data += std::to_string(map.gids[i]);
        if (i + 1 < map.gids.size()) data += ",";
        if ((i + 1) % map.width == 0) data += "\n";
    }
    std::string objects;
    for (const OutObject& o : map.objects) {
        objects += "  <object id=\"" + std::to_string(o.id) + "\" name=\"" + xml_attribute(o.type) + "\" type=\"" +
                   xml_attribute(o.type) + "\" x=\"" + std::to_string(o.x) + "\" y=\"" + std::to_string(o.y) +
                   "\" width=\"" + std::to_string(o.width) + "\" height=\"64\">\n   <properties>\n";
        for (const OutProperty& p : o.properties) objects += "    " + property(p.name, p.value, p.type) + "\n";
        objects += "   </properties>\n  </object>\n";
    }
    // The two layers take the ids 1 and 2, so the next is 3. Objects count from 1 without gaps, so
    // the next free object id is their number plus one.
    std::string tmx =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" tiledversion=\"1.8.2\" "
        "orientation=\"orthogonal\" "
        "renderorder=\"right-down\" width=\"" +
        std::to_string(map.width) + "\" height=\"" + std::to_string(map.height) +
        "\" tilewidth=\"64\" tileheight=\"64\" infinite=\"0\" nextlayerid=\"3\" nextobjectid=\"" +
        std::to_string(map.objects.size() + 1) + "\">\n <properties>\n";
    for (const OutProperty& p : map.properties) tmx += "  " + property(p.name, p.value, p.type) + "\n";
    tmx += " </properties>\n <tileset firstgid=\"1\" source=\"" + std::string(TILESET_FILE) + "\"/>\n";
    tmx += " <layer id=\"1\" name=\"tiles\" width=\"" + std::to_string(map.width) + "\" height=\"" +
           std::to_string(map.height) + "\">\n  <data encoding=\"csv\">\n" + data + "</data>\n </layer>\n";
    tmx += " <objectgroup id=\"2\" name=\"enemies\">\n" + objects + " </objectgroup>\n</map>\n";
    return tmx;
}

nlohmann::ordered_json json_properties(const std::vector<OutProperty>& properties) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const OutProperty& p : properties) {
        nlohmann::ordered_json one;
        one["name"] = p.name;
        if (p.type == "int") {
            one["type"] = "int";
            // The text came from to_string of an int, so stoll cannot fail. Tiled's JSON wants a
            // number for an int property, while the XML form carries the same text in quotes.
            one["value"] = std::stoll(p.value);
        } else {
            one["type"] = "string";
            one["value"] = p.value;
        }
        list.push_back(std::move(one));
    }
    return list;
}

// Tiled's own JSON layout, keys in its order.
std::string tmj_text(const OutMap& map) {
    using nlohmann::ordered_json;
    // ordered_json writes keys in the order in which they are first assigned, so moving a line
    // below moves the key in the file.
    ordered_json tiles;
    // A plain array of numbers needs no encoding key; read_tmj takes csv when the key is missing.
    tiles["data"] = map.gids;
    tiles["height"] = map.height;
    tiles["id"] = 1;
    tiles["name"] = "tiles";
    tiles["opacity"] = 1;
    tiles["type"] = "tilelayer";
    tiles["visible"] = true;
    tiles["width"] = map.width;
    tiles["x"] = 0;
    tiles["y"] = 0;
    ordered_json objects = ordered_json::array();
    for (const OutObject& o : map.objects) {
        ordered_json object;
        object["height"] = TILE;
        object["id"] = o.id;
        object["name"] = o.type;
        object["properties"] = json_properties(o.properties);
        object["rotation"] = 0;
        object["type"] = o.type;
        object["visible"] = true;
        object["width"] = o.width;
        object["x"] = o.x;
        object["y"] = o.y;
        objects.push_back(std::move(object));
    }
    ordered_json enemies;
    enemies["draworder"] = "topdown";
    enemies["id"] = 2;
    enemies["name"] = "enemies";
    enemies["objects"] = std::move(objects);
    enemies["opacity"] = 1;
    enemies["type"] = "objectgroup";
    enemies["visible"] = true;
    enemies["x"] = 0;
    enemies["y"] = 0;
    ordered_json tileset;
    tileset["firstgid"] = 1;
    tileset["source"] = TILESET_FILE;
    ordered_json out;
    out["compressionlevel"] = -1;
    out["height"] = map.height;
    out["infinite"] = false;
    // Tiled draws layers in the order of this list, so the enemies come second to lie over the
    // tiles.
    out["layers"] = ordered_json::array({std::move(tiles), std::move(enemies)});
    out["nextlayerid"] = 3;
    out["nextobjectid"] = map.objects.size() + 1;
    out["orientation"] = "orthogonal";
    out["properties"] = json_properties(map.properties);
    out["renderorder"] = "right-down";
    out["tiledversion"] = "1.8.2";
    out["tileheight"] = TILE;
    // array() is spelt out because bare braces around a single JSON value may be taken for that
    // value itself and not for a list of one.
    out["tilesets"] = ordered_json::array({std::move(tileset)});
    out["tilewidth"] = TILE;
    out["type"] = "map";
    out["version"] = "1.8";
    out["width"] = map.width;
    // Bytes that are not UTF-8 are %XX already; replace() only guards against a slip.
    return out.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

// The comparison is exact, capitals included, and looks at the name only; the file's content is
// not opened.
std::optional<MapFormat> map_format_of(const fs::path& path) {
    const std::string extension = path.extension().string();
    if (extension == ".tmx") return MapFormat::tmx;
    if (extension == ".tmj" || extension == ".json") return MapFormat::tmj;
    return std::nullopt;
}

// This order is the numbering: the legend, then S, then outside. The map's numbers and the
// tileset's ids both come from it, so the two are to be written from the same list. Import goes by
// the properties of each tile instead and reads a tileset with any other order.
std::vector<TileKind> tile_kinds() {
    std::vector<TileKind> kinds;
    for (const LegendEntry& entry : tile_legend()) kinds.push_back({entry.tile, entry.picture});
    kinds.push_back({U'S', CHARACTER_START_PICTURE});
    kinds.push_back({std::nullopt, OUTSIDE_PICTURE});
    return kinds;
}

// With columns at 0 and an image for every tile this is what Tiled calls a collection of images,
// so the pictures may stay separate files.
std::string export_tsx() {
    const std::vector<TileKind> kinds = tile_kinds();
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<tileset version=\"1.8\" tiledversion=\"1.8.2\" name=\"four-figures\" tilewidth=\"64\" "
        "tileheight=\"64\" tilecount=\"" +
        std::to_string(kinds.size()) +
        "\" columns=\"0\">\n <grid orientation=\"orthogonal\" width=\"1\" height=\"1\"/>\n";
    for (std::size_t id = 0; id < kinds.size(); ++id) {
        out += " <tile id=\"" + std::to_string(id) + "\">\n  <properties>\n   ";
        // The property and not the picture says what a tile stands for; tile_of_tileset reads
        // exactly these two names back.
        out += kinds[id].cell ? property("char", to_display(*kinds[id].cell)) : property("outside", "true", "bool");
        out += "\n  </properties>\n  <image width=\"64\" height=\"64\" source=\"" + std::string(TILE_FOLDER) + "/" +
               xml_attribute(kinds[id].picture) + "\"/>\n </tile>\n";
    }
    return out + "</tileset>\n";
}

// text is set only on success; on failure error holds the reason from build_map.
bool export_map(const LevelFiles& level, MapFormat format, std::string& text, std::string& error) {
    OutMap map;
    if (!build_map(level, map, error)) return false;
    text = format == MapFormat::tmx ? tmx_text(map) : tmj_text(map);
    return true;
}

// --- Reading: a map in either format becomes one model, checked once ---------------------------

namespace {

using tinyxml2::XMLElement;
using Properties = std::map<std::string, std::string>;

// The largest grid read; its data must hold every cell, so the file's size bounds it anyway.
constexpr std::uint64_t CELL_LIMIT = 100'000'000;
// Tiled marks flips and rotation in the top four bits of a tile number. A number without them is
// at most 0x0FFFFFFF, the bound the tilesets are held to as well.
constexpr std::uint32_t FLIP_BITS = 0xF0000000u;

// The defaults describe an object that leaves its numbers out: at the origin and one cell wide.
// The id is already escaped for messages, while name, type and properties are as the file has
// them.
struct MapObject {
    std::string id;  // as written, for messages
    std::string name, type;
    double x = 0, y = 0, width = TILE;
    Properties properties;
};

struct Tiles {
    // A number that is not in the map is a foreign tile and an error where it is used; one that is
    // there without a cell is the outside tile.
    std::map<std::uint32_t, std::optional<char32_t>> by_gid;  // a cell, or none for outside
};

// The model both readers fill. width and height are set before the tiles are read, because the
// readers measure the layer against them. gids runs row by row from the top left, and its length
// is compared with the size once more in import_map before the rows are built.
struct TiledMap {
    std::string name;
    std::uint64_t width = 0, height = 0;
    Properties properties;
    Tiles tiles;
    std::vector<std::uint32_t> gids;
    std::vector<MapObject> objects;
};

// Counts from 0: index 7 in a map 5 tiles wide is row 1, column 2. The width may not be 0, which
// check_size makes sure of before any tile is read.
std::string cell_place(std::size_t index, std::uint64_t width) {
    return "row " + std::to_string(index / width) + ", column " + std::to_string(index % width);
}

// A gid as Tiled writes it: a plain number of 32 bits (its top bits the flips).
bool read_gid(std::string_view text, std::size_t index, const TiledMap& map, std::vector<std::uint32_t>& gids,
              std::string& error) {
    const std::optional<std::uint64_t> value = whole_number(text);
    // Reading into 64 bits first lets 4294967296 be refused as too large, where 32 bits would have
    // no room to show it.
    if (!value || *value > 0xFFFFFFFFu) {
        // A damaged layer can give one endless item, so 24 bytes of it are enough for the message.
        const std::string shown = text.size() > 24 ? encode(text.substr(0, 24)) + "..." : encode(text);
        error = map.name + ": the tile '" + shown + "' at " + cell_place(index, map.width) +
                " is not a tile number (0 to 4294967295)";
        return false;
    }
    // Stops at the first tile too many, so the list cannot outgrow the size the map declares. Too
    // few tiles are noticed in import_map, when the layer is complete.
    if (gids.size() >= map.width * map.height) {
        error = map.name + ": the tile layer holds more than the " + std::to_string(map.width) + "x" +
                std::to_string(map.height) + " tiles of the map";
        return false;
    }
    gids.push_back(static_cast<std::uint32_t>(*value));
    return true;
}

bool is_blank(char ch) {
    return ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t';
}

bool read_csv(std::string_view text, TiledMap& map, std::string& error) {
    std::size_t from = 0;
    // Tiled ends every row but the last with a comma; a comma after the last tile is tolerated.
    for (;;) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        std::string_view item = text.substr(from, comma - from);
        while (!item.empty() && is_blank(item.front())) item.remove_prefix(1);
        while (!item.empty() && is_blank(item.back())) item.remove_suffix(1);
        const bool last = comma == text.size();
        // An empty item passes only at the end and only behind at least one tile: "1,2," gives two
        // tiles. Empty data and the gap in "1,,2" go to read_gid, which refuses an empty number.
        if (!(last && item.empty() && !map.gids.empty()) && !read_gid(item, map.gids.size(), map, map.gids, error))
            return false;
        if (last) return true;
        from = comma + 1;
    }
}

bool read_base64(std::string_view text, TiledMap& map, std::string& error) {
    std::string clean;
    for (char ch : text)
        if (!is_blank(ch)) clean += ch;
    // The product is at most 100 million tiles, so it fits with room to spare. The first test
    // below looks at the length alone, with a few bytes of slack for padding; the exact comparison
    // follows the decoding. One tile is 4 bytes in 8 characters, and 8 / 4 * 3 = 6 is within 4 +
    // 6.
    const std::uint64_t expected = map.width * map.height * 4;
    // Exactly four bytes a tile: any other length is a damaged or a foreign layer.
    if (clean.size() % 4 != 0 || clean.size() / 4 * 3 > expected + 6) {
        error = map.name + ": the tile layer's base64 data is not 4 bytes for each of the " +
                std::to_string(map.width * map.height) + " tiles";
        return false;
    }
    std::string bytes;
    for (std::size_t i = 0; i < clean.size(); i += 4) {
        // Four characters of 6 bits make 24 bits, or three bytes. "AQAA" holds the digits 0, 16,
        // 0, 0 and gives the bytes 01 00 00; with "AA==" behind it the fourth byte follows, and
        // the tile is number 1.
        unsigned value = 0;
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char ch = clean[i + static_cast<std::size_t>(k)];
            int digit = ch >= 'A' && ch <= 'Z'   ? ch - 'A'
                        : ch >= 'a' && ch <= 'z' ? ch - 'a' + 26
                        : ch >= '0' && ch <= '9' ? ch - '0' + 52
                        : ch == '+'              ? 62
                        : ch == '/'              ? 63
                        : ch == '='              ? -2
                                                 : -1;
            // An equals sign may stand only in the last group, as its third or fourth character;
            // anywhere else it is damage.
            if (digit == -2 && (i + 4 != clean.size() || k < 2)) digit = -1;
            // Once padding has begun no digit may follow, so "AA=A" is refused.
            if (digit >= 0 && pad > 0) digit = -1;
            if (digit == -1) {
                // The place is counted from 1 in the text without its blanks.
                error = map.name + ": the tile layer's base64 data is damaged at character " + std::to_string(i + 1 + k);
                return false;
            }
            if (digit == -2) {
                ++pad;
                // Padding counts as zero bits so that the shifts stay in step; the bytes it stands
                // for are cut off below.
                digit = 0;
            }
            value = (value << 6) | static_cast<unsigned>(digit);
        }
        const char three[3] = {static_cast<char>(value >> 16), static_cast<char>(value >> 8), static_cast<char>(value)};
        // One equals sign keeps two of the three bytes, two keep one.
        bytes.append(three, static_cast<std::size_t>(3 - pad));
    }
    if (bytes.size() != expected) {
        error = map.name + ": the tile layer's base64 data holds " + std::to_string(bytes.size()) + " bytes, not " +
                std::to_string(expected) + " (4 for each of the " + std::to_string(map.width * map.height) + " tiles)";
        return false;
    }
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t gid = 0;
        // The bytes of a tile number stand lowest first, so the loop starts at the highest: 01 02
        // 00 00 gives 0x0201 = 513. The cast to unsigned char keeps a byte from 80 up from being
        // widened as a negative number.
        for (int k = 3; k >= 0; --k) gid = (gid << 8) | static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
        map.gids.push_back(gid);
    }
    return true;
}

bool check_size(TiledMap& map, std::optional<std::uint64_t> width, std::optional<std::uint64_t> height,
                std::string_view width_text, std::string_view height_text, std::string& error) {
    // The height is compared with a quotient because the product of two 64-bit numbers could wrap
    // round. 20000x5000 is exactly the limit and passes: 100000000 / 20000 = 5000. The width is
    // known to be at least 1 before it divides. A size that was no number arrives as none and ends
    // here too.
    if (!width || !height || *width < 1 || *height < 1 || *width > CELL_LIMIT || *height > CELL_LIMIT / *width) {
        error = map.name + " has a size of " + std::string(width_text) + "x" + std::string(height_text) +
                " tiles; a map of the game has 1 to " + std::to_string(CELL_LIMIT) + " cells";
        return false;
    }
    map.width = *width;
    map.height = *height;
    return true;
}

// A coordinate of an object: a finite number.
bool object_number(std::string_view text, const std::string& what, double& value, std::string& error) {
    double parsed = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // from_chars reads "inf" and "nan" as numbers, hence the last test. It also takes no notice of
    // the system's language, so the decimal sign is a point everywhere. value keeps what it had
    // when the text is refused.
    if (text.empty() || status != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed)) {
        error = what + " is '" + encode(text) + "', not a finite number";
        return false;
    }
    value = parsed;
    return true;
}

bool tile_of_tileset(std::uint32_t gid, const Properties& props, Tiles& tiles, const std::string& name,
                     std::string& error) {
    // The presence of the property counts, whatever its value, and it wins over char.
    if (props.count("outside")) {
        tiles.by_gid[gid] = std::nullopt;
        return true;
    }
    const auto it = props.find("char");
    // A tile with neither property is passed over without a word; it becomes an error only if the
    // map uses it, in map_rows.
    if (it == props.end()) return true;
    char32_t cell = 0;
    const std::size_t length = it->second.empty() ? 0 : decode_utf8(it->second, 0, cell);
    // The property must be one whole character: "ab" decodes to a first character of 1 byte out of
    // 2 and is refused. S is named apart, as it is in tile_kinds, where it does not come from the
    // legend.
    if (length == 0 || length != it->second.size() || (!tile_picture(cell) && cell != U'S')) {
        error = "tile " + std::to_string(gid) + " of " + name + " stands for '" + encode(it->second) +
                "', which is not a tile of the game";
        return false;
    }
    tiles.by_gid[gid] = cell;
    return true;
}

// --- .tmx and .tsx ------------------------------------------------------------------------------

Properties xml_properties(const XMLElement* element) {
    // An element without a list of properties gives an empty result. If a name appears twice, the
    // later value stays.
    Properties found;
    if (const XMLElement* list = element->FirstChildElement("properties"))
        for (const XMLElement* p = list->FirstChildElement("property"); p; p = p->NextSiblingElement("property")) {
            const char* name = p->Attribute("name");
            const char* value = p->Attribute("value");
            // Tiled writes a value of several lines as the element's text and not as an attribute;
            // an element with neither counts as empty.
            if (!value) value = p->GetText();
            if (name) found[name] = value ? value : "";
        }
    return found;
}

// The result points into the document or at the fallback, so it may not be used after either is
// gone. It gives the fallback for a missing attribute only; one that is there but empty stays
// empty.
std::string_view attribute(const XMLElement* element, const char* name, std::string_view fallback = {}) {
    const char* value = element->Attribute(name);
    return value ? std::string_view(value) : fallback;
}

bool xml_tileset(const XMLElement* tileset, std::uint64_t first_gid, const std::string& name, Tiles& tiles,
                 std::string& error) {
    for (const XMLElement* tile = tileset->FirstChildElement("tile"); tile; tile = tile->NextSiblingElement("tile")) {
        const std::optional<std::uint64_t> id = whole_number(attribute(tile, "id"));
        if (!id || first_gid + *id > 0x0FFFFFFFu) {
            error = name + " has a tile whose id is '" + encode(attribute(tile, "id")) + "'";
            return false;
        }
        // The number in the map is firstgid plus the tile's id: with a firstgid of 1, id 4 is tile
        // 5.
        if (!tile_of_tileset(static_cast<std::uint32_t>(first_gid + *id), xml_properties(tile), tiles, name, error))
            return false;
    }
    return true;
}

// parse_xml puts MAX_NESTING in its message while tinyxml2 stops at its own constant; if they
// parted, the message would name the wrong depth.
static_assert(MAX_NESTING == TINYXML2_MAX_ELEMENT_DEPTH, "the XML reader refuses at the same depth");

// The elements belong to document, which must live as long as any pointer or text view taken from
// it. An empty text is a failure too, so after true there is something to walk.
bool parse_xml(std::string_view bytes, const std::string& name, tinyxml2::XMLDocument& document, std::string& error) {
    const tinyxml2::XMLError parsed = document.Parse(bytes.data(), bytes.size());
    if (parsed == tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED) {
        error = name + " nests elements deeper than " + std::to_string(MAX_NESTING) + " levels, more than a Tiled map has";
        return false;
    }
    if (parsed != tinyxml2::XML_SUCCESS) {
        error = name + " is not XML (line " + std::to_string(document.ErrorLineNum()) + ": " +
                document.ErrorName() + ")";
        return false;
    }
    return true;
}

// Declared ahead because it reads tilesets of both formats and so needs the JSON functions further
// down, while read_tmx calls it already.
bool tileset_source(const TilesetReader& read, const std::string& source, const std::string& map_name,
                    Tiles& tiles, std::uint64_t first, std::string& error);

// The checks go from the outside in, and the size comes before the layer because the tile readers
// use out.width and out.height. On false, out may be partly filled and is of no further use.
bool read_tmx(std::string_view bytes, const std::string& name, const TilesetReader& read, TiledMap& out,
              std::string& error) {
    tinyxml2::XMLDocument document;
    if (!parse_xml(bytes, name, document, error)) return false;
    const XMLElement* map = document.RootElement();
    if (!map || std::string_view(map->Name()) != "map") {
        error = name + " is not a Tiled map: its root element is <" + encode(map ? map->Name() : "") + ">, not <map>";
        return false;
    }
    if (attribute(map, "orientation", "orthogonal") != "orthogonal") {
        error = name + " is not an orthogonal map";
        return false;
    }
    // There is no fallback here, unlike for orientation and infinite: a map that does not state
    // its tile size is refused. The values are compared as text, so "64.0" does not pass.
    if (attribute(map, "tilewidth") != "64" || attribute(map, "tileheight") != "64") {
        error = name + " has tiles of " + encode(attribute(map, "tilewidth")) + "x" +
                encode(attribute(map, "tileheight")) + " pixels; the game's are 64x64";
        return false;
    }
    if (attribute(map, "infinite", "0") != "0") {
        error = name + " is an infinite map: untick Infinite in the map's properties";
        return false;
    }
    if (!check_size(out, whole_number(attribute(map, "width")), whole_number(attribute(map, "height")),
                    encode(attribute(map, "width")), encode(attribute(map, "height")), error))
        return false;
    out.properties = xml_properties(map);

    for (const XMLElement* tileset = map->FirstChildElement("tileset"); tileset;
         tileset = tileset->NextSiblingElement("tileset")) {
        const std::optional<std::uint64_t> first = whole_number(attribute(tileset, "firstgid", "1"));
        if (!first || *first < 1 || *first > 0x0FFFFFFFu) {
            error = name + " has a tileset whose firstgid is '" + encode(attribute(tileset, "firstgid")) + "'";
            return false;
        }
        // A tileset is either named by its file or written into the map itself. firstgid is taken
        // from the map in both cases, since a tileset file does not know where its numbers start.
        if (const char* source = tileset->Attribute("source")) {
            if (!tileset_source(read, source, name, out.tiles, *first, error)) return false;
        } else if (!xml_tileset(tileset, *first, "the tileset in " + name, out.tiles, error)) {
            return false;
        }
    }

    const XMLElement* layer = nullptr;
    int layers = 0;
    for (const XMLElement* l = map->FirstChildElement("layer"); l; l = l->NextSiblingElement("layer")) {
        ++layers;
        // The first layer is held until one named 'tiles' is found; of several with that name the
        // last stays. A single layer may have any name, and the check after the loop refuses
        // several when none has the right one.
        if (!layer || attribute(l, "name") == "tiles") layer = l;
    }
    if (!layer) {
        error = name + " has no tile layer";
        return false;
    }
    if (layers > 1 && attribute(layer, "name") != "tiles") {
        error = name + " has " + std::to_string(layers) + " tile layers and none is named 'tiles'";
        return false;
    }
    // A width or height that is not a number comes out as none, which equals no size, so it is
    // refused with the same message.
    if (whole_number(attribute(layer, "width")) != out.width || whole_number(attribute(layer, "height")) != out.height) {
        error = "the tile layer of " + name + " is " + encode(attribute(layer, "width")) + "x" +
                encode(attribute(layer, "height")) + " tiles, the map " + std::to_string(out.width) + "x" +
                std::to_string(out.height);
        return false;
    }
    const XMLElement* data = layer->FirstChildElement("data");
    if (!data) {
        error = "the tile layer of " + name + " has no data";
        return false;
    }
    if (const char* compression = data->Attribute("compression")) {
        error = name + ": the tile layer is compressed (" + encode(compression) +
                "), which is not read: set Map > Map Properties > Tile Layer Format to CSV in Tiled";
        return false;
    }
    // Finds a layer stored in chunks even when the map's infinite attribute is missing or says 0.
    if (data->FirstChildElement("chunk")) {
        error = name + ": the map is infinite (its layer is in chunks): untick Infinite in the map's properties";
        return false;
    }
    const std::string_view encoding = attribute(data, "encoding");
    // GetText gives null for an element without text, and a string_view may not be built from
    // null.
    const std::string_view text = data->GetText() ? std::string_view(data->GetText()) : std::string_view();
    // Without an encoding the layer is in XML form, one element a tile. An element without a gid
    // is air.
    if (encoding.empty()) {
        for (const XMLElement* tile = data->FirstChildElement("tile"); tile; tile = tile->NextSiblingElement("tile"))
            if (!read_gid(attribute(tile, "gid", "0"), out.gids.size(), out, out.gids, error)) return false;
    } else if (encoding == "csv") {
        if (!read_csv(text, out, error)) return false;
    } else if (encoding == "base64") {
        if (!read_base64(text, out, error)) return false;
    } else {
        error = name + ": the tile layer's encoding '" + encode(encoding) + "' is not read: use CSV";
        return false;
    }

    // Chosen by the same rule as the tile layer, but without a complaint: among several object
    // layers with no 'enemies' the first is taken, and a map without any has no enemies.
    const XMLElement* group = nullptr;
    for (const XMLElement* g = map->FirstChildElement("objectgroup"); g; g = g->NextSiblingElement("objectgroup"))
        if (!group || attribute(g, "name") == "enemies") group = g;
    for (const XMLElement* object = group ? group->FirstChildElement("object") : nullptr; object;
         object = object->NextSiblingElement("object")) {
        MapObject o;
        o.id = encode(attribute(object, "id", "?"));
        o.name = attribute(object, "name");
        // Tiled has used both names for an object's type. class is looked at only when type is
        // missing altogether.
        o.type = attribute(object, "type", attribute(object, "class"));
        const std::string what = name + ": enemy object " + o.id;
        // A missing width counts as one cell; Tiled writes none for an object drawn as a point.
        if (!object_number(attribute(object, "x", "0"), what + " has x", o.x, error) ||
            !object_number(attribute(object, "y", "0"), what + " has y", o.y, error) ||
            !object_number(attribute(object, "width", "64"), what + " has width", o.width, error))
            return false;
        o.properties = xml_properties(object);
        out.objects.push_back(std::move(o));
    }
    return true;
}

// --- .tmj and .tsj ------------------------------------------------------------------------------

using Json = nlohmann::json;

// What a value is, for messages: "a string", "a number", ...
std::string json_kind(const Json& value) {
    // The default covers the three kinds of number the library tells apart: signed, unsigned and
    // floating.
    switch (value.type()) {
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "an object";
        case Json::value_t::boolean: return "true or false";
        case Json::value_t::null: return "null";
        default: return "a number";
    }
}

// Brings a JSON value to the text the XML form would have, so that the same comparisons and
// parsers serve both: true becomes "true", 64 becomes "64", and 64.0 stays "64.0".
std::string json_scalar(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    // Numbers as written (a fraction is then refused where a whole number is due), the rest as JSON.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Gives the same map of texts as xml_properties, so that the code behind the readers need not know
// the format. Entries without a name that is a string are skipped, and of equal names the later
// one stays.
Properties json_properties_of(const Json& owner) {
    Properties found;
    const auto it = owner.find("properties");
    if (it == owner.end() || !it->is_array()) return found;
    for (const Json& p : *it)
        if (p.is_object() && p.contains("name") && p["name"].is_string())
            found[p["name"].get<std::string>()] = p.contains("value") ? json_scalar(p["value"]) : "";
    return found;
}

// null counts as missing and gives the fallback. A number and a string of the same digits look
// alike here; json_whole is for places where only a number will do.
std::string json_text(const Json& owner, const char* key, std::string fallback = {}) {
    const auto it = owner.find(key);
    if (it == owner.end() || it->is_null()) return fallback;
    return json_scalar(*it);
}

// A value as the file has it, for messages: a string keeps its quotes ("200" is not 200).
std::string json_shown(const Json& owner, const char* key) {
    const auto it = owner.find(key);
    if (it == owner.end()) return "nothing";
    const std::string text = it->is_string() ? it->dump(-1, ' ', false, Json::error_handler_t::replace) : json_scalar(*it);
    // Cut before it is escaped: if the cut falls inside a character, encode turns the left-over
    // bytes into escapes and the message stays readable.
    return encode(text.size() > 40 ? text.substr(0, 40) + "..." : text);
}

// The fallback is for a missing key only. A key that is there with -1, 3.0 or "3" gives none, so a
// wrong value is not quietly replaced by the default.
std::optional<std::uint64_t> json_whole(const Json& owner, const char* key, std::optional<std::uint64_t> fallback) {
    const auto it = owner.find(key);
    if (it == owner.end()) return fallback;
    if (!it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
}

// The tile numbers of one top-level layer's "data" array, kept out of the JSON document as they are
// read: a JSON value takes 16 bytes and more a tile, a number here 4.
struct LayerData {
    // A bad entry still adds a 0, so that the positions of later entries remain true. Once bad is
    // set the list is no longer used as tiles.
    std::vector<std::uint32_t> gids;
    std::optional<std::pair<std::size_t, std::string>> bad;  // the first entry that is no tile number
};

// Thrown from inside the parser's callback, because returning false there would only drop the
// value and read on. It is not one of the library's exceptions and so gets a message of its own.
struct TooDeep {};

// `tiles_at_most`: room made for the tiles of a layer at once (a tile takes two bytes of the file
// at the least), so that its numbers are not copied as they grow.
bool parse_json(std::string_view bytes, const std::string& name, Json& document, std::string& error,
                std::vector<LayerData>* layer_data = nullptr, std::size_t tiles_at_most = 0) {
    // The keys from the top down to what is being read, so that a layer's data is known as such.
    std::vector<std::string> keys;
    // The place in layer_data of the layer being read.
    std::size_t layer = 0;
    // The parser's depth is the number of arrays and objects already open: the map's own keys come
    // at depth 1, a layer begins at 2, its keys come at 3 and the entries of its data at 4. So
    // where a tile number is read, keys[1] is "layers" and keys[3] is "data"; keys[0] stays empty.
    const Json::parser_callback_t watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
        using Event = Json::parse_event_t;
        // The outermost object starts at depth 0, so depth 99 opens the hundredth level, the last
        // one allowed.
        if ((event == Event::object_start || event == Event::array_start) && depth >= MAX_NESTING) throw TooDeep{};
        if (event == Event::key) {
            // Resizing also drops the keys of a deeper place that was read before, so the list
            // holds just the path to this key.
            keys.resize(static_cast<std::size_t>(depth) + 1);
            keys[static_cast<std::size_t>(depth)] = parsed.get<std::string>();
            return true;
        }
        if (!layer_data || keys.size() < 2 || keys[1] != "layers") return true;
        if (event == Event::object_start && depth == 2) {
            // Every object directly in the layers array gets an entry, object layers too. read_tmj
            // counts in the same way to find a layer's numbers again.
            layer = layer_data->size();
            layer_data->emplace_back();
            // Forgets the keys of the layer before, so that its "data" is not taken for a key of
            // this one.
            keys.resize(2);
        }
        const bool nested = event == Event::object_start || event == Event::array_start;
        if ((event != Event::value && !nested) || depth != 4 || keys.size() != 4 || keys[3] != "data" ||
            layer_data->empty())
            return true;
        LayerData& data = (*layer_data)[layer];
        if (tiles_at_most > 0) {  // the first layer's data only: a map has one tile layer as a rule
            data.gids.reserve(std::min<std::size_t>(tiles_at_most, CELL_LIMIT));
            tiles_at_most = 0;
        }
        if (nested) {
            // Only the first bad entry is kept, with its position; the rest of the file is still
            // parsed.
            if (!data.bad) data.bad.emplace(data.gids.size(), event == Event::object_start ? "{...}" : "[...]");
            data.gids.push_back(0);
            return false;  // skipped whole
        }
        if (parsed.is_number_unsigned() && parsed.get<std::uint64_t>() <= 0xFFFFFFFFu) {
            data.gids.push_back(static_cast<std::uint32_t>(parsed.get<std::uint64_t>()));
        } else {
            // read_tmj makes its message by giving this text to read_gid, so it must be one that
            // read_gid refuses. That is why a string keeps its quotes: a bare 5 would pass.
            if (!data.bad) data.bad.emplace(data.gids.size(), parsed.is_string() ? parsed.dump() : json_scalar(parsed));
            data.gids.push_back(0);
        }
        return false;  // not kept in the document
    };
    try {
        document = Json::parse(bytes.begin(), bytes.end(), watch);
    } catch (const TooDeep&) {
        error = name + " nests arrays and objects deeper than " + std::to_string(MAX_NESTING) +
                " levels, more than a Tiled map has";
        return false;
    } catch (const Json::exception& e) {
        error = name + " is not JSON (" + encode(e.what()) + ")";
        return false;
    }
    // Text such as [] or 5 is sound JSON but has no keys; the callers look keys up straight away
    // and rely on an object.
    if (!document.is_object()) {
        error = name + " is not a Tiled map: it holds no JSON object";
        return false;
    }
    return true;
}

bool json_tileset(const Json& tileset, std::uint64_t first_gid, const std::string& name, Tiles& tiles,
                  std::string& error) {
    const auto it = tileset.find("tiles");
    // Not an error here: tileset_source notices that a named file added no tiles, and import_map
    // notices when no tileset at all did.
    if (it == tileset.end() || !it->is_array()) return true;
    for (const Json& tile : *it) {
        const std::optional<std::uint64_t> id = tile.is_object() ? json_whole(tile, "id", std::nullopt) : std::nullopt;
        if (!id || first_gid + *id > 0x0FFFFFFFu) {
            error = name + " has a tile without a whole id";
            return false;
        }
        if (!tile_of_tileset(static_cast<std::uint32_t>(first_gid + *id), json_properties_of(tile), tiles, name, error))
            return false;
    }
    return true;
}

bool read_tmj(std::string_view bytes, const std::string& name, const TilesetReader& read, TiledMap& out,
              std::string& error) {
    Json map;
    // The document comes back with the csv layers' data arrays empty; their numbers are here, one
    // entry for each layer object in file order.
    std::vector<LayerData> layer_data;
    if (!parse_json(bytes, name, map, error, &layer_data, bytes.size() / 2)) return false;
    if (json_text(map, "type") != "map") {
        error = name + " is not a Tiled map: its type is '" + encode(json_text(map, "type")) + "', not 'map'";
        return false;
    }
    if (json_text(map, "orientation", "orthogonal") != "orthogonal") {
        error = name + " is not an orthogonal map";
        return false;
    }
    if (json_text(map, "tilewidth") != "64" || json_text(map, "tileheight") != "64") {
        error = name + " has tiles of " + encode(json_text(map, "tilewidth")) + "x" +
                encode(json_text(map, "tileheight")) + " pixels; the game's are 64x64";
        return false;
    }
    if (json_text(map, "infinite", "false") != "false") {
        error = name + " is an infinite map: untick Infinite in the map's properties";
        return false;
    }
    if (!check_size(out, json_whole(map, "width", std::nullopt), json_whole(map, "height", std::nullopt),
                    json_shown(map, "width"), json_shown(map, "height"), error))
        return false;
    out.properties = json_properties_of(map);

    if (const auto sets = map.find("tilesets"); sets != map.end() && sets->is_array())
        for (const Json& tileset : *sets) {
            // A missing firstgid counts as 1, while one that is there but not a whole number is
            // refused.
            const std::optional<std::uint64_t> first =
                tileset.is_object() ? json_whole(tileset, "firstgid", 1) : std::nullopt;
            if (!first || *first < 1 || *first > 0x0FFFFFFFu) {
                error = name + " has a tileset without a whole firstgid";
                return false;
            }
            if (tileset.contains("source")) {
                if (!tileset_source(read, json_text(tileset, "source"), name, out.tiles, *first, error)) return false;
            } else if (!json_tileset(tileset, *first, "the tileset in " + name, out.tiles, error)) {
                return false;
            }
        }

    const Json* layer = nullptr;
    LayerData* data_of_layer = nullptr;
    const Json* group = nullptr;
    int layers = 0;
    if (const auto all = map.find("layers"); all != map.end() && all->is_array()) {
        std::size_t index = 0;
        for (const Json& l : *all) {
            // index moves on only for objects, just as the parser's callback counted, so the entry
            // belongs to this layer. If the two counts parted, a layer would get the numbers of
            // another.
            LayerData* its_data = l.is_object() && index < layer_data.size() ? &layer_data[index] : nullptr;
            if (l.is_object()) ++index;
            if (!l.is_object()) continue;
            const std::string type = json_text(l, "type");
            if (type == "tilelayer") {
                ++layers;
                // The same choice as in read_tmx: the first layer, until one named 'tiles' turns
                // up. Its numbers are chosen along with it.
                if (!layer || json_text(l, "name") == "tiles") {
                    layer = &l;
                    data_of_layer = its_data;
                }
            } else if (type == "objectgroup" && (!group || json_text(l, "name") == "enemies")) {
                group = &l;
            }
        }
    }
    if (!layer) {
        error = name + " has no tile layer";
        return false;
    }
    if (layers > 1 && json_text(*layer, "name") != "tiles") {
        error = name + " has " + std::to_string(layers) + " tile layers and none is named 'tiles'";
        return false;
    }
    if (json_whole(*layer, "width", std::nullopt) != out.width ||
        json_whole(*layer, "height", std::nullopt) != out.height) {
        error = "the tile layer of " + name + " is " + encode(json_text(*layer, "width")) + "x" +
                encode(json_text(*layer, "height")) + " tiles, the map " + std::to_string(out.width) + "x" +
                std::to_string(out.height);
        return false;
    }
    if (layer->contains("chunks")) {
        error = name + ": the map is infinite (its layer is in chunks): untick Infinite in the map's properties";
        return false;
    }
    // The key may be there with an empty value for a layer that is not compressed, so only a value
    // that says something is refused.
    if (const std::string compression = json_text(*layer, "compression"); !compression.empty()) {
        error = name + ": the tile layer is compressed (" + encode(compression) +
                "), which is not read: set Map > Map Properties > Tile Layer Format to CSV in Tiled";
        return false;
    }
    const auto data = layer->find("data");
    const std::string encoding = json_text(*layer, "encoding", "csv");
    if (data == layer->end()) {
        error = "the tile layer of " + name + " has no data";
        return false;
    }
    if (encoding == "base64" && data->is_string()) {
        // A base64 layer is one string at the depth of the layer's keys, so the callback left it
        // in the document.
        if (!read_base64(data->get<std::string>(), out, error)) return false;
    } else if (encoding == "csv" && data->is_array() && data_of_layer) {
        // Its numbers were taken out as the file was read.
        if (data_of_layer->bad) {
            // Called for its message only: the text kept in bad fails there again, with the
            // position of the entry in the layer.
            read_gid(data_of_layer->bad->second, data_of_layer->bad->first, out, out.gids, error);
            return false;
        }
        if (data_of_layer->gids.size() > out.width * out.height) {
            error = name + ": the tile layer holds more than the " + std::to_string(out.width) + "x" +
                    std::to_string(out.height) + " tiles of the map";
            return false;
        }
        // Moved and not copied, since the list may hold up to 100 million numbers. One that is too
        // short passes here and is refused in import_map.
        out.gids = std::move(data_of_layer->gids);
    } else if (encoding == "csv" || encoding == "base64") {
        error = name + ": the tile layer's data is " + json_kind(*data) + ", where its encoding '" + encoding +
                "' wants " + (encoding == "csv" ? "an array of tile numbers" : "a string of base64");
        return false;
    } else {
        error = name + ": the tile layer's encoding '" + encode(encoding) + "' is not read: use CSV";
        return false;
    }

    if (group)
        if (const auto objects = group->find("objects"); objects != group->end()) {
            if (!objects->is_array()) {
                error = name + ": the enemies' layer holds " + json_kind(*objects) + " where its objects are due";
                return false;
            }
            for (const Json& object : *objects) {
                if (!object.is_object()) continue;
                MapObject o;
                o.id = encode(json_text(object, "id", "?"));
                o.name = json_text(object, "name");
                o.type = json_text(object, "type", json_text(object, "class"));
                const std::string what = name + ": enemy object " + o.id;
                // A missing key leaves the default of MapObject in place.
                for (auto [key, value] : {std::pair{"x", &o.x}, {"y", &o.y}, {"width", &o.width}}) {
                    const auto it = object.find(key);
                    if (it == object.end()) continue;
                    // A number is written out and read again, so that JSON and XML share one
                    // check. Anything else is put in quotes, which object_number cannot read: the
                    // string "64" is refused though the number 64 is taken.
                    if (!object_number(it->is_number() ? it->dump() : "'" + encode(json_scalar(*it)) + "'",
                                       what + " has " + key, *value, error))
                        return false;
                }
                o.properties = json_properties_of(object);
                out.objects.push_back(std::move(o));
            }
        }
    return true;
}

bool tileset_source(const TilesetReader& read, const std::string& source, const std::string& map_name,
                    Tiles& tiles, std::uint64_t first, std::string& error) {
    std::string bytes, reason;
    if (!read(source, bytes, reason)) {
        error = "cannot read the tileset " + encode(source) + " that " + map_name + " names: " + reason;
        return false;
    }
    const std::string name = encode(fs::path(source).filename().string());
    // The first character that is no blank decides, not the file's name, so a .tmx map may name a
    // JSON tileset and a .tmj map an XML one.
    const std::size_t first_char = bytes.find_first_not_of(" \t\r\n");
    if (first_char != std::string::npos && bytes[first_char] == '{') {
        Json tileset;
        if (!parse_json(bytes, name, tileset, error)) return false;
        // The sizes before and after are compared because an earlier tileset may have filled the
        // table already. No growth means that no tile of this one added a new number.
        const std::size_t before = tiles.by_gid.size();
        if (!json_tileset(tileset, first, name, tiles, error)) return false;
        if (tiles.by_gid.size() == before) {
            error = name + " is not the Four Figures tileset: its tiles have no 'char' property (export-tiled writes it)";
            return false;
        }
        return true;
    }
    tinyxml2::XMLDocument document;
    if (!parse_xml(bytes, name, document, error)) return false;
    if (!document.RootElement() || std::string_view(document.RootElement()->Name()) != "tileset") {
        error = name + ", the tileset that " + map_name + " names, is not a tileset";
        return false;
    }
    const std::size_t before = tiles.by_gid.size();
    if (!xml_tileset(document.RootElement(), first, name, tiles, error)) return false;
    if (tiles.by_gid.size() == before) {
        error = name + " is not the Four Figures tileset: its tiles have no 'char' property (export-tiled writes it)";
        return false;
    }
    return true;
}

// --- The model into the level's files -----------------------------------------------------------

constexpr std::array<const char*, 4> ENEMY_TYPES{"slime", "bee", "fly", "snail"};

// Gives the game's own lower-case spelling, so "Slime" becomes "slime", or none for an unknown
// type. The sizes are compared first because std::equal reads as many characters of text as the
// known name has.
std::optional<std::string> enemy_type(std::string_view text) {
    for (const char* type : ENEMY_TYPES) {
        const std::string_view known = type;
        if (known.size() == text.size() &&
            std::equal(known.begin(), known.end(), text.begin(), [](char a, char b) {
                // Only the given text is lowered, and only A to Z, since the known names are in
                // small letters already.
                return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
            }))
            return std::string(known);
    }
    return std::nullopt;
}

// Compares the five values an enemy line spells, the same ones that canonical_line writes.
bool same_enemy(const Enemy& a, const Enemy& b) {
    return a.type == b.type && a.row == b.row && a.col_start == b.col_start && a.col_end == b.col_end &&
           a.speed == b.speed;
}

bool map_rows(const TiledMap& map, std::vector<std::u32string>& rows, std::string& error) {
    // Every row of the grid exists from the start, so a row of nothing but outside tiles stays as
    // an empty row.
    rows.assign(static_cast<std::size_t>(map.height), {});
    for (std::uint64_t r = 0; r < map.height; ++r) {
        std::optional<std::uint64_t> outside;  // the first outside tile of the row
        for (std::uint64_t c = 0; c < map.width; ++c) {
            const std::size_t index = static_cast<std::size_t>(r * map.width + c);
            const std::uint32_t gid = map.gids[index];
            // Tested before the tile is looked up: with these bits set the number is in no tileset
            // and would be reported as a foreign tile.
            if (gid & FLIP_BITS) {
                error = map.name + ": a flipped or rotated tile at " + cell_place(index, map.width) +
                        "; the game draws tiles only as they are";
                return false;
            }
            // The number 0 is Tiled's empty cell and becomes a space.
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
            if (!cell) {
                // From here on the row adds nothing more. Air behind an outside tile is let pass:
                // tile, 0, outside, 0 gives a row of two cells, the tile and a space. A row
                // without outside tiles keeps its spaces up to the full width.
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
            const std::size_t semicolon = std::min(rest.find(';'), rest.size());
            const std::string_view item = rest.substr(0, semicolon);
            // The last item has no semicolon behind it, so the step is limited to what is left.
            rest.remove_prefix(std::min(semicolon + 1, rest.size()));
            // Without a first comma b is npos as well, and the item is refused before any part of
            // it is cut out.
            const std::size_t a = item.find(','), b = a == std::string_view::npos ? a : item.find(',', a + 1);
            std::optional<std::uint64_t> r, c;
            std::uint32_t cp = 0;
            bool good = b != std::string_view::npos;
            if (good) {
                r = whole_number(item.substr(0, a));
                c = whole_number(item.substr(a + 1, b - a - 1));
                const std::string_view hex = item.substr(b + 1);
                const auto [end, status] = std::from_chars(hex.data(), hex.data() + hex.size(), cp, 16);
                // The code must be hex to its last character, at most 10FFFF, and no surrogate
                // (D800 to DFFF), for which UTF-8 has no form.
                good = r && c && !hex.empty() && status == std::errc() && end == hex.data() + hex.size() &&
                       cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
            }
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
            // An empty break passes here because the last row may have none; that no earlier row
            // lacks its break is tested further down.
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
    // Leaves out the last break, the only one that may be empty; an empty one earlier would join
    // two rows. A map without the property comes here with no breaks at all, which cannot match as
    // there is at least one row.
    if (breaks.size() != rows.size() ||
        std::any_of(breaks.begin(), breaks.end() - (breaks.empty() ? 0 : 1), [](const std::string& b) { return b.empty(); })) {
        // Rows were added or removed in Tiled: every row ends as the first one did.
        const std::string first = breaks.empty() || breaks.front().empty() ? "\n" : breaks.front();
        // The last row gets a break as well.
        breaks.assign(rows.size(), first);
    }
    bytes.clear();
    // Both lists have the same length by now, which is what lets breaks[r] be read for every row.
    for (std::size_t r = 0; r < rows.size(); ++r) bytes += to_utf8(rows[r]) + breaks[r];
    // The properties restore bytes the grid cannot hold; they may not add, join or move rows.
    const MapLoadResult again = parse_text_map(bytes, map.name);
    // Recognised by the words of the message, so this depends on parse_text_map saying "too
    // large".
    if (!again.map && !again.error.empty() && again.error.find("too large") != std::string::npos) {
        error = again.error;  // out of memory, said as such
        return false;
    }
    // Catches, for instance, an other_cells item "2,5,A": code A is a line feed, which would cut
    // row 2 in two when the game reads it.
    if (!again.map || again.map->rows != rows) {
        error = map.name + ": the map properties line_breaks and other_cells do not fit its tile layer";
        return false;
    }
    return true;
}

// Ten significant digits without trailing zeros: 128 is shown as 128 and 128.5 as 128.5.
std::string pixels(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// What an enemy object says: where it is drawn wins over properties it has left behind.
bool enemy_of(const TiledMap& map, const MapObject& o, Enemy& enemy, std::string& line, ImportedLevel& level,
              std::string& error) {
    const std::string what = map.name + ": enemy object " + o.id;
    // The Type wins over the name, and both over the property export-tiled wrote, so that changing
    // the Type in Tiled changes the enemy. The property is escaped text; if it cannot be decoded
    // it is used as it stands.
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
    // The three zeros never reach an enemy by default: unless row and both columns are given, the
    // place is taken from the drawing below. Only the speed of 10 serves as a default.
    std::map<std::string, int> value{{"row", 0}, {"col_start", 0}, {"col_end", 0}, {"speed", 10}};
    std::map<std::string, bool> has;
    for (auto& [key, number] : value)
        if (auto it = o.properties.find(key); it != o.properties.end()) {
            std::u32string text;
            bool utf8 = true;
            // parse_list_integer takes characters and not bytes, so the text is decoded first. A
            // byte that does not decode has the length 0; utf8 then ends the loop, which could not
            // move on by itself.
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
    // An exact comparison is right here, since an int times 64 is held in a double without
    // rounding. Any shift, however small, counts as a move, and the place is then worked out from
    // the drawing.
    const bool untouched = has_place && o.x == static_cast<double>(value["col_start"]) * TILE &&
                           o.y == static_cast<double>(value["row"]) * TILE &&
                           o.width == static_cast<double>(span) * TILE;
    if (!untouched) {
        // The cells the drawing covers, each column by its middle.
        const double width_px = static_cast<double>(map.width) * TILE;
        const double height_px = static_cast<double>(map.height) * TILE;
        const double right = o.x + o.width;
        // Up to half a cell beyond the left or top edge is allowed, because rounding brings it
        // back to 0: x = -32 gives floor(-0.5 + 0.5) = 0. The last test refuses an object so
        // narrow that it covers the middle of no column.
        if (o.x < -TILE / 2.0 || o.y < -TILE / 2.0 || o.width <= 0 || right > width_px + TILE / 2.0 ||
            o.y >= height_px - TILE / 2.0 || std::floor(right / TILE + 0.5) <= std::floor(o.x / TILE + 0.5)) {
            error = what + " is drawn outside the map's cells (x " + pixels(o.x) + ", y " + pixels(o.y) +
                    ", width " + pixels(o.width) + " pixels; the map is " +
                    std::to_string(map.width * TILE) + "x" + std::to_string(map.height * TILE) + ")";
            return false;
        }
        const int row = static_cast<int>(std::floor(o.y / TILE + 0.5));
        // Rounds the left edge to the nearest column border, and the right edge likewise. With x =
        // 100 and a width of 120, first is floor(2.0625) = 2; the right edge at 220 gives
        // floor(3.9375) = 3, less 1 is 2. Only column 2, whose middle is at 160, is patrolled.
        const int first = static_cast<int>(std::floor(o.x / TILE + 0.5));
        const int last = static_cast<int>(std::floor(right / TILE + 0.5)) - 1;
        // An object drawn anew in Tiled has no former place, so there is nothing to report about
        // it.
        if (has_place)
            level.notes.push_back("enemy object " + o.id + " was moved in Tiled: it now patrols row " +
                                  std::to_string(row) + ", columns " + std::to_string(first) + " to " +
                                  std::to_string(last));
        value["row"] = row;
        value["col_start"] = first;
        value["col_end"] = last;
    }
    // The line is made from the finished enemy, so the two agree whatever the object's properties
    // said.
    enemy = make_enemy(*type, value["row"], value["col_start"], value["col_end"], value["speed"]);
    line = canonical_line(enemy);
    if (auto it = o.properties.find("line"); it != o.properties.end()) {
        // The line as it was spelt, while it still says the same and stays one line.
        const std::optional<std::string> spelt = decode(it->second);
        // The text goes in the place of one line; a break inside it would add another to the list.
        if (spelt && spelt->find_first_of("\r\n") == std::string::npos) {
            // The game's parser must find exactly one enemy in the old spelling, with the same
            // five values. After a move or a new speed that fails, and the plain line stays.
            const EnemyListResult again = parse_enemy_list(*spelt);
            if (!again.error && again.enemies.size() == 1 && canonical_line(again.enemies[0]) == line) line = *spelt;
        }
    }
    return true;
}

bool enemy_bytes_of(const TiledMap& map, ImportedLevel& level, std::string& error) {
    // Enemies: the objects in order, each in the place of one enemy line of the list's text.
    std::vector<std::string> lines;
    std::vector<Enemy> enemies;
    for (const MapObject& object : map.objects) {
        Enemy enemy;
        std::string line;
        if (!enemy_of(map, object, enemy, line, level, error)) return false;
        lines.push_back(std::move(line));
        enemies.push_back(std::move(enemy));
    }
    auto text_it = map.properties.find("enemy_list");
    // Neither a list nor an object means that no enemy file is due. A list alone, even an empty
    // one, or objects alone make one.
    if (text_it == map.properties.end() && lines.empty()) {
        level.enemy_bytes.reset();
        return true;
    }
    // The text between the enemy lines. A marker is "%E" not followed by a hex digit (export-tiled
    // writes one before a line break's escape, or at the end); "%E3" is the byte E3.
    std::vector<std::string> pieces(1);
    // Objects without a list start from an empty text, which has no markers; their lines are all
    // added after it.
    const std::string raw = text_it == map.properties.end() ? std::string() : text_it->second;
    for (std::size_t i = 0; i < raw.size();) {
        if (raw[i] != '%') {
            pieces.back() += raw[i++];
            continue;
        }
        // For "%0A%E%0A" this finds byte 0A, then -1 because a percent sign follows the E, then
        // byte 0A again: two pieces, each a line feed, with one marker between them.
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
    // There is one piece more than there are markers: piece 0 comes before the first enemy line,
    // and piece k + 1 behind line k.
    std::string out = pieces[0];
    const std::size_t markers = pieces.size() - 1;
    for (std::size_t k = 0; k < markers; ++k) {
        std::string rest = pieces[k + 1];
        if (k < lines.size()) {
            out += lines[k];
            // More objects than markers: the extra lines follow the last marked one, each behind a
            // line feed of its own, and the last of them takes over the text and break that came
            // behind the marker.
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
    // Without a marker the lines go to the end of the kept text. The first begins a new line
    // unless the text is empty or ends in a line feed, and each closes its own.
    if (markers == 0)
        for (const std::string& line : lines) out += (out.empty() || out.back() == '\n' ? "" : "\n") + line + "\n";
    // The game must read the objects and nothing else: the text may hold comments, never enemies.
    const std::vector<Enemy> read = parse_enemy_list(out).enemies;
    // The sizes are compared first, since std::equal reads as many elements of enemies as read
    // has. The order counts too. A difference arises if the kept text spells out an enemy itself
    // or stops the game's reading before the last object's line.
    if (read.size() != enemies.size() || !std::equal(read.begin(), read.end(), enemies.begin(), same_enemy)) {
        error = map.name + ": the map property enemy_list does not fit the enemy objects (the game would read " +
                std::to_string(read.size()) + " enemies, the map has " + std::to_string(enemies.size()) +
                "): it may hold comments only";
        return false;
    }
    // Set only now, so a list that failed the comparison does not get into the result.
    level.enemy_bytes = std::move(out);
    return true;
}

}  // namespace

bool import_map(std::string_view bytes, MapFormat format, const std::string& name, const TilesetReader& read_tileset,
                ImportedLevel& level, std::string& error) {
    TiledMap map;
    map.name = encode(name);
    // Clears what an earlier import may have left, the notes included. After false the level may
    // be partly filled and is not to be used.
    level = ImportedLevel{};
    const bool read = format == MapFormat::tmx ? read_tmx(bytes, map.name, read_tileset, map, error)
                                               : read_tmj(bytes, map.name, read_tileset, map, error);
    if (!read) return false;
    // The readers refuse a layer with too many tiles themselves, so this is where one with too few
    // ends. map_rows reads gids by index without a check of its own and depends on it.
    if (map.gids.size() != map.width * map.height) {
        error = "the tile layer of " + map.name + " holds " + std::to_string(map.gids.size()) + " tiles, not " +
                std::to_string(map.width) + "x" + std::to_string(map.height);
        return false;
    }
    // Reached when the map has no tileset, or only ones written into it whose tiles have neither
    // property; a named file without them was refused when it was read.
    if (map.tiles.by_gid.empty()) {
        error = map.name + " names no Four Figures tileset (export-tiled writes " + TILESET_FILE + ")";
        return false;
    }
    // The enemies are worked out only when the rows are good, so an error in the map is the one
    // reported if both are wrong.
    return map_bytes_of(map, level.map_bytes, error) && enemy_bytes_of(map, level, error);
}

}  // namespace level_tool
