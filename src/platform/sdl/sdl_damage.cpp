// What a frame changes of the picture on screen: a scrolled play frame is the last one moved by
// the camera's step, with the strips the move uncovers and whatever changed drawn anew.
//
// A draw of the next frame that is a draw of the shown one moved with the picture (the same
// texture, unchanged, the same part of it, the target moved by the step) leaves the same pixels
// where it lands, as long as the draws both frames hold keep their order. Everything else is
// damage: where each unmatched draw was, moved, and where it is. The places are marked on a grid
// of small cells, so the work grows with the draws and the screen's cells, never with their pairs.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

#include "platform/sdl/sdl_state.h"

namespace platform::sdl {

namespace {

bool scaled(const ScreenDraw& draw) {
    int width = 0, height = 0;
    if (!SDL_RectEmpty(&draw.source)) {
        width = draw.source.w;
        height = draw.source.h;
    } else if (SDL_QueryTexture(draw.texture, nullptr, nullptr, &width, &height) != 0) {
        return true;
    }
    return width != draw.target.w || height != draw.target.h;
}

SDL_Rect moved(SDL_Rect rect, SDL_Point by) {
    rect.x += by.x;
    rect.y += by.y;
    return rect;
}

// What a copy makes, as a number: equal copies have equal numbers.
std::uint64_t key_hash(const SDL_Texture* texture, const SDL_Rect& source, const SDL_Rect& target) {
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(texture);
    for (const int v : {source.x, source.y, source.w, source.h, target.x, target.y, target.w, target.h})
        h = (h ^ static_cast<std::uint32_t>(v)) * 0x100000001B3ull;
    return h ^ (h >> 29);
}

// The screen in cells of CELL x CELL pixels; a place marked damaged is drawn whole cell by cell.
constexpr int CELL = 4;

}  // namespace

void DamageGrid::reset(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    cols_ = (width + CELL - 1) / CELL;
    rows_ = (height + CELL - 1) / CELL;
    words_ = (static_cast<std::size_t>(cols_) + 63) / 64;
    cells_.assign(words_ * static_cast<std::size_t>(rows_), 0);
    top_ = std::numeric_limits<int>::max();
    bottom_ = 0;
}

void DamageGrid::mark(const SDL_Rect& rect) {
    const SDL_Rect screen{0, 0, width_, height_};
    SDL_Rect r;
    if (!SDL_IntersectRect(&rect, &screen, &r)) return;
    // The cells [x0, x1) of rows [y0, y1), set word by word: a sprite is a few words a row.
    const int x0 = r.x / CELL, y0 = r.y / CELL, x1 = (r.x + r.w - 1) / CELL + 1, y1 = (r.y + r.h - 1) / CELL + 1;
    const auto w0 = static_cast<std::size_t>(x0) / 64, w1 = static_cast<std::size_t>(x1 - 1) / 64;
    const std::uint64_t first = ~std::uint64_t{0} << (x0 % 64);
    const std::uint64_t last = ~std::uint64_t{0} >> (63 - (x1 - 1) % 64);
    for (int y = y0; y < y1; ++y) {
        std::uint64_t* const row = cells_.data() + static_cast<std::size_t>(y) * words_;
        if (w0 == w1) {
            row[w0] |= first & last;
            continue;
        }
        row[w0] |= first;
        for (std::size_t w = w0 + 1; w < w1; ++w) row[w] = ~std::uint64_t{0};
        row[w1] |= last;
    }
    top_ = std::min(top_, y0);
    bottom_ = std::max(bottom_, y1);
}

namespace {

// The first cell at or after `from` whose bit is `set`; `cols` if there is none.
int next_cell(const std::uint64_t* row, std::size_t words, int from, int cols, bool set) {
    auto w = static_cast<std::size_t>(from) / 64;
    if (w >= words) return cols;
    std::uint64_t bits = (set ? row[w] : ~row[w]) & (~std::uint64_t{0} << (from % 64));
    while (bits == 0) {
        if (++w == words) return cols;
        bits = set ? row[w] : ~row[w];
    }
    return std::min(cols, static_cast<int>(w * 64) + __builtin_ctzll(bits));
}

}  // namespace

void DamageGrid::places(std::vector<SDL_Rect>& places) {
    places.clear();
    // Each row's runs of damaged cells; a run equal to one in the row above grows that place down.
    std::vector<std::size_t>& open = open_;  // places reaching the row above, by their left edge
    std::vector<std::size_t>& still_open = still_open_;
    open.clear();
    for (int y = top_; y < bottom_; ++y) {
        std::uint64_t* const row = cells_.data() + static_cast<std::size_t>(y) * words_;
        still_open.clear();
        std::size_t k = 0;
        for (int x = next_cell(row, words_, 0, cols_, true); x < cols_; x = next_cell(row, words_, x, cols_, true)) {
            const int start = x;
            x = next_cell(row, words_, x, cols_, false);
            const int left = start * CELL, right = std::min(x * CELL, width_);
            const int top = y * CELL, bottom = std::min((y + 1) * CELL, height_);
            while (k < open.size() && places[open[k]].x < left) ++k;
            if (k < open.size() && places[open[k]].x == left && places[open[k]].x + places[open[k]].w == right) {
                places[open[k]].h = bottom - places[open[k]].y;
                still_open.push_back(open[k]);
                ++k;
            } else {
                still_open.push_back(places.size());
                places.push_back({left, top, right - left, bottom - top});
            }
        }
        std::fill(row, row + words_, 0);
        std::swap(open, still_open);
    }
    top_ = std::numeric_limits<int>::max();
    bottom_ = 0;
}

std::optional<Damage> DamageFinder::find(const std::vector<ScreenDraw>& shown, const std::vector<ScreenDraw>& next,
                                         const std::vector<SDL_Texture*>& changed, int width, int height) {
    if (shown.empty() || next.empty() || shown.front().texture || next.front().texture ||
        shown.front().color != next.front().color || width <= 0 || height <= 0)
        return std::nullopt;
    // A later fill covers the whole screen; a scaled copy drawn in pieces may not round as it
    // does whole.
    for (std::size_t j = 1; j < shown.size(); ++j)
        if (!shown[j].texture) return std::nullopt;
    for (std::size_t i = 1; i < next.size(); ++i)
        if (!next[i].texture || scaled(next[i])) return std::nullopt;
    std::vector<const SDL_Texture*>& fresh = fresh_;
    fresh.assign(changed.begin(), changed.end());
    std::sort(fresh.begin(), fresh.end());
    const auto is_changed = [&](const SDL_Texture* texture) {
        return std::binary_search(fresh.begin(), fresh.end(), texture);
    };

    // The move: that of the first opaque copy (the background) of the next frame that the shown
    // one also holds, of the same part of the same texture.
    Damage damage;
    {
        std::vector<std::pair<std::uint64_t, std::size_t>>& first_place = shown_at_;
        first_place.clear();
        for (std::size_t j = 1; j < shown.size() && shown[j].opaque; ++j)
            first_place.emplace_back(key_hash(shown[j].texture, shown[j].source, {}), j);
        std::sort(first_place.begin(), first_place.end());
        bool found_one = false;
        for (std::size_t i = 1; i < next.size() && next[i].opaque && !found_one; ++i) {
            const std::uint64_t hash = key_hash(next[i].texture, next[i].source, {});
            for (auto it = std::lower_bound(first_place.begin(), first_place.end(), std::make_pair(hash, std::size_t{0}));
                 it != first_place.end() && it->first == hash; ++it) {
                const ScreenDraw& before = shown[it->second];
                if (before.texture == next[i].texture && SDL_RectEquals(&before.source, &next[i].source)) {
                    damage.shift = {next[i].target.x - before.target.x, next[i].target.y - before.target.y};
                    found_one = true;
                    break;
                }
            }
        }
        // No background of layers (every tile drawn as a picture): the move most of the first
        // draws that both frames hold at the same place in their lists made.
        if (!found_one) {
            std::vector<std::pair<int, int>> votes;
            for (std::size_t i = 1; i < std::min({next.size(), shown.size(), std::size_t{33}}); ++i)
                if (next[i].texture == shown[i].texture && SDL_RectEquals(&next[i].source, &shown[i].source))
                    votes.emplace_back(next[i].target.x - shown[i].target.x, next[i].target.y - shown[i].target.y);
            std::sort(votes.begin(), votes.end());
            std::size_t best = 0;
            for (std::size_t a = 0, b = 0; a < votes.size(); a = b) {
                for (b = a; b < votes.size() && votes[b] == votes[a]; ++b) {
                }
                if (b - a > best) {
                    best = b - a;
                    damage.shift = {votes[a].first, votes[a].second};
                }
            }
        }
    }
    const SDL_Point shift = damage.shift;
    if (std::abs(shift.x) >= width || std::abs(shift.y) >= height) return std::nullopt;

    DamageGrid& grid = grid_;
    grid.reset(width, height);
    // What the move uncovers: strips along the edges, kept out of the grid so that it reads back
    // only the rows that else changed, and cut out of its places afterwards.
    const int strip_left = shift.x > 0 ? shift.x : 0, strip_right = shift.x < 0 ? width + shift.x : width;
    const int strip_top = shift.y > 0 ? shift.y : 0, strip_bottom = shift.y < 0 ? height + shift.y : height;

    // The shown draws by what they become when moved, sorted by a hash of that and then by their
    // place in the list; each next draw takes the first one after the last taken, so the pairs
    // keep their order.
    std::vector<std::pair<std::uint64_t, std::size_t>>& shown_at = shown_at_;
    shown_at.clear();
    for (std::size_t j = 1; j < shown.size(); ++j)
        if (!is_changed(shown[j].texture))
            shown_at.emplace_back(key_hash(shown[j].texture, shown[j].source, moved(shown[j].target, shift)), j);
    std::sort(shown_at.begin(), shown_at.end());
    std::vector<bool>& kept = kept_;
    kept.assign(shown.size(), false);
    std::size_t last = 0;
    for (std::size_t i = 1; i < next.size(); ++i) {
        const ScreenDraw& draw = next[i];
        bool found = false;
        if (!is_changed(draw.texture)) {
            const std::uint64_t hash = key_hash(draw.texture, draw.source, draw.target);
            for (auto it = std::lower_bound(shown_at.begin(), shown_at.end(), std::make_pair(hash, last + 1));
                 it != shown_at.end() && it->first == hash; ++it) {
                const ScreenDraw& before = shown[it->second];
                const SDL_Rect target = moved(before.target, shift);
                if (before.texture == draw.texture && SDL_RectEquals(&before.source, &draw.source) &&
                    SDL_RectEquals(&target, &draw.target)) {
                    last = it->second;
                    kept[last] = true;
                    found = true;
                    break;
                }
            }
        }
        if (!found) grid.mark(draw.changes());
    }
    for (std::size_t j = 1; j < shown.size(); ++j)
        if (!kept[j]) grid.mark(moved(shown[j].changes(), shift));

    grid.places(damage.rects);
    std::erase_if(damage.rects, [&](SDL_Rect& r) {
        const int x0 = std::max(r.x, strip_left), x1 = std::min(r.x + r.w, strip_right);
        const int y0 = std::max(r.y, strip_top), y1 = std::min(r.y + r.h, strip_bottom);
        r = {x0, y0, x1 - x0, y1 - y0};
        return x1 <= x0 || y1 <= y0;
    });
    if (strip_left > 0) damage.rects.push_back({0, 0, strip_left, height});
    if (strip_right < width) damage.rects.push_back({strip_right, 0, width - strip_right, height});
    if (strip_top > 0) damage.rects.push_back({strip_left, 0, strip_right - strip_left, strip_top});
    if (strip_bottom < height)
        damage.rects.push_back({strip_left, strip_bottom, strip_right - strip_left, height - strip_bottom});
    return damage;
}

}  // namespace platform::sdl
