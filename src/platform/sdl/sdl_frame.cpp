// The frame's draws onto the screen: kept in a list until the frame is shown, so that a frame
// equal to the last one shown costs nothing, and a fill hidden by opaque copies is not made.

#include <algorithm>

#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/sdl_state.h"

namespace platform {

namespace {

void set_color(SDL_Renderer* renderer, Uint32 color) {
    SDL_SetRenderDrawColor(renderer, static_cast<Uint8>(color >> 16), static_cast<Uint8>(color >> 8),
                           static_cast<Uint8>(color), 255);
}

void copy(SDL_Renderer* renderer, const sdl::ScreenDraw& draw) {
    SDL_RenderCopy(renderer, draw.texture, SDL_RectEmpty(&draw.source) ? nullptr : &draw.source, &draw.target);
}

// Fills the screen but for what the opaque copies among `above` cover: they replace every pixel
// they touch, so the fill there would be overwritten anyway. The uncovered part is cut into
// horizontal bands at every edge of a copy, and each band's gaps are filled.
void fill_uncovered(SDL_Renderer* renderer, Uint32 color, const sdl::ScreenDraw* above, const sdl::ScreenDraw* end) {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    const SDL_Rect screen{0, 0, width, height};
    std::vector<SDL_Rect> covers;
    for (const sdl::ScreenDraw* draw = above; draw != end; ++draw) {
        SDL_Rect visible;
        if (draw->texture && draw->opaque && SDL_IntersectRect(&draw->target, &screen, &visible))
            covers.push_back(visible);
    }
    set_color(renderer, color);
    if (covers.empty()) {
        SDL_RenderClear(renderer);
        return;
    }
    std::vector<int> edges{0, height};
    for (const SDL_Rect& r : covers) {
        edges.push_back(r.y);
        edges.push_back(r.y + r.h);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    std::vector<std::pair<int, int>> spans;
    for (std::size_t band = 0; band + 1 < edges.size(); ++band) {
        const int top = edges[band], bottom = edges[band + 1];
        spans.clear();
        for (const SDL_Rect& r : covers)
            if (r.y <= top && r.y + r.h >= bottom) spans.emplace_back(r.x, r.x + r.w);
        std::sort(spans.begin(), spans.end());
        int x = 0;
        for (const auto& [left, right] : spans) {
            if (left > x) {
                const SDL_Rect gap{x, top, left - x, bottom - top};
                SDL_RenderFillRect(renderer, &gap);
            }
            x = std::max(x, right);
        }
        if (x < width) {
            const SDL_Rect gap{x, top, width - x, bottom - top};
            SDL_RenderFillRect(renderer, &gap);
        }
    }
}

}  // namespace

namespace sdl {

void draw_on_screen(Platform& p, const ScreenDraw& draw) {
    if (!p.renderer) return;
    if (p.composing) {
        // Into a layer: drawn at once, and the screen may show that layer.
        if (draw.texture) {
            copy(p.renderer.get(), draw);
        } else {
            set_color(p.renderer.get(), draw.color);
            SDL_RenderClear(p.renderer.get());
        }
        screen_changed(p);
        return;
    }
    p.frame_draws.push_back(draw);
}

void flush_screen(Platform& p) {
    if (!p.renderer) return;
    const ScreenDraw* const begin = p.frame_draws.data();
    const ScreenDraw* const end = begin + p.frame_draws.size();
    for (const ScreenDraw* draw = begin + p.draws_done; draw != end; ++draw) {
        if (draw->texture)
            copy(p.renderer.get(), *draw);
        else
            fill_uncovered(p.renderer.get(), draw->color, draw + 1, end);
    }
    p.draws_done = p.frame_draws.size();
    if (p.draws_done > 0) screen_changed(p);
}

void screen_changed(Platform& p) {
    p.screen_stale = true;
}

void show_frame(Platform& p) {
    if (!p.renderer) return;
    if (p.skip_unchanged && !p.screen_stale && p.frame_draws == p.shown_draws) {
        ++p.frames_unchanged;
    } else {
        flush_screen(p);
        SDL_RenderPresent(p.renderer.get());
        ++p.frames_presented;
        p.screen_stale = false;
        std::swap(p.shown_draws, p.frame_draws);
    }
    p.frame_draws.clear();
    p.draws_done = 0;
}

}  // namespace sdl

FrameCounts frame_counts(Platform& p) {
    return {p.frames_presented, p.frames_unchanged};
}

void skip_unchanged_frames(Platform& p, bool skip) {
    p.skip_unchanged = skip;
}

}  // namespace platform
