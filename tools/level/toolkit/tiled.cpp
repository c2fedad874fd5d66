// export-tiled and import-tiled.

#include "tiled.h"

#include <SDL.h>
#include <SDL_image.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "check.h"
#include "command.h"
#include "level/enemies.h"
#include "level/legend.h"
#include "level/text_map.h"
#include "level/utf8.h"
#include "shell/startup.h"

namespace level_tool {

namespace fs = std::filesystem;

namespace {

constexpr int TILE = 64;
constexpr const char* OUTSIDE_PICTURE = "outside.png";
constexpr const char* MARKER = "%E";  // an enemy line's place in the enemy list's text

// --- Text that survives XML: bytes XML cannot hold, and '%', become %XX ------------------------

std::string encode(std::string_view bytes) {
    std::string out;
    char32_t cp = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const std::size_t len = decode_utf8(bytes, i, cp);
        const bool plain = len > 0 && b != '%' && b >= 0x20 && b != 0x7F && cp != 0xFFFE && cp != 0xFFFF;
        if (plain) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", b);
            out += code;
            i += 1;
        }
    }
    return out;
}

std::optional<std::string> decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        if (i + 2 >= text.size() || std::sscanf(std::string(text.substr(i + 1, 2)).c_str(), "%2x", &value) != 1)
            return std::nullopt;
        out += static_cast<char>(value);
        i += 2;
    }
    return out;
}

std::string hex_of(std::string_view bytes) {
    std::string out;
    char code[3];
    for (unsigned char b : bytes) {
        std::snprintf(code, sizeof code, "%02X", b);
        out += code;
    }
    return out.empty() ? "-" : out;
}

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
        row.line_break = std::string(bytes.substr(i, len));
        rows.push_back(std::move(row));
        row = Row{};
        i += len;
    }
    if (!row.cells.empty()) rows.push_back(std::move(row));
    return rows;
}

// "0A*29,-": each item a break in hex ("-" none), "*N" repeating it.
std::string run_lengths(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size();) {
        std::size_t j = i;
        while (j < items.size() && items[j] == items[i]) ++j;
        out += (out.empty() ? "" : ",") + items[i] + (j - i > 1 ? "*" + std::to_string(j - i) : "");
        i = j;
    }
    return out;
}

std::optional<std::vector<std::string>> expand_run_lengths(std::string_view text) {
    std::vector<std::string> items;
    std::stringstream in{std::string(text)};
    std::string item;
    while (std::getline(in, item, ',')) {
        long count = 1;
        if (const std::size_t star = item.find('*'); star != std::string::npos) {
            count = std::atol(item.c_str() + star + 1);
            if (count < 1 || count > 100'000'000) return std::nullopt;
            item.resize(star);
        }
        items.insert(items.end(), static_cast<std::size_t>(count), item);
    }
    return items;
}

std::optional<std::string> bytes_of_hex(const std::string& hex) {
    if (hex == "-") return std::string();
    if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(hex.substr(i, 2).c_str(), "%2x", &value) != 1) return std::nullopt;
        out += static_cast<char>(value);
    }
    return out;
}

// --- The tileset: one tile per legend character, the start, and the outside of short rows -------

struct TileKind {
    std::optional<char32_t> cell;  // none: outside the row
    std::string picture;           // below TILE_FOLDER
};

std::vector<TileKind> tile_kinds() {
    std::vector<TileKind> kinds;
    for (const LegendEntry& entry : tile_legend()) kinds.push_back({entry.tile, entry.picture});
    kinds.push_back({U'S', CHARACTER_START_PICTURE});
    kinds.push_back({std::nullopt, OUTSIDE_PICTURE});
    return kinds;
}

std::string property(std::string_view name, std::string_view value, std::string_view type = {}) {
    return "<property name=\"" + xml_attribute(name) + "\"" +
           (type.empty() ? "" : " type=\"" + std::string(type) + "\"") + " value=\"" + xml_attribute(value) + "\"/>";
}

std::string canonical_line(const Enemy& e) {
    return e.type + "::row=" + std::to_string(e.row) + "::col_start=" + std::to_string(e.col_start) +
           "::col_end=" + std::to_string(e.col_end) + "::speed=" + std::to_string(e.speed);
}

}  // namespace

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
        out += kinds[id].cell ? property("char", to_display(*kinds[id].cell)) : property("outside", "true", "bool");
        out += "\n  </properties>\n  <image width=\"64\" height=\"64\" source=\"" + std::string(TILE_FOLDER) + "/" +
               xml_attribute(kinds[id].picture) + "\"/>\n </tile>\n";
    }
    return out + "</tileset>\n";
}

