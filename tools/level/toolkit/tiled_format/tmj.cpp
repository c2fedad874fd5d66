// A map as Tiled's JSON (.tmj), and its tilesets (.tsj), both ways.

#include <nlohmann/json.hpp>

#include "formats.h"
#include "text.h"

namespace level_tool::tiled_format {

namespace {

// A value of type "int" must be decimal text that fits a long long, as std::stoll throws
// otherwise. Every other type is written as a string.
nlohmann::ordered_json json_properties(const std::vector<OutProperty>& properties) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const OutProperty& p : properties) {
        nlohmann::ordered_json one;
        one["name"] = p.name;
        if (p.type == "int") {
            one["type"] = "int";
            one["value"] = std::stoll(p.value);
        } else {
            one["type"] = "string";
            one["value"] = p.value;
        }
        list.push_back(std::move(one));
    }
    return list;
}

}  // namespace

// Tiled's own JSON layout, keys in its order.
std::string tmj_text(const OutMap& map) {
    using nlohmann::ordered_json;
    ordered_json tiles;
    // A plain array without an "encoding" key, which read_tmj takes as "csv".
    tiles["data"] = map.gids;
    tiles["height"] = map.height;
    tiles["id"] = 1;
    // read_tmj looks for the names "tiles" and "enemies" when a map has several layers, so they
    // must match there.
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
        // The type is written as the name too, so it shows as the object's label; enemy_of falls
        // back to the name when the type is empty.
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
    // grid_of counts its tile numbers from 1, so this number and its id + 1 belong together.
    tileset["firstgid"] = 1;
    tileset["source"] = TILESET_FILE;
    ordered_json out;
    out["compressionlevel"] = -1;
    out["height"] = map.height;
    out["infinite"] = false;
    out["layers"] = ordered_json::array({std::move(tiles), std::move(enemies)});
    // The two layers above take the ids 1 and 2.
    out["nextlayerid"] = 3;
    out["nextobjectid"] = map.objects.size() + 1;
    out["orientation"] = "orthogonal";
    out["properties"] = json_properties(map.properties);
    out["renderorder"] = "right-down";
    out["tiledversion"] = "1.8.2";
    out["tileheight"] = TILE;
    out["tilesets"] = ordered_json::array({std::move(tileset)});
    out["tilewidth"] = TILE;
    out["type"] = "map";
    out["version"] = "1.8";
    out["width"] = map.width;
    // Bytes that are not UTF-8 are %XX already; replace() only guards against a slip.
    return out.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

namespace {

using Json = nlohmann::json;

// What a value is, for messages: "a string", "a number", ...
std::string json_kind(const Json& value) {
    // The default gathers the signed, unsigned and fractional numbers, which the library keeps as
    // separate types.
    switch (value.type()) {
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "an object";
        case Json::value_t::boolean: return "true or false";
        case Json::value_t::null: return "null";
        default: return "a number";
    }
}

// A string comes back without its quotes, so 5 and "5" read the same. Use json_shown where a
// message has to tell them apart.
std::string json_scalar(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    // Numbers as written (a fraction is then refused where a whole number is due), the rest as JSON.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Values of every type become text, so the readers of properties need just one form. Entries
// without a string as name are passed over, a missing value counts as empty, and of two entries
// with one name the later wins.
Properties json_properties_of(const Json& owner) {
    Properties found;
    const auto it = owner.find("properties");
    if (it == owner.end() || !it->is_array()) return found;
    for (const Json& p : *it)
        if (p.is_object() && p.contains("name") && p["name"].is_string())
            found[p["name"].get<std::string>()] = p.contains("value") ? json_scalar(p["value"]) : "";
    return found;
}

// null counts like a missing key, but an empty string is a value and does not bring in the
// fallback.
std::string json_text(const Json& owner, const char* key, std::string fallback = {}) {
    const auto it = owner.find(key);
    if (it == owner.end() || it->is_null()) return fallback;
    return json_scalar(*it);
}

// A value as the file has it, for messages: a string keeps its quotes ("200" is not 200).
std::string json_shown(const Json& owner, const char* key) {
    const auto it = owner.find(key);
    if (it == owner.end()) return "nothing";
    // The cut at 40 bytes may split a character; encode then writes the leftover bytes as %XX, so
    // the message stays valid text.
    const std::string text = it->is_string() ? it->dump(-1, ' ', false, Json::error_handler_t::replace) : json_scalar(*it);
    return encode(text.size() > 40 ? text.substr(0, 40) + "..." : text);
}

// A missing key gives the fallback; a negative number, a fraction such as 64.0 or a string gives
// none. Callers that pass nullopt as the fallback treat both cases alike.
std::optional<std::uint64_t> json_whole(const Json& owner, const char* key, std::optional<std::uint64_t> fallback) {
    const auto it = owner.find(key);
    if (it == owner.end()) return fallback;
    if (!it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
}

// The tile numbers of one top-level layer's "data" array, kept out of the JSON document as they are
// read: a JSON value takes 16 bytes and more a tile, a number here 4.
struct LayerData {
    // A refused entry is stored as 0, so each number keeps its place in the layer.
    std::vector<std::uint32_t> gids;
    std::optional<std::pair<std::size_t, std::string>> bad;  // the first entry that is no tile number
};

// Thrown out of the parser callback to stop the reading at once. It is no Json::exception, so its
// catch can give a message of its own.
struct TooDeep {};

// `tiles_at_most`: room made for the tiles of a layer at once (a tile takes two bytes of the file
// at the least), so that its numbers are not copied as they grow.
bool parse_json(std::string_view bytes, const std::string& name, Json& document, std::string& error,
                std::vector<LayerData>* layer_data = nullptr, std::size_t tiles_at_most = 0) {
    // The keys from the top down to what is being read, so that a layer's data is known as such.
    std::vector<std::string> keys;
    // Index in `layer_data` of the layer object being read. Only objects standing directly in
    // "layers" get an entry, and read_tmj must count them the same way.
    std::size_t layer = 0;
    // Called by the parser for each start, key and value; returning false leaves that value out of
    // the document. The depth counts the containers already open: the keys of the map come at 1, a
    // layer starts at 2, its keys come at 3 and the entries of its "data" at 4.
    const Json::parser_callback_t watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
        using Event = Json::parse_event_t;
        if ((event == Event::object_start || event == Event::array_start) && depth >= MAX_NESTING) throw TooDeep{};
        if (event == Event::key) {
            // Resizing also drops the keys of deeper objects that have since closed. The slots of
            // array levels, such as keys[2], stay empty.
            keys.resize(static_cast<std::size_t>(depth) + 1);
            keys[static_cast<std::size_t>(depth)] = parsed.get<std::string>();
            return true;
        }
        if (!layer_data || keys.size() < 2 || keys[1] != "layers") return true;
        if (event == Event::object_start && depth == 2) {
            layer = layer_data->size();
            layer_data->emplace_back();
            // Forgets the keys of the previous layer, whose "data" would otherwise still seem to
            // be open.
            keys.resize(2);
        }
        const bool nested = event == Event::object_start || event == Event::array_start;
        // Exactly four keys means directly inside "data": a key within a nested object would have
        // made the list longer.
        if ((event != Event::value && !nested) || depth != 4 || keys.size() != 4 || keys[3] != "data" ||
            layer_data->empty())
            return true;
        LayerData& data = (*layer_data)[layer];
        if (tiles_at_most > 0) {  // the first layer's data only: a map has one tile layer as a rule
            // The guess from the file's size is capped at CELL_LIMIT, so a large file does not
            // reserve more than the largest accepted layer could need.
            data.gids.reserve(std::min<std::size_t>(tiles_at_most, CELL_LIMIT));
            tiles_at_most = 0;
        }
        if (nested) {
            if (!data.bad) data.bad.emplace(data.gids.size(), event == Event::object_start ? "{...}" : "[...]");
            data.gids.push_back(0);
            return false;  // skipped whole
        }
        // Negative numbers, fractions and numbers over 32 bits fail here. Only the first is kept,
        // with its position, and reading goes on; read_tmj reports it if this layer turns out to
        // be the chosen one.
        if (parsed.is_number_unsigned() && parsed.get<std::uint64_t>() <= 0xFFFFFFFFu) {
            data.gids.push_back(static_cast<std::uint32_t>(parsed.get<std::uint64_t>()));
        } else {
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
    // The callers look up keys in the document, which needs an object at the top.
    if (!document.is_object()) {
        error = name + " is not a Tiled map: it holds no JSON object";
        return false;
    }
    return true;
}

// A tile's number in the map is first_gid plus its id: with firstgid 1, id 3 is number 4. A
// tileset without a "tiles" array adds nothing and is no error here; tileset_source is the one
// that asks whether any tile was found.
bool json_tileset(const Json& tileset, std::uint64_t first_gid, const std::string& name, Tiles& tiles,
                  std::string& error) {
    const auto it = tileset.find("tiles");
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

}  // namespace

// Parsed without `layer_data`, so nothing is taken out of the document while it is read.
bool tsj_tileset(std::string_view bytes, const std::string& name, std::uint64_t first, Tiles& tiles,
                 std::string& error) {
    Json tileset;
    return parse_json(bytes, name, tileset, error) && json_tileset(tileset, first, name, tiles, error);
}

// Checks the map's head and size first, then loads the tilesets, picks one tile layer and one
// object layer, and fills out.gids and out.objects from them. `out` is filled as it goes, so after
// a failure it may be half full.
bool read_tmj(std::string_view bytes, const std::string& name, const TilesetReader& read, TiledMap& out,
              std::string& error) {
    Json map;
    std::vector<LayerData> layer_data;
    if (!parse_json(bytes, name, map, error, &layer_data, bytes.size() / 2)) return false;
    if (json_text(map, "type") != "map") {
        error = name + " is not a Tiled map: its type is '" + encode(json_text(map, "type")) + "', not 'map'";
        return false;
    }
    // A missing orientation or infinite key takes the usual value, but the tile size has no
    // fallback and reaches check_layout as an empty text.
    if (!check_layout(name, json_text(map, "orientation", "orthogonal"), json_text(map, "tilewidth"),
                      json_text(map, "tileheight"), json_text(map, "infinite", "false") != "false", error))
        return false;
    // Comes before the layers because they are compared with out.width and out.height. The
    // json_shown texts serve the message only.
    if (!check_size(out, json_whole(map, "width", std::nullopt), json_whole(map, "height", std::nullopt),
                    json_shown(map, "width"), json_shown(map, "height"), error))
        return false;
    out.properties = json_properties_of(map);

    if (const auto sets = map.find("tilesets"); sets != map.end() && sets->is_array())
        for (const Json& tileset : *sets) {
            // A missing firstgid counts as 1, while one that is there but not a whole number is
            // refused, as is 0.
            const std::optional<std::uint64_t> first =
                tileset.is_object() ? json_whole(tileset, "firstgid", 1) : std::nullopt;
            if (!first || *first < 1 || *first > 0x0FFFFFFFu) {
                error = name + " has a tileset without a whole firstgid";
                return false;
            }
            // With "source" the tiles are in a file of their own; without it they are in this very
            // object.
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
            // `index` advances for layer objects only, just as the callback in parse_json adds
            // entries for objects only. Counting other values here would give a layer the tile
            // numbers of another.
            LayerData* its_data = l.is_object() && index < layer_data.size() ? &layer_data[index] : nullptr;
            if (l.is_object()) ++index;
            if (!l.is_object()) continue;
            const std::string type = json_text(l, "type");
            if (type == "tilelayer") {
                ++layers;
                // The first tile layer is taken until one named "tiles" comes, which replaces it.
                // So a single layer may have any name, and the test after the loop asks for the
                // name only when there are several.
                if (!layer || json_text(l, "name") == "tiles") {
                    layer = &l;
                    data_of_layer = its_data;
                }
            } else if (type == "objectgroup" && (!group || json_text(l, "name") == "enemies")) {
                // Chosen in the same way, except that several object layers without the name
                // "enemies" are no error: the first one stays.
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
    // A missing or unusable size gives nullopt, which differs from every number and so is refused
    // as well.
    if (json_whole(*layer, "width", std::nullopt) != out.width ||
        json_whole(*layer, "height", std::nullopt) != out.height) {
        error = "the tile layer of " + name + " is " + encode(json_text(*layer, "width")) + "x" +
                encode(json_text(*layer, "height")) + " tiles, the map " + std::to_string(out.width) + "x" +
                std::to_string(out.height);
        return false;
    }
    // Chunks and compression are tested before the data, so that the message names the setting to
    // change in Tiled and not the odd data it leads to.
    if (layer->contains("chunks")) {
        error = name + ": the map is infinite (its layer is in chunks): untick Infinite in the map's properties";
        return false;
    }
    if (const std::string compression = json_text(*layer, "compression"); !compression.empty()) {
        error = name + ": the tile layer is compressed (" + encode(compression) +
                "), which is not read: set Map > Map Properties > Tile Layer Format to CSV in Tiled";
        return false;
    }
    const auto data = layer->find("data");
    const std::string encoding = json_text(*layer, "encoding", "csv");
    // For a list of numbers the array is still in the document, though emptied by the callback, so
    // this finds only a layer without the key.
    if (data == layer->end()) {
        error = "the tile layer of " + name + " has no data";
        return false;
    }
    if (encoding == "base64" && data->is_string()) {
        if (!read_base64(data->get<std::string>(), out, error)) return false;
    } else if (encoding == "csv" && data->is_array() && data_of_layer) {
        // Its numbers were taken out as the file was read.
        if (data_of_layer->bad) {
            // Called for the error it words about the entry; the map is refused whatever it
            // returns.
            read_gid(data_of_layer->bad->second, data_of_layer->bad->first, out, out.gids, error);
            return false;
        }
        if (data_of_layer->gids.size() > out.width * out.height) {
            error = name + ": the tile layer holds more than the " + std::to_string(out.width) + "x" +
                    std::to_string(out.height) + " tiles of the map";
            return false;
        }
        // Moved, not copied, so a large map does not hold its numbers twice.
        out.gids = std::move(data_of_layer->gids);
    } else if (encoding == "csv" || encoding == "base64") {
        error = name + ": the tile layer's data is " + json_kind(*data) + ", where its encoding '" + encoding +
                "' wants " + (encoding == "csv" ? "an array of tile numbers" : "a string of base64");
        return false;
    } else {
        error = name + ": the tile layer's encoding '" + encode(encoding) + "' is not read: use CSV";
        return false;
    }

    // A map without an object layer, or a layer without "objects", simply has no enemies.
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
                // "class" is used when the key "type" is missing. An empty type stays empty, and
                // enemy_of then turns to the name.
                o.type = json_text(object, "type", json_text(object, "class"));
                const std::string what = name + ": enemy object " + o.id;
                // A missing key leaves the number as MapObject set it. The height is not read,
                // since enemy_of places an enemy by its top edge and its width.
                for (auto [key, value] : {std::pair{"x", &o.x}, {"y", &o.y}, {"width", &o.width}}) {
                    const auto it = object.find(key);
                    if (it == object.end()) continue;
                    // A value that is not a number is put in quotes, so object_number refuses even
                    // "64" given as a string, and the message shows why.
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

}  // namespace level_tool::tiled_format
