// The software renderer's frame made from blocks: see BlockComposer in sdl_state.h. Each block is
// blended with SDL's own blit from the same pixels SDL's renderer would copy, so the picture is
// SDL's to the pixel; what is new is only that a block made once is kept.

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/sdl/sdl_rows.h"
#include "platform/sdl/sdl_state.h"

namespace platform::sdl {

namespace {

constexpr int SIDE = BlockComposer::SIDE;
// Rows of a composed area at least this wide go out streamed.
constexpr int STREAMED_ROW = 4 * SIDE;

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

// The part of it that can change a pixel, of the source: it lands at the draw's changes().
SDL_Rect blended_source(const ScreenDraw& d) {
    const SDL_Rect s = source_of(d), to = d.changes();
    return {s.x + to.x - d.target.x, s.y + to.y - d.target.y, to.w, to.h};
}

// SDL's blend of a 32-bit picture with its alpha in the top byte onto a 32-bit surface, with the
// same integer steps, four pixels at a time: red and blue as one pair (`swap`: the picture's red
// and blue lie the other way round), green alone, the surface's alpha as SDL carries it. Used only
// where it was seen to give SDL's own pixels (see BlockComposer::fast_blend).
#if defined(__SSE2__)
inline __m128i low_products(__m128i a, __m128i b) {
    const __m128i even = _mm_mul_epu32(a, b), odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}
#endif

inline Uint32 blend_one(Uint32 s, Uint32 d, bool swap) {
    const Uint32 a = s >> 24;
    if (a == 0) return d;
    const Uint32 g = s & 0xFF00;
    Uint32 rb = s & 0xFF00FF;
    if (swap) rb = (rb << 16) | (rb >> 16);
    if (a == 0xFF) return rb | g | 0xFF000000u;
    const Uint32 drb = d & 0xFF00FF, dg = d & 0xFF00;
    const Uint32 out_rb = ((((rb - drb) * a) >> 8) + drb) & 0xFF00FF;
    const Uint32 out_g = ((((g - dg) * a) >> 8) + dg) & 0xFF00;
    const Uint32 out_a = (((d >> 24) * (a ^ 0xFF)) >> 8) + a;
    return out_rb | out_g | out_a << 24;
}

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define FF_BLEND_AVX2 1
// The same steps, eight pixels at a time, on a processor that has AVX2; returns the pixels made.
__attribute__((target("avx2"))) int blend_row_avx2(Uint32* to, const Uint32* from, int count, bool swap) {
    const __m256i mask_rb = _mm256_set1_epi32(0xFF00FF), mask_g = _mm256_set1_epi32(0xFF00);
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi32(0xFF);
    const __m256i top = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        const __m256i a = _mm256_srli_epi32(s, 24);
        const __m256i none = _mm256_cmpeq_epi32(a, zero);
        if (_mm256_movemask_epi8(none) == -1) continue;  // wholly transparent: left as it is
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + i));
        __m256i rb = _mm256_and_si256(s, mask_rb);
        if (swap) rb = _mm256_or_si256(_mm256_slli_epi32(rb, 16), _mm256_srli_epi32(rb, 16));
        const __m256i g = _mm256_and_si256(s, mask_g);
        const __m256i drb = _mm256_and_si256(d, mask_rb), dg = _mm256_and_si256(d, mask_g);
        const __m256i out_rb = _mm256_and_si256(
            _mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(rb, drb), a), 8), drb), mask_rb);
        const __m256i out_g = _mm256_and_si256(
            _mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(g, dg), a), 8), dg), mask_g);
        const __m256i out_a = _mm256_slli_epi32(
            _mm256_add_epi32(
                _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(d, 24), _mm256_xor_si256(a, full)), 8), a),
            24);
        const __m256i opaque = _mm256_cmpeq_epi32(a, full);
        const __m256i mixed = _mm256_or_si256(_mm256_or_si256(out_rb, out_g), out_a);
        const __m256i solid = _mm256_or_si256(_mm256_or_si256(rb, g), top);
        const __m256i made = _mm256_blendv_epi8(mixed, solid, opaque);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), _mm256_blendv_epi8(made, d, none));
    }
    return i;
}

