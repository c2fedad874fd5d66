#include "view/play_field.h"

#include <algorithm>
#include <cmath>

#include "level/enemies.h"
#include "level/legend.h"
#include "player/damage.h"
#include "state/game_state.h"
#include "state/rules.h"
#include "view/hud.h"
#include "view/overlays.h"

namespace {

// The index range [first, last] of cells (or chunks) of `size` pixels whose edge at
// index * size - camera lies within [-size, extent], clipped to [0, count). Empty when first > last.
std::pair<long long, long long> visible_range(double camera, int extent, std::size_t count, int size = tile_size) {
    const double first = std::ceil((camera - size) / size);
    const double last = std::floor((camera + extent) / size);
    const double top = static_cast<double>(count) - 1;
    if (!(first <= last) || last < 0 || first > top) return {0, -1};
    return {static_cast<long long>(std::max(first, 0.0)), static_cast<long long>(std::min(last, top))};
}

// Where the grid's top-left corner lies on screen, in whole pixels: every cell and every chunk is
// placed a whole number of pixels from it, so neighbours never open a seam and a chunk shows its
// cells exactly where they would be drawn one by one.
struct Origin {
    double x = 0, y = 0;
};
Origin grid_origin(const GameState& state) {
    return {std::floor(-state.camera_x), std::floor(-state.camera_y)};
}

// How far the tile pictures reach past their cells (an author's own art may be larger than a
// cell), found once for the platform that draws them.
const TileCache& tile_reach(GameState& state) {
    TileCache& cache = state.tile_cache;
    if (cache.owner != state.io) {
        // Layers belong to the platform that made them.
        cache.chunks.clear();
        cache.spare.clear();
        cache.owner = state.io;
        cache.reach_known = false;
    }
    if (cache.reach_known) return cache;
    cache.reach_cols = cache.reach_rows = 0;
    cache.animated_oversized = false;
    for (const LegendEntry& entry : tile_legend()) {
        const std::optional<platform::Size> size = platform::picture_size(io(state), entry.picture);
        if (!size) continue;
        const int cols = (std::max(size->width, tile_size) - 1) / tile_size;
        const int rows = (std::max(size->height, tile_size) - 1) / tile_size;
        if (is_animated_tile(entry.tile) && (cols > 0 || rows > 0)) cache.animated_oversized = true;
        cache.reach_cols = std::max(cache.reach_cols, cols);
        cache.reach_rows = std::max(cache.reach_rows, rows);
    }
    cache.reach_known = true;
    return cache;
}

void draw_every_tile(GameState& state) {
    const TextMap& map = state.text_map;
    const Origin origin = grid_origin(state);
    // Cells above and left of the view whose pictures reach into it are drawn too.
    const TileCache& reach = tile_reach(state);
    const double reach_x = reach.reach_cols * tile_size, reach_y = reach.reach_rows * tile_size;
    const auto [first_row, last_row] =
        visible_range(state.camera_y - reach_y, state.HEIGHT + static_cast<int>(reach_y), map.rows.size());
    for (long long row = first_row; row <= last_row; ++row) {
        const double edge_y = cell_edge(static_cast<double>(row));
        if (edge_y - state.camera_y < -tile_size - reach_y || edge_y - state.camera_y > state.HEIGHT)
            continue;  // guards rounding
        const std::u32string& cells = map.rows[static_cast<std::size_t>(row)];
        const auto [first_col, last_col] =
            visible_range(state.camera_x - reach_x, state.WIDTH + static_cast<int>(reach_x), cells.size());
        for (long long col = first_col; col <= last_col; ++col) {
            const double edge_x = cell_edge(static_cast<double>(col));
            if (edge_x - state.camera_x < -tile_size - reach_x || edge_x - state.camera_x > state.WIDTH) continue;
            if (const char* picture = tile_picture(cells[static_cast<std::size_t>(col)]))
                platform::draw_picture(io(state), picture, origin.x + edge_x, origin.y + edge_y);
        }
    }
}

// The static tiles of one chunk, drawn with the chunk's top-left corner at (x, y): its own
// cells', and those of the cells above and left of it whose pictures reach into it, in the order
// drawing every tile would draw them.
void draw_chunk_tiles(GameState& state, long long chunk_row, long long chunk_col, double x, double y) {
    const TextMap& map = state.text_map;
    const TileCache& reach = state.tile_cache;
    const long long first_row = chunk_row * chunk_cells, first_col = chunk_col * chunk_cells;
    const long long rows = std::min<long long>(static_cast<long long>(map.rows.size()), first_row + chunk_cells);
    for (long long row = std::max(0LL, first_row - reach.reach_rows); row < rows; ++row) {
        const std::u32string& cells = map.rows[static_cast<std::size_t>(row)];
        const long long cols = std::min<long long>(static_cast<long long>(cells.size()), first_col + chunk_cells);
        for (long long col = std::max(0LL, first_col - reach.reach_cols); col < cols; ++col) {
            const char32_t tile = cells[static_cast<std::size_t>(col)];
            // Coins and torches flip every few ticks: they stay out of the cached chunks and are
            // drawn every frame instead, so a flip composes nothing again.
            if (is_animated_tile(tile)) continue;
            if (const char* picture = tile_picture(tile))
                platform::draw_picture(io(state), picture, x + cell_edge(static_cast<double>(col - first_col)),
                                       y + cell_edge(static_cast<double>(row - first_row)));
        }
    }
}

// The visible coins and torches, from the grid's indexes of them.
void draw_animated_tiles(GameState& state, const Origin& origin) {
    const TextMap& map = state.text_map;
    // Plain pairs, not structured bindings: clang 14 cannot capture those in the lambda below.
    const std::pair<long long, long long> rows = visible_range(-origin.y, state.HEIGHT, map.rows.size());
    const std::pair<long long, long long> cols = visible_range(-origin.x, state.WIDTH, widest_row(map));
    const long long first_row = rows.first, last_row = rows.second;
    const long long first_col = cols.first, last_col = cols.second;
    const auto draw_list = [&](const std::vector<CellPos>& cells, const Animation& animation) {
        for (long long row = first_row; row <= last_row; ++row) {
            const CellPos from{static_cast<int>(row), static_cast<int>(first_col)};
            for (auto it = std::lower_bound(cells.begin(), cells.end(), from);
                 it != cells.end() && it->row == row && it->col <= last_col; ++it) {
                // Entries may be stale: only a cell that still holds this animation is drawn.
                const char32_t tile = map.rows[static_cast<std::size_t>(it->row)][static_cast<std::size_t>(it->col)];
                if (!animation.shows(tile)) continue;
                if (const char* picture = tile_picture(tile))
                    platform::draw_picture(io(state), picture, origin.x + cell_edge(it->col),
                                           origin.y + cell_edge(it->row));
            }
        }
    };
    draw_list(map.coin_cells, COIN_ANIMATION);
    draw_list(map.torch_cells, TORCH_ANIMATION);
}

// Far enough off screen to be invisible, near enough for any platform's own sums.
int to_screen(double value) {
    return static_cast<int>(std::clamp(value, -double(1 << 29), double(1 << 29)));
}

// What a chunk shows changes with its own cells and with those of the chunks above and left of
// it that the tile pictures reach from.
std::uint32_t chunk_changes(const TextMap& map, const TileCache& cache, long long row, long long col) {
    std::uint32_t changes = block_changes(map, row, col);
    const long long up = (cache.reach_rows + chunk_cells - 1) / chunk_cells;
    const long long left = (cache.reach_cols + chunk_cells - 1) / chunk_cells;
    for (long long r = std::max(0LL, row - up); r <= row; ++r)
        for (long long c = std::max(0LL, col - left); c <= col; ++c)
            if (r != row || c != col) changes += block_changes(map, r, c);
    return changes;
}

// Chunks that left the view keep this many layers for the ones coming in.
constexpr std::size_t SPARE_LAYERS = 8;

// The layers the cache ever holds: the most chunks a screen can show at once, and the spare ones.
// All are made with the first: the game's memory is then as it stays, however far it walks, and a
// chunk coming into view takes the layer of one kept out of view when none is spare.
std::size_t most_layers(const GameState& state) {
    const auto across = [](int pixels) { return static_cast<std::size_t>((std::max(pixels, 0) + chunk_pixels - 1) / chunk_pixels + 1); };
    return across(state.WIDTH) * across(state.HEIGHT) + SPARE_LAYERS;
}

void drop_chunks(GameState& state) {
    TileCache& cache = state.tile_cache;
    for (const CachedChunk& chunk : cache.chunks) cache.spare.push_back(chunk.layer);
    cache.chunks.clear();
}

// The tile layer from cached chunks; false when there are no layers to cache in.
bool draw_cached_tiles(GameState& state) {
    TileCache& cache = state.tile_cache;
    const TextMap& map = state.text_map;
    tile_reach(state);
    if (!cache.enabled || cache.animated_oversized) {
        drop_chunks(state);
        for (const platform::Layer layer : cache.spare) platform::free_layer(io(state), layer);
        cache.spare.clear();
        return false;
    }
    const std::size_t most = most_layers(state);
    if (cache.chunks.empty() && cache.spare.empty()) {
        while (cache.spare.size() < most) {
            const std::optional<platform::Layer> layer = platform::make_layer(io(state), {chunk_pixels, chunk_pixels});
            if (!layer) break;
            cache.spare.push_back(*layer);
        }
        if (cache.spare.empty()) return false;
    }
    if (cache.grid != map.identity.value()) {
        // A new grid (a restart): every chunk shows the old one.
        drop_chunks(state);
        cache.grid = map.identity.value();
        cache.widest_row = widest_row(map);
    }

    const Origin origin = grid_origin(state);
    const std::size_t chunk_rows = (map.rows.size() + chunk_cells - 1) / chunk_cells;
    const std::size_t chunk_cols = (cache.widest_row + chunk_cells - 1) / chunk_cells;
    const auto [first_row, last_row] = visible_range(-origin.y, state.HEIGHT, chunk_rows, chunk_pixels);
    const auto [first_col, last_col] = visible_range(-origin.x, state.WIDTH, chunk_cols, chunk_pixels);
    for (CachedChunk& chunk : cache.chunks)
        // One chunk of margin, so walking to and fro over a chunk edge composes nothing again.
        chunk.near = chunk.row >= first_row - 1 && chunk.row <= last_row + 1 && chunk.col >= first_col - 1 &&
                     chunk.col <= last_col + 1;
    std::erase_if(cache.chunks, [&](const CachedChunk& chunk) {
        if (!chunk.near) cache.spare.push_back(chunk.layer);
        return !chunk.near;
    });
    for (long long row = first_row; row <= last_row; ++row)
        for (long long col = first_col; col <= last_col; ++col) {
            const double x = origin.x + static_cast<double>(col * chunk_pixels);
            const double y = origin.y + static_cast<double>(row * chunk_pixels);
            const std::uint32_t changes = chunk_changes(map, cache, row, col);
            auto chunk = std::find_if(cache.chunks.begin(), cache.chunks.end(),
                                      [&](const CachedChunk& c) { return c.row == row && c.col == col; });
            if (chunk == cache.chunks.end()) {
                std::optional<platform::Layer> layer;
                if (cache.spare.empty()) {
                    // The layer of a chunk kept near but out of view.
                    const long long top = first_row, bottom = last_row, left = first_col, right = last_col;
                    const auto out_of_view = std::find_if(cache.chunks.begin(), cache.chunks.end(), [&](const CachedChunk& c) {
                        return c.row < top || c.row > bottom || c.col < left || c.col > right;
                    });
                    if (out_of_view != cache.chunks.end()) {
                        cache.spare.push_back(out_of_view->layer);
                        cache.chunks.erase(out_of_view);
                    }
                }
                if (!cache.spare.empty()) {
                    layer = cache.spare.back();
                    cache.spare.pop_back();
                } else if (cache.chunks.size() < most) {
                    layer = platform::make_layer(io(state), {chunk_pixels, chunk_pixels});
                }
                if (!layer) {
                    // Out of layers: this chunk is drawn tile by tile.
                    draw_chunk_tiles(state, row, col, x, y);
                    continue;
                }
                chunk = cache.chunks.insert(cache.chunks.end(), {row, col, *layer, changes + 1, true});
            }
            if (chunk->changes != changes) {
                platform::begin_layer(io(state), chunk->layer);
                draw_chunk_tiles(state, row, col, 0, 0);
                platform::end_layer(io(state));
                chunk->changes = changes;
            }
            platform::draw_layer(io(state), chunk->layer, to_screen(x), to_screen(y));
        }
    while (cache.chunks.size() + cache.spare.size() > most && !cache.spare.empty()) {
        platform::free_layer(io(state), cache.spare.back());
        cache.spare.pop_back();
    }
    draw_animated_tiles(state, origin);
    return true;
}

}  // namespace

// The screen is black below the tile layer (the draw hook fills it first), so a chunk composed
// over black and copied as it is shows exactly what its tiles drawn one by one would.
void draw_tiles(GameState& state) {
    if (!draw_cached_tiles(state)) draw_every_tile(state);
}

void draw_world(GameState& state) {
    draw_tiles(state);
    draw_enemies(state);
    draw_text_above_q_tiles(state);
    draw_text_above_w_tiles(state);
    draw_text_above_y_tiles(state);
    draw_text_above_r_tiles(state);
}

void draw_play_field(GameState& state) {
    draw_world(state);
    if (character_visible(state))
        platform::draw_picture_centred(io(state), state.character.image, state.character.x, state.character.y);
    draw_hud(state);
}
