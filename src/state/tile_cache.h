#pragma once
// The view's cache of the static tile layer: square chunks of the grid, each composed once into a
// layer of the platform and copied every frame, composed again only when a cell of it changes.
// Only the chunks near the view are kept, so the memory stays bounded whatever the level's size.
// Only the view reads or writes it; the type sits here because GameState holds it.

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "state/grid.h"

// One chunk is change_block x change_block cells, so the grid's change counts say when it is stale.
inline constexpr int chunk_cells = change_block;
inline constexpr int chunk_pixels = chunk_cells * tile_size;

struct CachedChunk {
    long long row = 0;  // in chunks
    long long col = 0;
    platform::Layer layer;
    std::uint32_t changes = 0;  // the block's change count it was composed at
    bool near = false;          // near the view in the last frame drawn
};

struct TileCache {
    bool enabled = true;  // false: every tile is drawn every frame (the platform may also have no layers)
    platform::Platform* owner = nullptr;  // the platform the layers belong to
    std::uint64_t grid = 0;               // the identity of the grid the chunks show
    std::size_t widest_row = 0;
    std::vector<CachedChunk> chunks;
    std::vector<platform::Layer> spare;  // layers of chunks that left the view, for reuse
    // How far past its cell, right and down, the largest tile picture reaches, in whole cells:
    // a chunk shows those of the cells up to this far above and left of it that reach into it.
    // Found once for the platform that draws.
    bool reach_known = false;
    int reach_cols = 0, reach_rows = 0;
    bool animated_oversized = false;  // a coin or torch picture larger than its cell: no cache
};