const bool HAS_AVX2 = [] {
    __builtin_cpu_init();  // this runs among the static constructors
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

void blend_row(Uint32* to, const Uint32* from, int count, bool swap) {
    int i = 0;
#if defined(FF_BLEND_AVX2)
    if (HAS_AVX2) i = blend_row_avx2(to, from, count, swap);
#endif
#if defined(__SSE2__)
    from += i;  // what the wider loop left
    to += i;
    count -= i;
    i = 0;
    const __m128i mask_rb = _mm_set1_epi32(0xFF00FF), mask_g = _mm_set1_epi32(0xFF00), zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(0xFF), top = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i a = _mm_srli_epi32(s, 24);
        const __m128i none = _mm_cmpeq_epi32(a, zero);
        if (_mm_movemask_epi8(none) == 0xFFFF) continue;  // wholly transparent: left as it is
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
        __m128i rb = _mm_and_si128(s, mask_rb);
        if (swap) rb = _mm_or_si128(_mm_slli_epi32(rb, 16), _mm_srli_epi32(rb, 16));
        const __m128i g = _mm_and_si128(s, mask_g);
        const __m128i drb = _mm_and_si128(d, mask_rb), dg = _mm_and_si128(d, mask_g);
        const __m128i out_rb = _mm_and_si128(
            _mm_add_epi32(_mm_srli_epi32(low_products(_mm_sub_epi32(rb, drb), a), 8), drb), mask_rb);
        const __m128i out_g =
            _mm_and_si128(_mm_add_epi32(_mm_srli_epi32(low_products(_mm_sub_epi32(g, dg), a), 8), dg), mask_g);
        const __m128i out_a = _mm_slli_epi32(
            _mm_add_epi32(_mm_srli_epi32(low_products(_mm_srli_epi32(d, 24), _mm_xor_si128(a, full)), 8), a), 24);
        const __m128i opaque = _mm_cmpeq_epi32(a, full);
        const __m128i mixed = _mm_or_si128(_mm_or_si128(out_rb, out_g), out_a);
        const __m128i solid = _mm_or_si128(_mm_or_si128(rb, g), top);
        const __m128i made = _mm_or_si128(_mm_and_si128(opaque, solid), _mm_andnot_si128(opaque, mixed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm_or_si128(_mm_and_si128(none, d), _mm_andnot_si128(none, made)));
    }
#endif
    for (; i < count; ++i) to[i] = blend_one(from[i], to[i], swap);
}

// The part `from` of `source` blended onto `target` at (x, y), within `clip`.
void blend(const SDL_Surface* source, SDL_Rect from, SDL_Surface* target, int x, int y, const SDL_Rect& clip,
           bool swap) {
    // Clipped to the picture first, as SDL's blit is.
    const SDL_Rect whole{0, 0, source->w, source->h};
    SDL_Rect inside;
    if (!SDL_IntersectRect(&from, &whole, &inside)) return;
    x += inside.x - from.x;
    y += inside.y - from.y;
    from = inside;
    SDL_Rect to{x, y, from.w, from.h}, shown;
    if (!SDL_IntersectRect(&to, &clip, &shown)) return;
    from.x += shown.x - x;
    from.y += shown.y - y;
    for (int row = 0; row < shown.h; ++row)
        blend_row(reinterpret_cast<Uint32*>(static_cast<unsigned char*>(target->pixels) +
                                            static_cast<std::ptrdiff_t>(shown.y + row) * target->pitch) +
                      shown.x,
                  reinterpret_cast<const Uint32*>(static_cast<const unsigned char*>(source->pixels) +
                                                  static_cast<std::ptrdiff_t>(from.y + row) * source->pitch) +
                      from.x,
                  shown.w, swap);
}

}  // namespace