bool export_tmx(const LevelFiles& level, std::string& tmx, std::string& error) {
    if (!level.map) {
        error = level.map_error;
        return false;
    }
    const std::vector<Row> rows = split_rows(level.map_bytes);
    if (rows.empty()) {
        error = level.map_name + " has no rows: there is nothing to draw in Tiled";
        return false;
    }
    std::size_t width = 1;
    for (const Row& row : rows) width = std::max(width, row.cells.size());
    const std::vector<TileKind> kinds = tile_kinds();
    const auto gid_of = [&](std::optional<char32_t> cell) -> int {
        for (std::size_t id = 0; id < kinds.size(); ++id)
            if (kinds[id].cell == cell) return static_cast<int>(id) + 1;
        return 0;
    };

    std::string data, other_cells;
    std::vector<std::string> breaks;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        breaks.push_back(hex_of(rows[r].line_break));
        for (std::size_t c = 0; c < width; ++c) {
            int gid;
            if (c >= rows[r].cells.size()) {
                gid = gid_of(std::nullopt);
            } else {
                const char32_t cell = rows[r].cells[c];
                gid = cell == U' ' ? 0 : gid_of(cell);
                if (gid == 0 && cell != U' ') {
                    char code[16];
                    std::snprintf(code, sizeof code, "%X", static_cast<unsigned>(cell));
                    other_cells +=
                        (other_cells.empty() ? "" : ";") + std::to_string(r) + "," + std::to_string(c) + "," + code;
                }
            }
            data += std::to_string(gid);
            if (c + 1 < width || r + 1 < rows.size()) data += ",";
        }
        data += "\n";
    }

    // The enemies the game reads become objects; every other byte of the list stays in its text.
    std::string objects, enemy_text;
    int object_id = 0;
    if (level.enemy_bytes) {
        std::size_t copied = 0;
        for (const EnemyLine& line : enemy_lines(*level.enemy_bytes)) {
            if (line.error) break;  // the game reads no further: the rest stays text
            if (!line.enemy) continue;
            const Enemy& e = *line.enemy;
            enemy_text += encode(std::string_view(*level.enemy_bytes).substr(copied, line.start - copied)) + MARKER;
            copied = line.start + line.text.size();
            const int left = e.col_start, span = std::max(1, e.col_end - e.col_start + 1);
            objects += "  <object id=\"" + std::to_string(++object_id) + "\" name=\"" + xml_attribute(encode(e.type)) +
                       "\" type=\"" + xml_attribute(encode(e.type)) + "\" x=\"" + std::to_string(left * TILE) +
                       "\" y=\"" + std::to_string(e.row * TILE) + "\" width=\"" + std::to_string(span * TILE) +
                       "\" height=\"64\">\n   <properties>\n";
            objects += "    " + property("col_end", std::to_string(e.col_end), "int") + "\n";
            objects += "    " + property("col_start", std::to_string(e.col_start), "int") + "\n";
            if (line.text != canonical_line(e)) objects += "    " + property("line", encode(line.text)) + "\n";
            objects += "    " + property("row", std::to_string(e.row), "int") + "\n";
            objects += "    " + property("speed", std::to_string(e.speed), "int") + "\n";
            objects += "    " + property("type", encode(e.type)) + "\n   </properties>\n  </object>\n";
        }
        enemy_text += encode(std::string_view(*level.enemy_bytes).substr(copied));
    }

    tmx =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" tiledversion=\"1.8.2\" "
        "orientation=\"orthogonal\" "
        "renderorder=\"right-down\" width=\"" +
        std::to_string(width) + "\" height=\"" + std::to_string(rows.size()) +
        "\" tilewidth=\"64\" tileheight=\"64\" infinite=\"0\" nextlayerid=\"3\" nextobjectid=\"" +
        std::to_string(object_id + 1) + "\">\n <properties>\n";
    if (level.enemy_bytes) tmx += "  " + property("enemy_list", enemy_text) + "\n";
    tmx += "  " + property("line_breaks", run_lengths(breaks)) + "\n";
    if (!other_cells.empty()) tmx += "  " + property("other_cells", other_cells) + "\n";
    tmx += " </properties>\n <tileset firstgid=\"1\" source=\"" + std::string(TILESET_FILE) + "\"/>\n";
    tmx += " <layer id=\"1\" name=\"tiles\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(rows.size()) + "\">\n  <data encoding=\"csv\">\n" + data + "</data>\n </layer>\n";
    tmx += " <objectgroup id=\"2\" name=\"enemies\">\n" + objects + " </objectgroup>\n</map>\n";
    return true;
}

