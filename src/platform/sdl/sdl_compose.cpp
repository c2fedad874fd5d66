// The software renderer's frame made from blocks: see BlockComposer in sdl_state.h. Each block is
// blended with SDL's own blit from the same pixels SDL's renderer would copy, so the picture is
// SDL's to the pixel; what is new is only that a block made once is kept.

#include <algorithm>
#include <cstring>

#include "platform/sdl/sdl_state.h"

namespace platform::sdl {

namespace {

constexpr int SIDE = BlockComposer::SIDE;

int floor_div(int value, int by) {
    return value >= 0 ? value / by : -((-value + by - 1) / by);
}

int positive_mod(int value, int by) {
    return ((value % by) + by) % by;
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

// What a sprite copies: its source part and where it lands.
SDL_Rect source_of(const ScreenDraw& d) {
    return SDL_RectEmpty(&d.source) ? SDL_Rect{0, 0, d.pixels->w, d.pixels->h} : d.source;
}

}  // namespace

void BlockComposer::clear() {
    target_.reset();
    entries_.clear();
    free_.clear();
    by_hash_.clear();
}

const Uint32* BlockComposer::block_pixels(Platform& p, SDL_Surface* surface, const std::vector<ScreenDraw>& draws,
                                          std::size_t b, int left, int top, std::size_t scratch_slot,
                                          bool only_kept) {
    const int base = base_[b];
    const Uint32 fill = fill_block_.empty() ? 0 : fill_block_[0];
    const std::size_t first = first_[b], last = first_[b + 1];
    if (first == last) return base >= 0 ? p.blocks.block(base) : fill_block_.data();

    // The key: the base, then each sprite's pixels, part and place within the block.
    key_.clear();
    key_.push_back(base >= 0 ? std::uint64_t{static_cast<std::uint32_t>(base)} << 32 | p.blocks.generation(base)
                             : std::uint64_t{1} << 63 | fill);
    for (std::size_t k = first; k < last; ++k) {
        const ScreenDraw& d = draws[sprites_[k]];
        const SDL_Rect s = source_of(d);
        key_.push_back(d.pixels_serial);
        key_.push_back(std::uint64_t{static_cast<std::uint32_t>(s.x)} << 32 | static_cast<std::uint32_t>(s.y));
        key_.push_back(std::uint64_t{static_cast<std::uint32_t>(s.w)} << 32 | static_cast<std::uint32_t>(s.h));
        key_.push_back(std::uint64_t{static_cast<std::uint32_t>(d.target.x - left)} << 32 |
                       static_cast<std::uint32_t>(d.target.y - top));
    }
    std::uint64_t hash = 0;
    for (const std::uint64_t v : key_) hash = mix(hash, v);
    const auto [from, to] = by_hash_.equal_range(hash);
    for (auto it = from; it != to; ++it)
        if (entries_[it->second].key == key_) {
            entries_[it->second].used = frame_;
            return entries_[it->second].pixels.data();
        }
    if (only_kept) return nullptr;

    // Kept, while there is room; else for this frame only.
    Uint32* out = nullptr;
    if (kept() < KEPT_LIMIT) {
        std::size_t slot = 0;
        if (!free_.empty()) {
            slot = free_.back();
            free_.pop_back();
        } else {
            slot = entries_.size();
            entries_.emplace_back();
        }
        Entry& entry = entries_[slot];
        entry.key = key_;
        entry.pixels.resize(PixelBlocks::PIXELS);
        entry.used = frame_;
        by_hash_.emplace(hash, slot);
        out = entry.pixels.data();
    } else {
        out = scratch_.data() + scratch_slot * PixelBlocks::PIXELS;
    }

    // Blended with SDL's blit into a block of the window's format. One surface serves every block,
    // so SDL keeps each sprite's blit set up from one block to the next.
    if (base >= 0)
        std::memcpy(out, p.blocks.block(base), PixelBlocks::PIXELS * sizeof(Uint32));
    else
        std::fill(out, out + PixelBlocks::PIXELS, fill);
    if (!target_ || target_->format->format != surface->format->format)
        target_.reset(SDL_CreateRGBSurfaceWithFormatFrom(out, SIDE, SIDE, 32, SIDE * 4, surface->format->format));
    if (!target_) return nullptr;
    target_->pixels = out;
    for (std::size_t k = first; k < last; ++k) {
        const ScreenDraw& d = draws[sprites_[k]];
        SDL_Rect s = source_of(d), at{d.target.x - left, d.target.y - top, s.w, s.h};
        SDL_BlitSurface(const_cast<SDL_Surface*>(d.pixels), &s, target_.get(), &at);
    }
    return out;
}

bool BlockComposer::compose(Platform& p, SDL_Surface* surface, const std::vector<ScreenDraw>& draws,
                            const std::vector<SDL_Rect>& areas, bool whole) {
    if (draws.empty() || draws.front().texture || !surface || surface->format->BytesPerPixel != 4 ||
        SDL_MUSTLOCK(surface))
        return false;
    const Uint32 format = surface->format->format;

    // The grid: that of the first layer copied; every layer must lie on it, whole blocks of it.
    // Pictures may lie anywhere, but a picture on the grid makes a block kept for every place it
    // recurs.
    int grid_x = 0, grid_y = 0;
    bool grid_found = false;
    for (std::size_t i = 1; i < draws.size(); ++i) {
        const ScreenDraw& d = draws[i];
        if (d.layer > 0) {
            if (d.layer > static_cast<int>(p.layers.size())) return false;
            const Layer& layer = p.layers[static_cast<std::size_t>(d.layer - 1)];
            const SDL_Rect s = SDL_RectEmpty(&d.source) ? SDL_Rect{0, 0, layer.width, layer.height} : d.source;
            if (layer.blocks.empty() || layer.texture.get() != d.texture || layer.format != format || !d.opaque ||
                s.w != d.target.w || s.h != d.target.h || s.x % SIDE || s.y % SIDE || s.w % SIDE || s.h % SIDE ||
                s.x < 0 || s.y < 0 || s.x + s.w > layer.width || s.y + s.h > layer.height)
                return false;
            const int gx = positive_mod(d.target.x, SIDE), gy = positive_mod(d.target.y, SIDE);
            if (!grid_found) {
                grid_x = gx;
                grid_y = gy;
                grid_found = true;
            } else if (gx != grid_x || gy != grid_y) {
                return false;
            }
        } else {
            if (!d.pixels || d.pixels_serial == 0) return false;
            const SDL_Rect s = source_of(d);
            if (s.w != d.target.w || s.h != d.target.h) return false;
        }
    }

    // Without layers (every tile drawn as a picture), the grid of the first picture: the tiles'.
    for (std::size_t i = 1; i < draws.size() && !grid_found; ++i) {
        grid_x = positive_mod(draws[i].target.x, SIDE);
        grid_y = positive_mod(draws[i].target.y, SIDE);
        grid_found = true;
    }

    // Block (0, 0) starts at or left of and above the screen's corner.
    const int left0 = grid_x > 0 ? grid_x - SIDE : 0, top0 = grid_y > 0 ? grid_y - SIDE : 0;
    const int cols = (surface->w - left0 + SIDE - 1) / SIDE, rows = (surface->h - top0 + SIDE - 1) / SIDE;
    const auto blocks = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
    ++frame_;
    base_.assign(blocks, -1);
    base_draw_.assign(blocks, 0);
    first_.assign(blocks + 1, 0);
    made_.assign(blocks, nullptr);
    const Uint32 fill = SDL_MapRGBA(surface->format, static_cast<Uint8>(draws.front().color >> 16),
                                    static_cast<Uint8>(draws.front().color >> 8),
                                    static_cast<Uint8>(draws.front().color), 255);
    if (fill_block_.size() != PixelBlocks::PIXELS || fill_block_[0] != fill) fill_block_.assign(PixelBlocks::PIXELS, fill);

    // The blocks a rectangle of the screen touches, as ranges of columns and rows.
    const SDL_Rect screen{0, 0, surface->w, surface->h};
    const auto span = [&](const SDL_Rect& r, int& c0, int& c1, int& r0, int& r1) {
        SDL_Rect v;
        if (!SDL_IntersectRect(&r, &screen, &v)) return false;
        c0 = floor_div(v.x - left0, SIDE);
        c1 = floor_div(v.x + v.w - 1 - left0, SIDE);
        r0 = floor_div(v.y - top0, SIDE);
        r1 = floor_div(v.y + v.h - 1 - top0, SIDE);
        return true;
    };
    // The layers: the last to cover a block is its base, and hides the sprites drawn before it.
    for (std::size_t i = 1; i < draws.size(); ++i) {
        const ScreenDraw& d = draws[i];
        int c0 = 0, c1 = -1, r0 = 0, r1 = -1;
        if (d.layer == 0 || !span(d.target, c0, c1, r0, r1)) continue;
        const Layer& layer = p.layers[static_cast<std::size_t>(d.layer - 1)];
        const int sx = SDL_RectEmpty(&d.source) ? 0 : d.source.x, sy = SDL_RectEmpty(&d.source) ? 0 : d.source.y;
        const int per_row = layer.width / SIDE;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                const int lx = sx + left0 + c * SIDE - d.target.x, ly = sy + top0 + r * SIDE - d.target.y;
                const std::size_t b = static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) +
                                      static_cast<std::size_t>(c);
                base_[b] = layer.blocks[static_cast<std::size_t>((ly / SIDE) * per_row + lx / SIDE)];
                base_draw_[b] = i;
            }
    }
    // The sprites over each block, in the order drawn: counted, then listed.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            for (std::size_t b = 0; b < blocks; ++b) first_[b + 1] += first_[b];
            sprites_.resize(first_[blocks]);
            cursor_.assign(first_.begin(), first_.end() - 1);
        }
        for (std::size_t i = 1; i < draws.size(); ++i) {
            int c0 = 0, c1 = -1, r0 = 0, r1 = -1;
            if (draws[i].layer != 0 || !span(draws[i].target, c0, c1, r0, r1)) continue;
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c) {
                    const std::size_t b = static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) +
                                          static_cast<std::size_t>(c);
                    if (i < base_draw_[b]) continue;
                    if (pass == 0)
                        ++first_[b + 1];
                    else
                        sprites_[cursor_[b]++] = i;
                }
        }
    }

    // Kept blocks not used lately make room once half the room is taken.
    if (kept() > KEPT_LIMIT / 2)
        for (std::size_t slot = 0; slot < entries_.size(); ++slot) {
            Entry& e = entries_[slot];
            if (e.key.empty() || e.used + 1 >= frame_) continue;
            std::uint64_t hash = 0;
            for (const std::uint64_t v : e.key) hash = mix(hash, v);
            const auto [from, to] = by_hash_.equal_range(hash);
            for (auto it = from; it != to; ++it)
                if (it->second == slot) {
                    by_hash_.erase(it);
                    break;
                }
            e.key.clear();  // its pixels' room stays, for the next block kept there
            free_.push_back(slot);
        }

    // Damage is drawn this way only where most of the blocks it needs are kept already: a block
    // blended anew costs its whole 64 x 64 pixels however little of it is damaged, where SDL
    // would blend only the damaged part.
    if (!whole) {
        std::int64_t damaged = 0, anew = 0;
        looked_.assign(blocks, 0);
        for (const SDL_Rect& wanted : areas) {
            SDL_Rect area;
            if (!SDL_IntersectRect(&wanted, &screen, &area)) continue;
            damaged += std::int64_t{area.w} * area.h;
            int c0 = 0, c1 = -1, r0 = 0, r1 = -1;
            span(area, c0, c1, r0, r1);
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c) {
                    const std::size_t b =
                        static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c);
                    if (looked_[b]) continue;
                    looked_[b] = 1;
                    made_[b] = block_pixels(p, surface, draws, b, left0 + c * SIDE, top0 + r * SIDE, 0, true);
                    if (!made_[b]) anew += static_cast<std::int64_t>(PixelBlocks::PIXELS);
                }
        }
        if (anew > 2 * damaged) return false;
    }

    // Each area, band by band of blocks: the band's blocks made, then its rows put together and
    // written.
    scratch_.resize(static_cast<std::size_t>(cols) * PixelBlocks::PIXELS);
    for (const SDL_Rect& wanted : areas) {
        SDL_Rect area;
        if (!SDL_IntersectRect(&wanted, &screen, &area)) continue;
        int c0 = 0, c1 = -1, r0 = 0, r1 = -1;
        span(area, c0, c1, r0, r1);
        for (int r = r0; r <= r1; ++r) {
            const int top = top0 + r * SIDE;
            for (int c = c0; c <= c1; ++c) {
                const std::size_t b =
                    static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c);
                if (!made_[b]) {
                    made_[b] = block_pixels(p, surface, draws, b, left0 + c * SIDE, top, static_cast<std::size_t>(c), false);
                    if (!made_[b]) return false;
                    if (made_[b] >= scratch_.data() && made_[b] < scratch_.data() + scratch_.size())
                        in_scratch_.push_back(b);
                }
            }
            // Straight from the blocks, which stay in the cache, row by row into the surface.
            const int y0 = std::max(area.y, top), y1 = std::min(area.y + area.h, top + SIDE);
            for (int c = c0; c <= c1; ++c) {
                const int left = left0 + c * SIDE;
                const int x0 = std::max(area.x, left), x1 = std::min(area.x + area.w, left + SIDE);
                const std::size_t b =
                    static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c);
                const auto bytes = static_cast<std::size_t>(x1 - x0) * sizeof(Uint32);
                const Uint32* from = made_[b] + (y0 - top) * SIDE + (x0 - left);
                auto* to = static_cast<unsigned char*>(surface->pixels) + static_cast<std::ptrdiff_t>(y0) * surface->pitch +
                           static_cast<std::ptrdiff_t>(x0) * 4;
                for (int y = y0; y < y1; ++y, from += SIDE, to += surface->pitch) std::memcpy(to, from, bytes);
            }
            // A block made for this frame only gives its room to the next band's.
            for (const std::size_t b : in_scratch_) made_[b] = nullptr;
            in_scratch_.clear();
        }
    }
    return true;
}

}  // namespace platform::sdl