bool BlockComposer::fast_blend(const SDL_Surface* source, Uint32 target_format, bool& swap) {
    const SDL_PixelFormat* const f = source->format;
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    Uint8 r = 0, g = 0, b = 0, alpha = 0;
    if (f->BytesPerPixel != 4 || f->Amask != 0xFF000000u || f->Gmask != 0xFF00 ||
        SDL_GetSurfaceBlendMode(const_cast<SDL_Surface*>(source), &mode) != 0 || mode != SDL_BLENDMODE_BLEND ||
        SDL_GetSurfaceColorMod(const_cast<SDL_Surface*>(source), &r, &g, &b) != 0 || (r & g & b) != 0xFF ||
        SDL_GetSurfaceAlphaMod(const_cast<SDL_Surface*>(source), &alpha) != 0 || alpha != 0xFF ||
        SDL_HasSurfaceRLE(const_cast<SDL_Surface*>(source)))
        return false;
    // Whether this pair of formats blends as SDL does, tried once: every alpha over a spread of
    // colours, blended by SDL and by the loop above.
    for (const FastBlend& known : fast_blends_)
        if (known.source == f->format && known.target == target_format) {
            swap = known.swap;
            return known.same;
        }
    FastBlend tried{f->format, target_format, f->Rmask != 0xFF, false};
    constexpr int SIZE = 256;
    SurfacePtr from(SDL_CreateRGBSurfaceWithFormat(0, SIZE, SIZE, 32, f->format));
    SurfacePtr by_sdl(SDL_CreateRGBSurfaceWithFormat(0, SIZE, SIZE, 32, target_format));
    SurfacePtr by_us(SDL_CreateRGBSurfaceWithFormat(0, SIZE, SIZE, 32, target_format));
    const SDL_PixelFormat* const t = by_sdl ? by_sdl->format : nullptr;
    if (from && by_sdl && by_us && t->BytesPerPixel == 4 && (f->Rmask == t->Rmask || f->Rmask == t->Bmask) &&
        f->Gmask == t->Gmask && (f->Bmask == t->Bmask || f->Bmask == t->Rmask) && f->Rmask != f->Bmask) {
        tried.swap = f->Rmask != t->Rmask;
        std::uint32_t seed = 0x2545F491u;
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x) {
                seed = seed * 1664525u + 1013904223u;
                static_cast<Uint32*>(from->pixels)[y * from->pitch / 4 + x] =
                    (seed & 0x00FFFFFFu) | static_cast<Uint32>((x + y * 7) & 0xFF) << 24;
                seed = seed * 1664525u + 1013904223u;
                static_cast<Uint32*>(by_sdl->pixels)[y * by_sdl->pitch / 4 + x] = seed;
                static_cast<Uint32*>(by_us->pixels)[y * by_us->pitch / 4 + x] = seed;
            }
        SDL_SetSurfaceBlendMode(from.get(), SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceRLE(from.get(), 0);
        SDL_Rect at{0, 0, SIZE, SIZE};
        if (SDL_BlitSurface(from.get(), nullptr, by_sdl.get(), &at) == 0) {
            blend(from.get(), {0, 0, SIZE, SIZE}, by_us.get(), 0, 0, {0, 0, SIZE, SIZE}, tried.swap);
            tried.same = true;
            for (int y = 0; y < SIZE && tried.same; ++y)
                tried.same = std::memcmp(static_cast<const unsigned char*>(by_sdl->pixels) + y * by_sdl->pitch,
                                         static_cast<const unsigned char*>(by_us->pixels) + y * by_us->pitch,
                                         SIZE * 4) == 0;
        }
    }
    fast_blends_.push_back(tried);
    swap = tried.swap;
    return tried.same;
}

void BlockComposer::clear() {
    target_.reset();
    entries_.clear();
    free_.clear();
    slots_.clear();
}

void BlockComposer::index(std::uint64_t hash, std::size_t entry) {
    if (slots_.empty()) slots_.resize(SLOTS);
    std::size_t i = hash & (SLOTS - 1);
    while (slots_[i].entry != 0) i = (i + 1) & (SLOTS - 1);
    slots_[i] = {hash, static_cast<std::uint32_t>(entry + 1)};
}

void BlockComposer::unindex(std::size_t entry) {
    std::size_t i = entries_[entry].hash & (SLOTS - 1);
    while (slots_[i].entry != entry + 1) i = (i + 1) & (SLOTS - 1);
    // Later slots of the same run move back into the gap, so no look stops short of its block.
    for (std::size_t j = (i + 1) & (SLOTS - 1); slots_[j].entry != 0; j = (j + 1) & (SLOTS - 1)) {
        const std::size_t home = slots_[j].hash & (SLOTS - 1);
        if (((j - home) & (SLOTS - 1)) >= ((j - i) & (SLOTS - 1))) {
            slots_[i] = slots_[j];
            i = j;
        }
    }
    slots_[i] = {};
}