namespace {

using tinyxml2::XMLElement;

std::map<std::string, std::string> properties_of(const XMLElement* element) {
    std::map<std::string, std::string> found;
    if (const XMLElement* list = element->FirstChildElement("properties"))
        for (const XMLElement* p = list->FirstChildElement("property"); p; p = p->NextSiblingElement("property")) {
            const char* name = p->Attribute("name");
            const char* value = p->Attribute("value");
            if (!value) value = p->GetText();
            if (name) found[name] = value ? value : "";
        }
    return found;
}

struct Tiles {
    std::map<long, std::optional<char32_t>> by_gid;  // a cell, or none for outside
};

bool read_tileset(const XMLElement* tileset, long first_gid, const std::string& name, Tiles& tiles,
                  std::string& error) {
    bool ours = false;
    for (const XMLElement* tile = tileset->FirstChildElement("tile"); tile; tile = tile->NextSiblingElement("tile")) {
        const long id = tile->Int64Attribute("id", -1);
        const std::map<std::string, std::string> props = properties_of(tile);
        if (props.count("outside")) {
            tiles.by_gid[first_gid + id] = std::nullopt;
            ours = true;
        } else if (auto it = props.find("char"); it != props.end()) {
            const std::u32string cells = make_text_map_utf8({it->second}).rows.front();
            if (cells.size() != 1 || (!tile_picture(cells[0]) && cells[0] != U'S')) {
                error = "tile " + std::to_string(id) + " of " + name + " stands for '" + it->second +
                        "', which is not a tile of the game";
                return false;
            }
            tiles.by_gid[first_gid + id] = cells[0];
            ours = true;
        }
    }
    if (!ours) {
        error = name + " is not the Four Figures tileset: its tiles have no 'char' property (export-tiled writes it)";
        return false;
    }
    return true;
}

std::optional<std::vector<long>> layer_cells(const XMLElement* data, std::string& error) {
    const char* compression = data->Attribute("compression");
    const char* encoding = data->Attribute("encoding");
    if (compression) {
        error = std::string("the tile layer is compressed (") + compression +
                "), which is not read: set Map > Map Properties > Tile Layer Format to CSV in Tiled";
        return std::nullopt;
    }
    if (data->FirstChildElement("chunk")) {
        error = "the map is infinite (its layer is in chunks): untick Infinite in the map's properties";
        return std::nullopt;
    }
    std::vector<long> cells;
    const std::string text = data->GetText() ? data->GetText() : "";
    if (!encoding) {
        for (const XMLElement* tile = data->FirstChildElement("tile"); tile; tile = tile->NextSiblingElement("tile"))
            cells.push_back(static_cast<long>(tile->Unsigned64Attribute("gid", 0)));
    } else if (std::string(encoding) == "csv") {
        std::string number;
        for (char ch : text + ",") {
            if (ch >= '0' && ch <= '9') {
                number += ch;
            } else if (ch == ',') {
                if (number.empty() || number.size() > 10) {
                    error = "the tile layer's CSV data is damaged";
                    return std::nullopt;
                }
                cells.push_back(std::stol(number));
                number.clear();
            } else if (ch != ' ' && ch != '\n' && ch != '\r' && ch != '\t') {
                error = "the tile layer's CSV data holds '" + std::string(1, ch) + "'";
                return std::nullopt;
            }
        }
    } else if (std::string(encoding) == "base64") {
        static const std::string ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string bytes;
        unsigned buffer = 0;
        int bits = 0;
        for (char ch : text) {
            if (ch == '=' || ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t') continue;
            const std::size_t value = ALPHABET.find(ch);
            if (value == std::string::npos) {
                error = "the tile layer's base64 data is damaged";
                return std::nullopt;
            }
            buffer = (buffer << 6) | static_cast<unsigned>(value);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                bytes += static_cast<char>((buffer >> bits) & 0xFF);
            }
        }
        for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
            unsigned long gid = 0;
            for (int k = 3; k >= 0; --k)
                gid = (gid << 8) | static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            cells.push_back(static_cast<long>(gid));
        }
    } else {
        error = std::string("the tile layer's encoding '") + encoding + "' is not read: use CSV";
        return std::nullopt;
    }
    return cells;
}

}  // namespace

