#include "level/text_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "level/read_file.h"
#include "level/utf8.h"
#include "shell/game_state.h"

namespace {

int pedestal_slot(char32_t tile) {
    for (std::size_t i = 0; i < PEDESTAL_TILES.size(); ++i)
        if (PEDESTAL_TILES[i] == tile) return static_cast<int>(i);
    return -1;
}

bool is_coin(char32_t tile) {
    return tile == U'c' || tile == U'C';
}
bool is_torch(char32_t tile) {
    return tile == U't' || tile == U'T';
}

// Keeps a row-major list sorted when a cell is added after loading.
void insert_sorted(std::vector<CellPos>& cells, CellPos pos) {
    auto at = std::lower_bound(cells.begin(), cells.end(), pos);
    if (at == cells.end() || *at != pos) cells.insert(at, pos);
}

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

// What make_text_map indexes an ASCII tile as: 0 nothing, 1 coin, 2 torch, 3 + slot a pedestal.
constexpr std::array<unsigned char, 128> INDEX_KIND = [] {
    std::array<unsigned char, 128> kinds{};
    kinds['c'] = kinds['C'] = 1;
    kinds['t'] = kinds['T'] = 2;
    for (std::size_t i = 0; i < PEDESTAL_TILES.size(); ++i)
        kinds[PEDESTAL_TILES[i]] = static_cast<unsigned char>(3 + i);
    return kinds;
}();

}  // namespace

TextMap make_text_map(std::vector<std::u32string> rows) {
    TextMap map;
    map.rows = std::move(rows);
    for (int r = 0; r < static_cast<int>(map.rows.size()); ++r) {
        const std::u32string& row = map.rows[r];
        for (int c = 0; c < static_cast<int>(row.size()); ++c) {
            const char32_t tile = row[c];
            if (tile >= 0x80) continue;
            switch (const int kind = INDEX_KIND[tile]) {
                case 0: break;
                case 1: map.coin_cells.push_back({r, c}); break;
                case 2: map.torch_cells.push_back({r, c}); break;
                default: map.pedestal_cells[static_cast<std::size_t>(kind - 3)].push_back({r, c}); break;
            }
        }
    }
    return map;
}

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

MapLoadResult parse_text_map(std::string_view bytes, std::string_view name) {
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

MapLoadResult load_text_map(const std::string& path) {
    try {
        std::string bytes, reason;
        if (!read_whole_file(path, bytes, reason)) return {std::nullopt, "Cannot read " + path + ": " + reason};
        return parse_text_map(bytes, path);
    } catch (const std::bad_alloc&) {
        // A map of many gigabytes: say so instead of ending the game.
        return {std::nullopt, path + " is too large to load into memory"};
    }
}

std::optional<char32_t> cell_at(const TextMap& map, long long row, long long col) {
    if (row < 0 || row >= static_cast<long long>(map.rows.size())) return std::nullopt;
    const std::u32string& cells = map.rows[static_cast<std::size_t>(row)];
    if (col < 0 || col >= static_cast<long long>(cells.size())) return std::nullopt;
    return cells[static_cast<std::size_t>(col)];
}

void set_cell(TextMap& map, long long row, long long col, char32_t tile) {
    if (!cell_at(map, row, col)) return;
    map.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = tile;
    const CellPos pos{static_cast<int>(row), static_cast<int>(col)};
    if (is_coin(tile))
        insert_sorted(map.coin_cells, pos);
    else if (is_torch(tile))
        insert_sorted(map.torch_cells, pos);
    else if (int slot = pedestal_slot(tile); slot >= 0)
        insert_sorted(map.pedestal_cells[slot], pos);
}

long long cell_index(double world) {
    const double cell = std::floor(world / 64.0);
    // Far beyond any grid (or not a number): an index no row or column can have.
    if (!(cell > -1e15 && cell < 1e15)) return -1;
    return static_cast<long long>(cell);
}

char32_t tile_at(const TextMap& map, double world_x, double world_y) {
    return cell_at(map, cell_index(world_y), cell_index(world_x)).value_or(U'X');
}

std::optional<std::pair<double, double>> find_start_cell(const TextMap& map) {
    for (std::size_t r = 0; r < map.rows.size(); ++r) {
        const std::size_t c = map.rows[r].find(U'S');
        if (c != std::u32string::npos)
            return std::pair{static_cast<double>(c) * 64 + 32, static_cast<double>(r) * 64 + 32};
    }
    return std::nullopt;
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
