// What a frame changes of the picture on screen: a scrolled play frame is the last one moved by
// the camera's step, with the strips the move uncovers, the sprites and the labels drawn anew.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/sdl/sdl_state.h"

namespace platform::sdl {

namespace {

// Beyond this share of the screen, drawing the frame whole costs less than the pieces.
constexpr std::int64_t WHOLE_FRAME_NUMERATOR = 1, WHOLE_FRAME_DENOMINATOR = 2;

// The number of leading draws that make the background: a fill, then opaque copies.
std::size_t background_end(const std::vector<ScreenDraw>& draws) {
    std::size_t end = 1;
    while (end < draws.size() && draws[end].texture && draws[end].opaque) ++end;
    return end;
}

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

// The same copy of the same unchanged texture, moved by `by`.
bool same_copy_moved(const ScreenDraw& before, const ScreenDraw& after, SDL_Point by) {
    const SDL_Rect target = moved(before.target, by);
    return before.texture == after.texture && SDL_RectEquals(&before.source, &after.source) &&
           SDL_RectEquals(&target, &after.target);
}

std::int64_t area(const SDL_Rect& r) {
    return std::int64_t{r.w} * r.h;
}

// Joins two places where their bounding box is no larger than the two drawn apart (which draw
// their overlap twice), so a sprite's old and new place, or a sprite on a strip, are drawn once.
void join_overlapping(std::vector<SDL_Rect>& rects) {
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < rects.size() && !joined; ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                SDL_Rect both;
                SDL_UnionRect(&rects[i], &rects[j], &both);
                if (!SDL_HasIntersection(&rects[i], &rects[j]) || area(both) > area(rects[i]) + area(rects[j]))
                    continue;
                rects[i] = both;
                rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                joined = true;
                break;
            }
    }
}

}  // namespace

std::optional<Damage> find_damage(const std::vector<ScreenDraw>& shown, const std::vector<ScreenDraw>& next,
                                  const std::vector<SDL_Texture*>& changed, int width, int height) {
    if (shown.empty() || next.empty() || shown.front().texture || next.front().texture ||
        shown.front().color != next.front().color)
        return std::nullopt;
    const std::size_t shown_end = background_end(shown), next_end = background_end(next);
    // A later fill covers the whole screen; a scaled copy drawn in pieces may not round as it
    // does whole.
    for (std::size_t j = 1; j < shown.size(); ++j)
        if (!shown[j].texture) return std::nullopt;
    for (std::size_t i = 1; i < next.size(); ++i)
        if (!next[i].texture || scaled(next[i])) return std::nullopt;
    const auto is_changed = [&](const SDL_Texture* texture) {
        return std::find(changed.begin(), changed.end(), texture) != changed.end();
    };

    // The move: that of the first background copy both frames hold.
    Damage damage;
    for (std::size_t i = 1; i < next_end && damage.shift.x == 0 && damage.shift.y == 0; ++i)
        for (std::size_t j = 1; j < shown_end; ++j)
            if (shown[j].texture == next[i].texture && SDL_RectEquals(&shown[j].source, &next[i].source)) {
                damage.shift = {next[i].target.x - shown[j].target.x, next[i].target.y - shown[j].target.y};
                break;
            }
    const SDL_Point shift = damage.shift;
    if (std::abs(shift.x) >= width || std::abs(shift.y) >= height) return std::nullopt;

    const SDL_Rect screen{0, 0, width, height};
    const auto add = [&](const SDL_Rect& rect) {
        SDL_Rect visible;
        if (SDL_IntersectRect(&rect, &screen, &visible)) damage.rects.push_back(visible);
    };
    // What the move uncovers.
    if (shift.x > 0) add({0, 0, shift.x, height});
    if (shift.x < 0) add({width + shift.x, 0, -shift.x, height});
    if (shift.y > 0) add({0, 0, width, shift.y});
    if (shift.y < 0) add({0, height + shift.y, width, -shift.y});

    // Background copies that the other frame does not hold, moved: where they are now and where
    // they were. Those both hold must keep their order, in case they overlap.
    std::size_t last_match = 0;
    for (std::size_t i = 1; i < next_end; ++i) {
        std::size_t match = 0;
        if (!is_changed(next[i].texture))
            for (std::size_t j = 1; j < shown_end && match == 0; ++j)
                if (same_copy_moved(shown[j], next[i], shift)) match = j;
        if (match == 0) {
            add(next[i].target);
            continue;
        }
        if (match < last_match) return std::nullopt;
        last_match = match;
    }
    for (std::size_t j = 1; j < shown_end; ++j) {
        const bool kept =
            !is_changed(shown[j].texture) && std::any_of(next.begin() + 1, next.begin() + static_cast<std::ptrdiff_t>(next_end),
                                                         [&](const ScreenDraw& d) { return same_copy_moved(shown[j], d, shift); });
        if (!kept) add(moved(shown[j].target, shift));
    }
    // Everything over the background: where it was, moved with the picture, and where it is.
    for (std::size_t j = shown_end; j < shown.size(); ++j) add(moved(shown[j].target, shift));
    for (std::size_t i = next_end; i < next.size(); ++i) add(next[i].target);

    join_overlapping(damage.rects);
    std::int64_t total = 0;
    for (const SDL_Rect& r : damage.rects) total += area(r);
    if (total * WHOLE_FRAME_DENOMINATOR > area(screen) * WHOLE_FRAME_NUMERATOR) return std::nullopt;
    return damage;
}

}  // namespace platform::sdl
