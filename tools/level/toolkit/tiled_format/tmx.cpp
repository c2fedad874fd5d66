// A map as Tiled's XML (.tmx), and its tilesets (.tsx), both ways.

#include <tinyxml2.h>

#include "formats.h"
#include "text.h"

namespace level_tool::tiled_format {

// Turns an OutMap into Tiled XML text, and parses such XML back into a TiledMap. Writing is plain
// string building in tmx_text, where names and values go through xml_attribute. Reading runs from
// parse_xml into a tinyxml2 document, then read_tmx walks the root: layout and size, properties,
// tilesets, one tile layer, one object group. A tileset held in its own file goes through
// tsx_tileset, an inline one straight to xml_tileset, so both share the same tile loop. Readers
// return false at the first problem with a message in error, and whatever was already stored in
// the output stays there.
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

// An empty type leaves the attribute out, which Tiled reads as a string property. The type is
// inserted without escaping, unlike name and value, so it must be a plain word.
std::string property(std::string_view name, std::string_view value, std::string_view type) {
    return "<property name=\"" + xml_attribute(name) + "\"" +
           (type.empty() ? "" : " type=\"" + std::string(type) + "\"") + " value=\"" + xml_attribute(value) + "\"/>";
}

// Expects map.width to be non-zero whenever there are gids, because the row break is found by a
// remainder.
std::string tmx_text(const OutMap& map) {
    std::string data;
    for (std::size_t i = 0; i < map.gids.size(); ++i) {
        data += std::to_string(map.gids[i]);
        // The comma follows each gid but the last, even at a row's end: width 3 with gids 1 to 6
        // gives "1,2,3," then "4,5,6".
        if (i + 1 < map.gids.size()) data += ",";
        if ((i + 1) % map.width == 0) data += "\n";
    }
    std::string objects;
    for (const OutObject& o : map.objects) {
        // The object's type is written as its name too, so Tiled shows a label on it.
        objects += "  <object id=\"" + std::to_string(o.id) + "\" name=\"" + xml_attribute(o.type) + "\" type=\"" +
                   xml_attribute(o.type) + "\" x=\"" + std::to_string(o.x) + "\" y=\"" + std::to_string(o.y) +
                   "\" width=\"" + std::to_string(o.width) + "\" height=\"64\">\n   <properties>\n";
        for (const OutProperty& p : o.properties) objects += "    " + property(p.name, p.value, p.type) + "\n";
        objects += "   </properties>\n  </object>\n";
    }
    // nextlayerid is 3 because the tile layer below takes id 1 and the object group id 2.
    // nextobjectid is the object count plus one, which is free only if the objects are numbered
    // from 1 without gaps: 5 objects give 6.
    std::string tmx =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" tiledversion=\"1.8.2\" "
        "orientation=\"orthogonal\" "
        "renderorder=\"right-down\" width=\"" +
        std::to_string(map.width) + "\" height=\"" + std::to_string(map.height) +
        "\" tilewidth=\"64\" tileheight=\"64\" infinite=\"0\" nextlayerid=\"3\" nextobjectid=\"" +
        std::to_string(map.objects.size() + 1) + "\">\n <properties>\n";
    for (const OutProperty& p : map.properties) tmx += "  " + property(p.name, p.value, p.type) + "\n";
    tmx += " </properties>\n <tileset firstgid=\"1\" source=\"" + std::string(TILESET_FILE) + "\"/>\n";
    // The names "tiles" here and "enemies" below are the ones read_tmx looks for, so change them
    // in both places.
    tmx += " <layer id=\"1\" name=\"tiles\" width=\"" + std::to_string(map.width) + "\" height=\"" +
           std::to_string(map.height) + "\">\n  <data encoding=\"csv\">\n" + data + "</data>\n </layer>\n";
    tmx += " <objectgroup id=\"2\" name=\"enemies\">\n" + objects + " </objectgroup>\n</map>\n";
    return tmx;
}

namespace {

using tinyxml2::XMLElement;

// Gives an empty result when the element has no properties list. If a name occurs twice, the later
// value replaces the earlier.
Properties xml_properties(const XMLElement* element) {
    Properties found;
    if (const XMLElement* list = element->FirstChildElement("properties"))
        for (const XMLElement* p = list->FirstChildElement("property"); p; p = p->NextSiblingElement("property")) {
            const char* name = p->Attribute("name");
            const char* value = p->Attribute("value");
            // Tiled stores a string with line breaks as the element's text instead of in a value
            // attribute.
            if (!value) value = p->GetText();
            if (name) found[name] = value ? value : "";
        }
    return found;
}

// The view points into the document's own memory, so it must not outlive the XMLDocument. The
// fallback stands in for a missing attribute, not for an empty one.
std::string_view attribute(const XMLElement* element, const char* name, std::string_view fallback = {}) {
    const char* value = element->Attribute(name);
    return value ? std::string_view(value) : fallback;
}

// Tile ids in a tileset count from 0, and the map's number for a tile is first_gid plus that id:
// with first_gid 101, tile 4 becomes 105.
bool xml_tileset(const XMLElement* tileset, std::uint64_t first_gid, const std::string& name, Tiles& tiles,
                 std::string& error) {
    for (const XMLElement* tile = tileset->FirstChildElement("tile"); tile; tile = tile->NextSiblingElement("tile")) {
        const std::optional<std::uint64_t> id = whole_number(attribute(tile, "id"));
        // The bound keeps the sum within 28 bits, so the cast to 32 bits below loses nothing.
        if (!id || first_gid + *id > 0x0FFFFFFFu) {
            error = name + " has a tile whose id is '" + encode(attribute(tile, "id")) + "'";
            return false;
        }
        if (!tile_of_tileset(static_cast<std::uint32_t>(first_gid + *id), xml_properties(tile), tiles, name, error))
            return false;
    }
    return true;
}

// tinyxml2 applies its own limit while parse_xml's message quotes MAX_NESTING; if the two
// differed, the message would give the wrong depth.
static_assert(MAX_NESTING == TINYXML2_MAX_ELEMENT_DEPTH, "the XML reader refuses at the same depth");

// The caller owns the document, since the elements and strings read from it live only as long as
// it does.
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

}  // namespace

// The tileset file doesn't know its place in the map's numbering, so first comes from the caller;
// map_name serves only the error message.
bool tsx_tileset(std::string_view bytes, const std::string& name, const std::string& map_name, std::uint64_t first,
                 Tiles& tiles, std::string& error) {
    tinyxml2::XMLDocument document;
    if (!parse_xml(bytes, name, document, error)) return false;
    if (!document.RootElement() || std::string_view(document.RootElement()->Name()) != "tileset") {
        error = name + ", the tileset that " + map_name + " names, is not a tileset";
        return false;
    }
    return xml_tileset(document.RootElement(), first, name, tiles, error);
}

bool read_tmx(std::string_view bytes, const std::string& name, const TilesetReader& read, TiledMap& out,
              std::string& error) {
    tinyxml2::XMLDocument document;
    if (!parse_xml(bytes, name, document, error)) return false;
    const XMLElement* map = document.RootElement();
    if (!map || std::string_view(map->Name()) != "map") {
        error = name + " is not a Tiled map: its root element is <" + encode(map ? map->Name() : "") + ">, not <map>";
        return false;
    }
    // A missing orientation counts as orthogonal and a missing infinite as "0", but the tile sizes
    // have no default and reach the check empty.
    if (!check_layout(name, attribute(map, "orientation", "orthogonal"), attribute(map, "tilewidth"),
                      attribute(map, "tileheight"), attribute(map, "infinite", "0") != "0", error))
        return false;
    // Must come before the layer is read, which is compared with out.width and out.height.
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
        // A source attribute means the tiles are in another file, fetched through read; without
        // one they are children of this element.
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
        // Takes the first layer, then lets a later one named "tiles" replace it: "ground", "tiles"
        // picks the second, and "tiles", "ground" keeps the first.
        if (!layer || attribute(l, "name") == "tiles") layer = l;
    }
    if (!layer) {
        error = name + " has no tile layer";
        return false;
    }
    // A lone layer is accepted under any name; with several, guessing could load the wrong one.
    if (layers > 1 && attribute(layer, "name") != "tiles") {
        error = name + " has " + std::to_string(layers) + " tile layers and none is named 'tiles'";
        return false;
    }
    // An empty optional differs from any number, so a missing or unreadable size is refused here
    // as well.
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
    // Checked before the encoding, because compressed data is also marked base64 and would
    // otherwise go to read_base64.
    if (const char* compression = data->Attribute("compression")) {
        error = name + ": the tile layer is compressed (" + encode(compression) +
                "), which is not read: set Map > Map Properties > Tile Layer Format to CSV in Tiled";
        return false;
    }
    if (data->FirstChildElement("chunk")) {
        error = name + ": the map is infinite (its layer is in chunks): untick Infinite in the map's properties";
        return false;
    }
    const std::string_view encoding = attribute(data, "encoding");
    const std::string_view text = data->GetText() ? std::string_view(data->GetText()) : std::string_view();
    // Without an encoding, Tiled writes one tile element per cell. The number of gids gathered so
    // far serves as the cell's index, and a tile without a gid counts as 0, an empty cell.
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

    const XMLElement* group = nullptr;
    for (const XMLElement* g = map->FirstChildElement("objectgroup"); g; g = g->NextSiblingElement("objectgroup"))
        if (!group || attribute(g, "name") == "enemies") group = g;
    for (const XMLElement* object = group ? group->FirstChildElement("object") : nullptr; object;
         object = object->NextSiblingElement("object")) {
        MapObject o;
        o.id = encode(attribute(object, "id", "?"));
        o.name = attribute(object, "name");
        // Some Tiled versions write the type as class, so that is the fallback when type is
        // missing.
        o.type = attribute(object, "type", attribute(object, "class"));
        const std::string what = name + ": enemy object " + o.id;
        // Missing positions count as 0 and a missing width as 64, one tile as tmx_text writes
        // them. The first bad number stops the chain, so its message is the one reported.
        if (!object_number(attribute(object, "x", "0"), what + " has x", o.x, error) ||
            !object_number(attribute(object, "y", "0"), what + " has y", o.y, error) ||
            !object_number(attribute(object, "width", "64"), what + " has width", o.width, error))
            return false;
        o.properties = xml_properties(object);
        out.objects.push_back(std::move(o));
    }
    return true;
}

}  // namespace level_tool::tiled_format