bool import_tmx(const fs::path& tmx_path, ImportedLevel& level, std::string& error) {
    tinyxml2::XMLDocument document;
    const std::string name = tmx_path.filename().string();
    std::string bytes, reason;
    {
        std::ifstream in(tmx_path, std::ios::binary);
        if (!in || fs::is_directory(tmx_path)) {
            error = "cannot read " + tmx_path.string();
            return false;
        }
        std::ostringstream all;
        all << in.rdbuf();
        bytes = all.str();
    }
    if (document.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS) {
        error =
            name + " is not XML (line " + std::to_string(document.ErrorLineNum()) + ": " + document.ErrorStr() + ")";
        return false;
    }
    const XMLElement* map = document.RootElement();
    if (!map || std::string(map->Name()) != "map") {
        error =
            name + " is not a Tiled map: its root element is <" + std::string(map ? map->Name() : "") + ">, not <map>";
        return false;
    }
    if (map->Attribute("orientation") && std::string(map->Attribute("orientation")) != "orthogonal") {
        error = name + " is not an orthogonal map";
        return false;
    }
    if (map->IntAttribute("tilewidth") != TILE || map->IntAttribute("tileheight") != TILE) {
        error = name + " has tiles of " + std::to_string(map->IntAttribute("tilewidth")) + "x" +
                std::to_string(map->IntAttribute("tileheight")) + " pixels; the game's are 64x64";
        return false;
    }
    if (map->IntAttribute("infinite") != 0) {
        error = name + " is an infinite map: untick Infinite in the map's properties";
        return false;
    }
    const long width = map->Int64Attribute("width"), height = map->Int64Attribute("height");
    if (width < 1 || height < 1 || width * height > 100'000'000) {
        error = name + " has a size of " + std::to_string(width) + "x" + std::to_string(height) + " tiles";
        return false;
    }

    Tiles tiles;
    for (const XMLElement* tileset = map->FirstChildElement("tileset"); tileset;
         tileset = tileset->NextSiblingElement("tileset")) {
        const long first = tileset->Int64Attribute("firstgid", 1);
        if (const char* source = tileset->Attribute("source")) {
            const fs::path path = tmx_path.parent_path() / source;
            tinyxml2::XMLDocument external;
            if (external.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS || !external.RootElement() ||
                std::string(external.RootElement()->Name()) != "tileset") {
                error = "cannot read the tileset " + path.string() + " that " + name + " names";
                return false;
            }
            if (!read_tileset(external.RootElement(), first, path.filename().string(), tiles, error)) return false;
        } else if (!read_tileset(tileset, first, "the tileset in " + name, tiles, error)) {
            return false;
        }
    }

    const XMLElement* layer = nullptr;
    int layers = 0;
    for (const XMLElement* l = map->FirstChildElement("layer"); l; l = l->NextSiblingElement("layer")) {
        ++layers;
        if (!layer || (l->Attribute("name") && std::string(l->Attribute("name")) == "tiles")) layer = l;
    }
    if (!layer) {
        error = name + " has no tile layer";
        return false;
    }
    if (layers > 1 && !(layer->Attribute("name") && std::string(layer->Attribute("name")) == "tiles")) {
        error = name + " has " + std::to_string(layers) + " tile layers and none is named 'tiles'";
        return false;
    }
    if (layer->Int64Attribute("width") != width || layer->Int64Attribute("height") != height) {
        error = "the tile layer of " + name + " is " + std::to_string(layer->Int64Attribute("width")) + "x" +
                std::to_string(layer->Int64Attribute("height")) + " tiles, the map " + std::to_string(width) + "x" +
                std::to_string(height);
        return false;
    }
    const XMLElement* data = layer->FirstChildElement("data");
    if (!data) {
        error = "the tile layer of " + name + " has no data";
        return false;
    }
    const std::optional<std::vector<long>> gids = layer_cells(data, error);
    if (!gids) {
        error = name + ": " + error;
        return false;
    }
    if (static_cast<long>(gids->size()) != width * height) {
        error = "the tile layer of " + name + " holds " + std::to_string(gids->size()) + " tiles, not " +
                std::to_string(width) + "x" + std::to_string(height);
        return false;
    }

    const std::map<std::string, std::string> props = properties_of(map);
    std::vector<std::u32string> rows(static_cast<std::size_t>(height));
    for (long r = 0; r < height; ++r) {
        bool outside = false;
        for (long c = 0; c < width; ++c) {
            const long gid = (*gids)[static_cast<std::size_t>(r * width + c)];
            const std::string where = " at row " + std::to_string(r) + ", column " + std::to_string(c);
            if (gid & 0xF0000000L) {
                error = name + ": a flipped or rotated tile" + where + "; the game draws tiles only as they are";
                return false;
            }
            std::optional<char32_t> cell = U' ';
            if (gid != 0) {
                auto it = tiles.by_gid.find(gid);
                if (it == tiles.by_gid.end()) {
                    error =
                        name + ": tile " + std::to_string(gid) + where + " is not a tile of the Four Figures tileset";
                    return false;
                }
                cell = it->second;
            }
            if (!cell) {
                outside = true;
            } else if (outside && *cell != U' ') {
                error = name + ": a tile" + where + " stands past the end of its row (an 'outside' tile before it)";
                return false;
            } else if (!outside) {
                rows[static_cast<std::size_t>(r)] += *cell;
            }
        }
    }
    if (auto it = props.find("other_cells"); it != props.end() && !it->second.empty()) {
        std::stringstream in(it->second);
        std::string item;
        while (std::getline(in, item, ';')) {
            long r = -1, c = -1;
            unsigned cp = 0;
            if (std::sscanf(item.c_str(), "%ld,%ld,%X", &r, &c, &cp) != 3 || cp > 0x10FFFF) {
                error = name + ": the map property other_cells is damaged at '" + item + "'";
                return false;
            }
            // Kept only where the cell is still air: a tile painted over it in Tiled wins.
            if (r >= 0 && r < height && c >= 0 && c < static_cast<long>(rows[static_cast<std::size_t>(r)].size()) &&
                rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == U' ')
                rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = static_cast<char32_t>(cp);
        }
    }
    std::vector<std::string> breaks;
    if (auto it = props.find("line_breaks"); it != props.end()) {
        const auto items = expand_run_lengths(it->second);
        if (!items) {
            error = name + ": the map property line_breaks is damaged";
            return false;
        }
        for (const std::string& item : *items) {
            const std::optional<std::string> one = bytes_of_hex(item);
            if (!one) {
                error = name + ": the map property line_breaks is damaged at '" + item + "'";
                return false;
            }
            breaks.push_back(*one);
        }
    }
    if (breaks.size() != rows.size()) {
        // Rows were added or removed in Tiled: every row ends as the first one did.
        const std::string first = breaks.empty() || breaks.front().empty() ? "\n" : breaks.front();
        breaks.assign(rows.size(), first);
    }
    level.map_bytes.clear();
    for (std::size_t r = 0; r < rows.size(); ++r) level.map_bytes += to_utf8(rows[r]) + breaks[r];

    // Enemies: the objects in order, each in the place of one enemy line of the list's text.
    std::vector<std::string> lines;
    const XMLElement* group = nullptr;
    for (const XMLElement* g = map->FirstChildElement("objectgroup"); g; g = g->NextSiblingElement("objectgroup"))
        if (!group || (g->Attribute("name") && std::string(g->Attribute("name")) == "enemies")) group = g;
    for (const XMLElement* object = group ? group->FirstChildElement("object") : nullptr; object;
         object = object->NextSiblingElement("object")) {
        const std::map<std::string, std::string> p = properties_of(object);
        const std::string where = "enemy object " + std::to_string(object->IntAttribute("id"));
        std::string type;
        if (auto it = p.find("type"); it != p.end())
            type = decode(it->second).value_or(it->second);
        else if (object->Attribute("type"))
            type = object->Attribute("type");
        else if (object->Attribute("class"))
            type = object->Attribute("class");
        if (type.empty()) {
            error = name + ": " + where + " has no type (slime, bee, fly or snail)";
            return false;
        }
        // Values not given as properties come from where the object is drawn.
        const double x = object->DoubleAttribute("x"), y = object->DoubleAttribute("y");
        const double w = object->DoubleAttribute("width", TILE);
        std::map<std::string, long> value{{"row", static_cast<long>(std::floor(y / TILE + 0.5))},
                                          {"col_start", static_cast<long>(std::floor(x / TILE + 0.5))},
                                          {"col_end", static_cast<long>(std::floor((x + w) / TILE + 0.5)) - 1},
                                          {"speed", 10}};
        for (auto& [key, number] : value)
            if (auto it = p.find(key); it != p.end()) {
                const std::optional<int> parsed = parse_list_integer(make_text_map_utf8({it->second}).rows.front());
                if (!parsed) {
                    error = name + ": " + where + " has " + key + " '" + it->second + "', not a whole number";
                    return false;
                }
                number = *parsed;
            }
        const Enemy enemy = make_enemy(type, static_cast<int>(value["row"]), static_cast<int>(value["col_start"]),
                                       static_cast<int>(value["col_end"]), static_cast<int>(value["speed"]));
        std::string line = canonical_line(enemy);
        if (auto it = p.find("line"); it != p.end()) {
            // The line as it was spelt, while it still says the same.
            const std::optional<std::string> spelt = decode(it->second);
            if (spelt) {
                const EnemyListResult again = parse_enemy_list(*spelt);
                if (again.enemies.size() == 1 && canonical_line(again.enemies[0]) == line) line = *spelt;
            }
        }
        lines.push_back(line);
    }
    auto text_it = props.find("enemy_list");
    if (text_it == props.end() && lines.empty()) {
        level.enemy_bytes.reset();
        return true;
    }
    std::string text;
    if (text_it != props.end()) {
        const std::optional<std::string> decoded = decode(text_it->second);
        if (!decoded) {
            error = name + ": the map property enemy_list is damaged";
            return false;
        }
        text = *decoded;
    }
    // The decoded text has no '%' of its own left: markers were written as "%E" before decoding.
    std::vector<std::string> pieces;
    {
        std::string raw = text_it == props.end() ? std::string() : text_it->second;
        std::size_t from = 0;
        for (std::size_t at; (at = raw.find(MARKER, from)) != std::string::npos; from = at + 2)
            pieces.push_back(*decode(raw.substr(from, at - from)));
        pieces.push_back(*decode(raw.substr(from)));
    }
    std::string out = pieces[0];
    const std::size_t markers = pieces.size() - 1;
    for (std::size_t k = 0; k < markers; ++k) {
        std::string rest = pieces[k + 1];
        if (k < lines.size()) {
            out += lines[k];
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
    if (markers == 0)
        for (const std::string& line : lines) out += (out.empty() || out.back() == '\n' ? "" : "\n") + line + "\n";
    level.enemy_bytes = out;
    return true;
}

namespace {

fs::path own_folder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path(".") : self.parent_path();
}

bool write_file(const fs::path& path, const std::string& bytes, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// A dark hatched square for the cells past the end of a short row, which play as solid wall.
bool write_outside_picture(const fs::path& path, std::string& error) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, TILE, TILE, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        error = SDL_GetError();
        return false;
    }
    auto* pixels = static_cast<std::uint32_t*>(surface->pixels);
    for (int y = 0; y < TILE; ++y)
        for (int x = 0; x < TILE; ++x) {
            const bool stripe = (x + y) % 16 < 4;
            pixels[y * (surface->pitch / 4) + x] =
                SDL_MapRGBA(surface->format, stripe ? 150 : 40, stripe ? 40 : 30, stripe ? 40 : 30, 200);
        }
    const bool saved = IMG_SavePNG(surface, path.c_str()) == 0;
    if (!saved) error = "cannot write " + path.string() + ": " + IMG_GetError();
    SDL_FreeSurface(surface);
    return saved;
}

constexpr std::string_view EXPORT_HELP =
    "Usage: four-figures-level export-tiled [FOLDER] [-o MAP.tmx] [--images DIR]\n"
    "\n"
    "Writes the level of FOLDER (default: the current folder) as a Tiled map, MAP.tmx (default\n"
    "level.tmx), with the tileset four-figures.tsx and its pictures in four-figures-tiles/ beside it.\n"
    "One tile stands for each character of the game's legend, plus the start S and a hatched\n"
    "'outside' tile for the cells past the end of a short row (they play as solid wall). The\n"
    "enemies are objects of the layer 'enemies' with the properties type, row, col_start, col_end\n"
    "and speed. What a tile grid cannot hold (unknown characters, line breaks, the comments of the\n"
    "enemy list) is kept in map properties, so import-tiled gives back the same files.\n"
    "  --images DIR  the game's pictures (default: the images folder beside this program)\n";

int run_export(const std::vector<std::string>& arguments) {
    const Arguments args = parse_arguments(arguments, {}, {"-o", "--images"});
    if (!args.error.empty()) return fail("export-tiled", args.error, 2);
    if (args.words.size() > 1) return fail("export-tiled", "give at most one level folder", 2);
    LevelFiles level;
    std::string error, tmx;
    if (!read_level(args.words.empty() ? "." : args.words[0], level, error)) return fail("export-tiled", error);
    if (!export_tmx(level, tmx, error)) return fail("export-tiled", error);
    const fs::path out = args.value("-o") ? fs::path(*args.value("-o")) : fs::path("level.tmx");
    const fs::path beside = out.parent_path().empty() ? fs::path(".") : out.parent_path();
    const fs::path images = args.value("--images") ? fs::path(*args.value("--images")) : own_folder() / "images";
    std::error_code fs_error;
    for (const TileKind& kind : tile_kinds()) {
        const fs::path target = beside / TILE_FOLDER / kind.picture;
        fs::create_directories(target.parent_path(), fs_error);
        if (!kind.cell) {
            if (!write_outside_picture(target, error)) return fail("export-tiled", error);
            continue;
        }
        fs::copy_file(images / kind.picture, target, fs::copy_options::overwrite_existing, fs_error);
        if (fs_error)
            return fail("export-tiled", "cannot copy the picture " + (images / kind.picture).string() + ": " +
                                            fs_error.message() + " (--images names the game's images folder)");
    }
    if (!write_file(beside / TILESET_FILE, export_tsx(), error) || !write_file(out, tmx, error))
        return fail("export-tiled", error);
    std::cout << "Wrote " << out.string() << ", " << (beside / TILESET_FILE).string() << " and "
              << (beside / TILE_FOLDER).string() << "/\n";
    return 0;
}

constexpr std::string_view IMPORT_HELP =
    "Usage: four-figures-level import-tiled MAP.tmx [-o FOLDER]\n"
    "\n"
    "Reads a Tiled map written by export-tiled (and edited in Tiled) and writes textova_mapa.txt\n"
    "and enemy.txt into FOLDER (default: the current folder), then checks them as 'check' does.\n"
    "The tile layer must be in CSV, base64 (uncompressed) or XML form, not compressed; tiles may\n"
    "not be flipped or rotated. An enemy object's properties give its values; one drawn anew in\n"
    "Tiled without them takes its row and columns from where it is drawn (speed 10).\n";

int run_import(const std::vector<std::string>& arguments) {
    const Arguments args = parse_arguments(arguments, {}, {"-o"});
    if (!args.error.empty()) return fail("import-tiled", args.error, 2);
    if (args.words.size() != 1) return fail("import-tiled", "give one .tmx file", 2);
    ImportedLevel imported;
    std::string error;
    if (!import_tmx(args.words[0], imported, error)) return fail("import-tiled", error);
    const fs::path folder = args.value("-o") ? fs::path(*args.value("-o")) : fs::path(".");
    if (!write_file(folder / MAP_FILE, imported.map_bytes, error)) return fail("import-tiled", error);
    if (imported.enemy_bytes && !write_file(folder / ENEMY_FILE, *imported.enemy_bytes, error))
        return fail("import-tiled", error);
    std::cout << "Wrote " << (folder / MAP_FILE).string()
              << (imported.enemy_bytes ? " and " + (folder / ENEMY_FILE).string() : std::string()) << "\n";
    LevelFiles level;
    if (read_level(folder, level, error)) {
        const std::vector<Finding> findings = check_level(level);
        if (!findings.empty()) std::cout << format_findings(findings);
    }
    return 0;
}

const Registration export_command{
    {"export-tiled", "write the level as a Tiled map (.tmx) and tileset (.tsx)", EXPORT_HELP, run_export}};
const Registration import_command{
    {"import-tiled", "write a Tiled map back as textova_mapa.txt and enemy.txt", IMPORT_HELP, run_import}};

}  // namespace

}  // namespace level_tool