const Uint32* BlockComposer::find_kept(Platform& p, const std::vector<ScreenDraw>& draws, std::size_t b, int left,
                                       int top) {
    const int base = base_[b];
    const Uint32 fill = fill_block_.empty() ? 0 : fill_block_[0];
    // The key: the base, then each sprite's pixels, part and place within the block.
    key_.clear();
    key_.push_back(base >= 0 ? std::uint64_t{static_cast<std::uint32_t>(base)} << 32 | p.blocks.generation(base)
                             : std::uint64_t{1} << 63 | fill);
    for (std::size_t k = first_[b]; k < first_[b + 1]; ++k) {
        const ScreenDraw& d = draws[sprites_[k]];
        const SDL_Rect s = blended_source(d), &to = d.changes();
        key_.push_back(d.pixels_serial);
        key_.push_back(std::uint64_t{static_cast<std::uint32_t>(s.x)} << 32 | static_cast<std::uint32_t>(s.y));
        key_.push_back(std::uint64_t{static_cast<std::uint32_t>(s.w)} << 32 | static_cast<std::uint32_t>(s.h));
        key_.push_back(std::uint64_t{static_cast<std::uint32_t>(to.x - left)} << 32 |
                       static_cast<std::uint32_t>(to.y - top));
    }
    std::uint64_t h = 0;
    for (const std::uint64_t v : key_) h = mix(h, v);
    h ^= h >> 33;  // the low bits pick the slot: each depends on every bit of the key
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    hash_ = h;
    if (slots_.empty()) return nullptr;
    for (std::size_t i = h & (SLOTS - 1); slots_[i].entry != 0; i = (i + 1) & (SLOTS - 1)) {
        if (slots_[i].hash != h) continue;
        Entry& entry = entries_[slots_[i].entry - 1];
        if (entry.key == key_) {
            entry.used = frame_;
            return room_.data() + (slots_[i].entry - 1) * PixelBlocks::PIXELS;
        }
    }
    return nullptr;
}

