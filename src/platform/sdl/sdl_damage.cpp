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
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/sdl/sdl_state.h"

namespace platform::sdl {

namespace {

// Beyond this share of the screen, drawing the frame whole costs less than the pieces.
constexpr std::int64_t WHOLE_FRAME_NUMERATOR = 1, WHOLE_FRAME_DENOMINATOR = 2;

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

std::int64_t area(const SDL_Rect& r) {
    return std::int64_t{r.w} * r.h;
}

// A copy as the next frame would hold it, moved by the step: what a matching draw must equal.
struct CopyKey {
    const SDL_Texture* texture;
    SDL_Rect source, target;
    friend bool operator==(const CopyKey& a, const CopyKey& b) {
        return a.texture == b.texture && SDL_RectEquals(&a.source, &b.source) && SDL_RectEquals(&a.target, &b.target);
    }
};
struct CopyKeyHash {
    std::size_t operator()(const CopyKey& k) const {
        std::size_t h = std::hash<const void*>{}(k.texture);
        for (const int v : {k.source.x, k.source.y, k.source.w, k.source.h, k.target.x, k.target.y, k.target.w,
                            k.target.h})
            h = (h ^ static_cast<std::size_t>(static_cast<unsigned>(v))) * 0x100000001B3ull;
        return h;
    }
};

// The screen in cells of CELL x CELL pixels; a place marked damaged is drawn whole cell by cell.
constexpr int CELL = 8;

}  // namespace

DamageGrid::DamageGrid(int width, int height)
    : width_(width), height_(height), cols_((width + CELL - 1) / CELL), rows_((height + CELL - 1) / CELL),
      marks_(static_cast<std::size_t>(cols_ + 1) * static_cast<std::size_t>(rows_ + 1), 0) {}

void DamageGrid::mark(const SDL_Rect& rect) {
    const SDL_Rect screen{0, 0, width_, height_};
    SDL_Rect r;
    if (!SDL_IntersectRect(&rect, &screen, &r)) return;
    // A corner of each kind in a table of differences: the sums of `places` turn it into counts.
    const int x0 = r.x / CELL, y0 = r.y / CELL, x1 = (r.x + r.w - 1) / CELL + 1, y1 = (r.y + r.h - 1) / CELL + 1;
    const auto at = [&](int x, int y) -> int& {
        return marks_[static_cast<std::size_t>(y) * static_cast<std::size_t>(cols_ + 1) + static_cast<std::size_t>(x)];
    };
    ++at(x0, y0);
    --at(x1, y0);
    --at(x0, y1);
    ++at(x1, y1);
}

std::vector<SDL_Rect> DamageGrid::places() {
    const auto stride = static_cast<std::size_t>(cols_ + 1);
    // Summed along rows, then down columns: a cell's count is the marks over it.
    for (int y = 0; y <= rows_; ++y)
        for (int x = 1; x <= cols_; ++x) marks_[y * stride + x] += marks_[y * stride + x - 1];
    for (int y = 1; y <= rows_; ++y)
        for (int x = 0; x <= cols_; ++x) marks_[y * stride + x] += marks_[(y - 1) * stride + x];
    // Each row's runs of damaged cells; a run equal to one in the row above grows that place down.
    std::vector<SDL_Rect> places;
    std::vector<std::size_t> open, still_open;  // places reaching the row above, by their left edge
    for (int y = 0; y < rows_; ++y) {
        still_open.clear();
        std::size_t k = 0;
        for (int x = 0; x < cols_;) {
            if (marks_[y * stride + x] <= 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < cols_ && marks_[y * stride + x] > 0) ++x;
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
        std::swap(open, still_open);
    }
    std::fill(marks_.begin(), marks_.end(), 0);
    return places;
}

std::optional<Damage> find_damage(const std::vector<ScreenDraw>& shown, const std::vector<ScreenDraw>& next,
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
    std::vector<const SDL_Texture*> fresh(changed.begin(), changed.end());
    std::sort(fresh.begin(), fresh.end());
    const auto is_changed = [&](const SDL_Texture* texture) {
        return std::binary_search(fresh.begin(), fresh.end(), texture);
    };

    // The move: that of the first opaque copy (the background) of the next frame that the shown
    // one also holds, of the same part of the same texture.
    Damage damage;
    {
        std::unordered_map<CopyKey, SDL_Point, CopyKeyHash> first_place;
        for (std::size_t j = 1; j < shown.size() && shown[j].opaque; ++j)
            first_place.emplace(CopyKey{shown[j].texture, shown[j].source, {}},
                                SDL_Point{shown[j].target.x, shown[j].target.y});
        for (std::size_t i = 1; i < next.size() && next[i].opaque; ++i)
            if (const auto found = first_place.find(CopyKey{next[i].texture, next[i].source, {}});
                found != first_place.end()) {
                damage.shift = {next[i].target.x - found->second.x, next[i].target.y - found->second.y};
                break;
            }
    }
    const SDL_Point shift = damage.shift;
    if (std::abs(shift.x) >= width || std::abs(shift.y) >= height) return std::nullopt;

    DamageGrid grid(width, height);
    // What the move uncovers.
    if (shift.x > 0) grid.mark({0, 0, shift.x, height});
    if (shift.x < 0) grid.mark({width + shift.x, 0, -shift.x, height});
    if (shift.y > 0) grid.mark({0, 0, width, shift.y});
    if (shift.y < 0) grid.mark({0, height + shift.y, width, -shift.y});

    // The shown draws by what they become when moved; each next draw takes the first one after the
    // last taken, so the pairs keep their order.
    std::unordered_map<CopyKey, std::vector<std::size_t>, CopyKeyHash> shown_at;
    shown_at.reserve(shown.size());
    for (std::size_t j = 1; j < shown.size(); ++j)
        if (!is_changed(shown[j].texture))
            shown_at[CopyKey{shown[j].texture, shown[j].source, moved(shown[j].target, shift)}].push_back(j);
    std::vector<bool> kept(shown.size(), false);
    std::size_t last = 0;
    for (std::size_t i = 1; i < next.size(); ++i) {
        const ScreenDraw& draw = next[i];
        if (!is_changed(draw.texture))
            if (const auto found = shown_at.find(CopyKey{draw.texture, draw.source, draw.target});
                found != shown_at.end()) {
                const auto j = std::upper_bound(found->second.begin(), found->second.end(), last);
                if (j != found->second.end()) {
                    last = *j;
                    kept[last] = true;
                    continue;
                }
            }
        grid.mark(draw.target);
    }
    for (std::size_t j = 1; j < shown.size(); ++j)
        if (!kept[j]) grid.mark(moved(shown[j].target, shift));

    damage.rects = grid.places();
    std::int64_t total = 0;
    for (const SDL_Rect& r : damage.rects) total += area(r);
    if (total * WHOLE_FRAME_DENOMINATOR > std::int64_t{width} * height * WHOLE_FRAME_NUMERATOR) return std::nullopt;
    // Each place is drawn with every draw that reaches it looked at: beyond this many place and
    // draw pairs, the pieces cost more than the whole frame however small they are.
    if (damage.rects.size() > MAX_DAMAGE_PLACES ||
        damage.rects.size() * next.size() > MAX_DAMAGE_PLACES * std::size_t{256})
        return std::nullopt;
    return damage;
}

}  // namespace platform::sdl
