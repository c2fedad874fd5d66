#include "level/text_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "level/utf8.h"
#include "platform/platform.h"
#include "state/game_state.h"

namespace {

// A line break of the map file, or 0. `len` is its length in bytes (CR LF is one break).
std::size_t line_break_at(std::string_view bytes, std::size_t i, unsigned char b) {
    switch (b) {
        case '\n':
        case 0x0B:
        case 0x0C:
        case 0x1C:
        case 0x1D:
        case 0x1E: return 1;
        case '\r': return (i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
        default: return 0;
    }
}

bool is_unicode_line_break(char32_t cp) {
    return cp == 0x85 || cp == 0x2028 || cp == 0x2029;
}

// A byte that ends a run of plain ASCII cells: a line break or the start of a longer character.
bool ends_plain_run(unsigned char b) {
    return b >= 0x80 || b == '\n' || b == '\r' || (b >= 0x0B && b <= 0x0C) || (b >= 0x1C && b <= 0x1E);
}

// Where the run of plain ASCII cells that starts at `i` ends.
std::size_t plain_run_end(std::string_view bytes, std::size_t i) {
    const std::size_t n = bytes.size();
    constexpr std::uint64_t EACH = 0x0101010101010101ull, HIGH = 0x8080808080808080ull;
    for (;;) {
        // Eight bytes at a time while none is a control byte or above 0x7F, which is most of a map.
        for (; i + 8 <= n; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            if (((word - 0x20 * EACH) | word) & HIGH) break;
        }
        // Byte by byte through a word that holds one (a tab, say, is still a cell).
        const std::size_t stop = std::min(n, i + 8);
        while (i < stop && !ends_plain_run(static_cast<unsigned char>(bytes[i]))) ++i;
        if (i < stop || i >= n) return i;
    }
}

}  // namespace

TextMap make_text_map_utf8(const std::vector<std::string>& rows) {
    std::vector<std::u32string> decoded;
    for (const std::string& line : rows) {
        std::u32string row;
        char32_t cp = 0;
        for (std::size_t i = 0; i < line.size();) {
            std::size_t len = decode_utf8(line, i, cp);
            if (len == 0) {
                cp = 0xFFFD;
                len = 1;
            }
            row += cp;
            i += len;
        }
        decoded.push_back(std::move(row));
    }
    return make_text_map(std::move(decoded));
}

namespace {

MapLoadResult parse_rows(std::string_view bytes, std::string_view name) {
    std::vector<std::u32string> rows;
    std::u32string row;
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Copy a run of plain ASCII in one go: most maps are nothing else.
        const std::size_t run = plain_run_end(bytes, i);
        if (run > i) {
            const std::size_t old_size = row.size();
            row.resize(old_size + (run - i));
            char32_t* out = row.data() + old_size;
            for (std::size_t k = i; k < run; ++k) *out++ = static_cast<unsigned char>(bytes[k]);
            i = run;
            if (i >= n) break;
        }
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (std::size_t br = line_break_at(bytes, i, b)) {
            rows.push_back(row);
            row.clear();
            i += br;
            continue;
        }
        char32_t cp = 0;
        const std::size_t len = decode_utf8(bytes, i, cp);
        if (len == 0) {
            char reason[96];
            std::snprintf(reason, sizeof reason, " is not valid UTF-8 text (byte 0x%02X at offset %zu)", b, i);
            return {std::nullopt, std::string(name) + reason};
        }
        if (is_unicode_line_break(cp)) {
            rows.push_back(row);
            row.clear();
        } else {
            row += cp;
        }
        i += len;
    }
    if (!row.empty()) rows.push_back(std::move(row));
    return {make_text_map(std::move(rows)), {}};
}

MapLoadResult too_large(std::string_view name) {
    return {std::nullopt, std::string(name) + " is too large to load into memory"};
}

}  // namespace

MapLoadResult parse_text_map(std::string_view bytes, std::string_view name) {
    try {
        return parse_rows(bytes, name);
    } catch (const std::bad_alloc&) {
        // A map of many gigabytes: say so instead of ending the game.
        return too_large(name);
    }
}

MapLoadResult load_text_map(platform::Platform& p, const std::string& path, std::string* kept_bytes) {
    try {
        std::string bytes, reason;
        if (!platform::read_file(p, path, MAP_FILE_LIMIT, bytes, reason))
            return {std::nullopt, "Cannot read " + path + ": " + reason};
        MapLoadResult loaded = parse_text_map(bytes, path);
        if (kept_bytes && loaded.map) *kept_bytes = std::move(bytes);
        return loaded;
    } catch (const std::bad_alloc&) {
        return too_large(path);
    }
}

std::string level_file(const GameState& state, const char* name) {
    return state.level_folder.empty() ? std::string(name) : state.level_folder + "/" + name;
}

std::string to_utf8(std::u32string_view text) {
    std::string out;
    for (char32_t cp : text) append_utf8(out, cp);
    return out;
}

char32_t get_tile_at_world_pos(const GameState& state, double world_x, double world_y) {
    return tile_at(state.text_map, world_x, world_y);
}

std::pair<double, double> find_start_position(const GameState& state) {
    return find_start_cell(state.text_map)
        .value_or(std::pair{static_cast<double>(state.WIDTH / 2), static_cast<double>(state.HEIGHT / 2)});
}