const Uint32* BlockComposer::make_block(Platform& p, const std::vector<ScreenDraw>& draws, std::size_t b, int left,
                                        int top, const SDL_Rect& part, Uint32* scratch) {
    const int base = base_[b];
    const bool whole = part.w == SIDE && part.h == SIDE;
    // A whole block is kept (under the key find_kept left), while there is room; a part of one,
    // or a block with no room left, is for this frame only.
    Uint32* out = scratch;
    if (whole && kept() < limit_) {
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
        entry.hash = hash_;
        entry.used = frame_;
        index(hash_, slot);
        out = room_.data() + slot * PixelBlocks::PIXELS;
    }

    // Blended with SDL's blit into a block of the window's format. One surface serves every block,
    // so SDL keeps each sprite's blit set up from one block to the next; a part is the surface's
    // clip, which leaves every pixel within it as the whole block has it.
    const Uint32* from = base >= 0 ? p.blocks.block(base) : fill_block_.data();
    for (int y = part.y; y < part.y + part.h; ++y)
        std::memcpy(out + y * SIDE + part.x, from + y * SIDE + part.x, static_cast<std::size_t>(part.w) * sizeof(Uint32));
    target_->pixels = out;
    SDL_SetClipRect(target_.get(), &part);
    for (std::size_t k = first_[b]; k < first_[b + 1]; ++k) {
        const ScreenDraw& d = draws[sprites_[k]];
        SDL_Rect s = blended_source(d), at{d.changes().x - left, d.changes().y - top, s.w, s.h};
        bool swap = false;
        if (fast_blend(d.pixels, target_->format->format, swap))
            blend(d.pixels, s, target_.get(), at.x, at.y, part, swap);
        else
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
    if (limit_ == 0) {
        // Written through now, so that it is the process's memory from the first frame on.
        limit_ = std::clamp<std::size_t>(2 * static_cast<std::size_t>(cols + 1) * static_cast<std::size_t>(rows + 1), 64,
                                         KEPT_LIMIT);
        room_.assign(limit_ * PixelBlocks::PIXELS, 0);
    }
    ++frame_;
    base_.assign(blocks, -1);
    base_draw_.assign(blocks, 0);
    first_.assign(blocks + 1, 0);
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
            if (draws[i].layer != 0 || !span(draws[i].changes(), c0, c1, r0, r1)) continue;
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
    if (kept() > limit_ / 2)
        for (std::size_t slot = 0; slot < entries_.size(); ++slot) {
            Entry& e = entries_[slot];
            if (e.key.empty() || e.used + 1 >= frame_) continue;
            unindex(slot);
            e.key.clear();  // its pixels' room stays, for the next block kept there
            free_.push_back(slot);
        }

    // Band by band of blocks: the part of each block the areas need, the blocks made, then the
    // areas' rows written. A block already kept is copied; else a block needed whole is blended and
    // kept, and of one needed in part only that part is blended, for this frame: a sprite walking
    // over a block rarely makes the same block twice, and blending (and keeping) the whole block
    // would cost its undamaged part too.
    int band_first = rows, band_last = -1;
    for (const SDL_Rect& wanted : areas) {
        int c0 = 0, c1 = -1, r0 = 0, r1 = -1;
        if (!span(wanted, c0, c1, r0, r1)) continue;
        band_first = std::min(band_first, r0);
        band_last = std::max(band_last, r1);
    }
    scratch_.resize(static_cast<std::size_t>(cols) * PixelBlocks::PIXELS);
    if (!target_ || target_->format->format != format)
        target_.reset(SDL_CreateRGBSurfaceWithFormatFrom(scratch_.data(), SIDE, SIDE, 32, SIDE * 4, format));
    if (!target_) return false;
    made_.assign(static_cast<std::size_t>(cols), nullptr);
    needed_.assign(static_cast<std::size_t>(cols), SDL_Rect{});
    for (int r = band_first; r <= band_last; ++r) {
        const int top = top0 + r * SIDE;
        const SDL_Rect band{0, std::max(top, 0), surface->w, std::min(top + SIDE, surface->h) - std::max(top, 0)};
        touched_.clear();
        for (const SDL_Rect& wanted : areas) {
            SDL_Rect area;
            if (!SDL_IntersectRect(&wanted, &band, &area)) continue;
            int c0 = 0, c1 = -1, r0 = 0, r1 = -1;
            span(area, c0, c1, r0, r1);
            for (int c = c0; c <= c1; ++c) {
                const int left = left0 + c * SIDE;
                const int x0 = std::max(area.x, left) - left, x1 = std::min(area.x + area.w, left + SIDE) - left;
                const SDL_Rect part{x0, area.y - top, x1 - x0, area.h};
                SDL_Rect& need = needed_[static_cast<std::size_t>(c)];
                if (SDL_RectEmpty(&need)) {
                    need = part;
                    touched_.push_back(static_cast<std::size_t>(c));
                } else {
                    SDL_UnionRect(&need, &part, &need);
                }
            }
        }
        for (const std::size_t c : touched_) {
            const std::size_t b = static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + c;
            const int left = left0 + static_cast<int>(c) * SIDE;
            SDL_Rect& need = needed_[c];
            const Uint32*& made = made_[c];
            if (first_[b] == first_[b + 1]) {
                made = base_[b] >= 0 ? p.blocks.block(base_[b]) : fill_block_.data();
            } else if (!(made = find_kept(p, draws, b, left, top))) {
                if (whole) need = {0, 0, SIDE, SIDE};
                made = make_block(p, draws, b, left, top, need, scratch_.data() + c * PixelBlocks::PIXELS);
            }
            need = {};
        }
        // From the blocks into the surface, row by row: a wide row is put together in the cache
        // and streamed out whole (see write_row), as the layers' own copies are; a narrow one is
        // copied piece by piece, where streaming part of a line of the cache would cost more.
        for (const SDL_Rect& wanted : areas) {
            SDL_Rect area;
            if (!SDL_IntersectRect(&wanted, &band, &area)) continue;
            int c0 = 0, c1 = -1, r0 = 0, r1 = -1;
            span(area, c0, c1, r0, r1);
            const bool stream = area.w >= STREAMED_ROW;
            if (stream) row_.resize(static_cast<std::size_t>(surface->w));
            for (int y = area.y; y < area.y + area.h; ++y) {
                auto* const to = reinterpret_cast<Uint32*>(static_cast<unsigned char*>(surface->pixels) +
                                                           static_cast<std::ptrdiff_t>(y) * surface->pitch);
                Uint32* const into = stream ? row_.data() : to;
                for (int c = c0; c <= c1; ++c) {
                    const int left = left0 + c * SIDE;
                    const int x0 = std::max(area.x, left), x1 = std::min(area.x + area.w, left + SIDE);
                    const Uint32* from = made_[static_cast<std::size_t>(c)] + (y - top) * SIDE + (x0 - left);
                    copy_pixels(into + x0, from, x1 - x0);
                }
                if (stream) write_row(to + area.x, row_.data() + area.x, area.w);
            }
        }
    }
    rows_written();
    return true;
}

}  // namespace platform::sdl
