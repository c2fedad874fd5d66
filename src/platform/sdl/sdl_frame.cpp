// The frame's draws onto the screen: kept in a list until the frame is shown, so that a frame
// equal to the last one shown costs nothing, and a fill hidden by opaque copies is not made.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/sdl_rows.h"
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

// Fills `area` of the screen but for what the opaque copies among `above` cover: they replace
// every pixel they touch, so the fill there would be overwritten anyway. The uncovered part is
// cut into horizontal bands at every edge of a copy, and each band's gaps are filled.
void fill_uncovered(SDL_Renderer* renderer, Uint32 color, const sdl::ScreenDraw* above, const sdl::ScreenDraw* end,
                    const SDL_Rect& area, bool whole_screen) {
    std::vector<SDL_Rect> covers;
    for (const sdl::ScreenDraw* draw = above; draw != end; ++draw) {
        SDL_Rect visible;
        if ((draw->texture || draw->rows) && draw->opaque && SDL_IntersectRect(&draw->target, &area, &visible))
            covers.push_back(visible);
    }
    set_color(renderer, color);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    if (covers.empty()) {
        // A clear ignores the clip, so a part of the screen is filled as a rectangle.
        if (whole_screen)
            SDL_RenderClear(renderer);
        else
            SDL_RenderFillRect(renderer, &area);
        return;
    }
    const int left_edge = area.x, right_edge = area.x + area.w;
    std::vector<int> edges{area.y, area.y + area.h};
    for (const SDL_Rect& r : covers) {
        edges.push_back(r.y);
        edges.push_back(r.y + r.h);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<std::pair<int, int>> spans;
    for (std::size_t band = 0; band + 1 < edges.size(); ++band) {
        const int top = edges[band], bottom = edges[band + 1];
        spans.clear();
        for (const SDL_Rect& r : covers)
            if (r.y <= top && r.y + r.h >= bottom) spans.emplace_back(r.x, r.x + r.w);
        std::sort(spans.begin(), spans.end());
        int x = left_edge;
        for (const auto& [left, right] : spans) {
            if (left > x) {
                const SDL_Rect gap{x, top, left - x, bottom - top};
                SDL_RenderFillRect(renderer, &gap);
            }
            x = std::max(x, right);
        }
        if (x < right_edge) {
            const SDL_Rect gap{x, top, right_edge - x, bottom - top};
            SDL_RenderFillRect(renderer, &gap);
        }
    }
}

// The window surface the software renderer draws into, when the renderer maps it one to one
// (no scale, viewport or clip): then a layer's pixels may be written into it directly.
SDL_Surface* plain_window_surface(Platform& p) {
    SDL_Surface* surface = SDL_GetWindowSurface(p.window.get());
    if (!surface || SDL_MUSTLOCK(surface) || surface->format->BytesPerPixel != 4) return nullptr;
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(p.renderer.get(), &width, &height);
    float sx = 0, sy = 0;
    SDL_RenderGetScale(p.renderer.get(), &sx, &sy);
    SDL_Rect viewport{};
    SDL_RenderGetViewport(p.renderer.get(), &viewport);
    if (width != surface->w || height != surface->h || sx != 1.0f || sy != 1.0f || viewport.x != 0 || viewport.y != 0 ||
        viewport.w != width || viewport.h != height || SDL_RenderIsClipEnabled(p.renderer.get()))
        return nullptr;
    return surface;
}

// The copy `draw` makes within `area` when it can be made from blocks; none when it must go
// through SDL. `surface` is the window surface when the renderer maps it one to one.
std::optional<sdl::BlockCopy> block_copy(Platform& p, const sdl::ScreenDraw& draw, SDL_Surface* surface,
                                         const SDL_Rect& area) {
    if (!surface || !draw.opaque) return std::nullopt;
    const auto layer = std::find_if(p.layers.begin(), p.layers.end(),
                                    [&](const sdl::Layer& l) { return l.texture.get() == draw.texture; });
    if (layer == p.layers.end() || layer->blocks.empty()) return std::nullopt;
    const SDL_Rect source = SDL_RectEmpty(&draw.source) ? SDL_Rect{0, 0, layer->width, layer->height} : draw.source;
    if (source.w != draw.target.w || source.h != draw.target.h || source.x < 0 || source.y < 0 ||
        source.x + source.w > layer->width || source.y + source.h > layer->height)
        return std::nullopt;
    if (surface->format->format != layer->format) return std::nullopt;
    sdl::BlockCopy copy{&*layer, {}, 0, 0};
    if (SDL_IntersectRect(&draw.target, &area, &copy.shown)) {
        copy.layer_x = source.x + copy.shown.x - draw.target.x;
        copy.layer_y = source.y + copy.shown.y - draw.target.y;
    }
    return copy;
}

// Makes a run of block copies, screen row by screen row: each row is put together from the
// blocks (which stay in the cache) in a buffer, then written out whole.
void make_block_copies(Platform& p, SDL_Surface* surface, const std::vector<sdl::BlockCopy>& run) {
    // What SDL still holds of this frame goes first, so the order of the draws stays.
    SDL_RenderFlush(p.renderer.get());
    constexpr int side = sdl::PixelBlocks::SIDE;
    int top = surface->h, bottom = 0;
    for (const sdl::BlockCopy& c : run)
        if (c.shown.w > 0 && c.shown.h > 0) {
            top = std::min(top, c.shown.y);
            bottom = std::max(bottom, c.shown.y + c.shown.h);
        }
    p.frame_row.resize(static_cast<std::size_t>(surface->w));
    Uint32* const row = p.frame_row.data();
    std::vector<std::pair<int, int>>& spans = p.frame_spans;
    for (int y = top; y < bottom; ++y) {
        spans.clear();
        for (const sdl::BlockCopy& c : run) {
            if (y < c.shown.y || y >= c.shown.y + c.shown.h) continue;
            const int ly = c.layer_y + y - c.shown.y;
            const std::size_t first =
                static_cast<std::size_t>(ly / side) * static_cast<std::size_t>(c.layer->width / side);
            const std::size_t in_block = static_cast<std::size_t>(ly % side) * side;
            for (int x = c.shown.x, lx = c.layer_x; x < c.shown.x + c.shown.w;) {
                const int piece = std::min(side - lx % side, c.shown.x + c.shown.w - x);
                const Uint32* from =
                    p.blocks.block(c.layer->blocks[first + static_cast<std::size_t>(lx / side)]) + in_block + lx % side;
                sdl::copy_pixels(row + x, from, piece);
                x += piece;
                lx += piece;
            }
            spans.emplace_back(c.shown.x, c.shown.x + c.shown.w);
        }
        std::sort(spans.begin(), spans.end());
        Uint32* const to = reinterpret_cast<Uint32*>(static_cast<unsigned char*>(surface->pixels) +
                                                     static_cast<std::ptrdiff_t>(y) * surface->pitch);
        for (std::size_t i = 0; i < spans.size();) {
            int left = spans[i].first, right = spans[i].second;
            for (++i; i < spans.size() && spans[i].first <= right; ++i) right = std::max(right, spans[i].second);
            sdl::write_row(to + left, row + left, right - left);
        }
    }
    sdl::rows_written();
}

// The window surface the layers' blocks may be copied into; null when SDL makes every copy.
SDL_Surface* block_target(Platform& p) {
    return p.copies_own_rows && p.window ? plain_window_surface(p) : nullptr;
}

// Draws baked rows within `area`: read straight into the window surface where SDL draws into it
// one to one, else through a texture made for this draw. A file that can no longer be read is
// said once and drawn as nothing from then on.
void draw_baked_rows(Platform& p, const sdl::ScreenDraw& draw, const SDL_Rect& area) {
    const sdl::BakedRows& rows = *draw.rows;
    if (rows.failed) return;
    // What SDL still holds of this frame goes first, so the order of the draws stays.
    SDL_RenderFlush(p.renderer.get());
    std::string reason;
    SDL_Surface* const surface = plain_window_surface(p);
    bool drawn = false;
    if (surface && surface->format->format == rows.format) {
        drawn = sdl::draw_rows(rows, surface, draw.target, area, reason);
    } else if (const sdl::TexturePtr texture = sdl::texture_of_rows(rows, p.renderer.get(), &p.bin)) {
        sdl::ScreenDraw through = draw;
        through.texture = texture.get();
        copy(p.renderer.get(), through);
        drawn = true;
    } else {
        reason = SDL_GetError();
    }
    if (drawn) return;
    rows.failed = true;
    say(p, "Could not draw picture " + rows.path + ": " + reason);
}

// Draws [first, end) of the frame within `area` of the screen, leaving every pixel there as the
// frame drawn whole would; `clip`: only that area is touched. `surface`: see block_target.
void draw_list(Platform& p, SDL_Surface* surface, const sdl::ScreenDraw* first, const sdl::ScreenDraw* end,
               const SDL_Rect& area, bool clip) {
    SDL_Renderer* const renderer = p.renderer.get();
    if (clip) SDL_RenderSetClipRect(renderer, &area);
    std::vector<sdl::BlockCopy>& run = p.block_run;
    run.clear();
    for (const sdl::ScreenDraw* draw = first; draw != end; ++draw) {
        if (draw->texture) {
            if (clip && !SDL_HasIntersection(&draw->target, &area)) continue;
            if (const std::optional<sdl::BlockCopy> made = block_copy(p, *draw, surface, area)) {
                run.push_back(*made);
                continue;
            }
        }
        if (!run.empty()) make_block_copies(p, surface, run);
        run.clear();
        if (draw->rows)
            draw_baked_rows(p, *draw, area);
        else if (draw->texture)
            copy(renderer, *draw);
        else
            fill_uncovered(renderer, draw->color, draw + 1, end, area, !clip);
    }
    if (!run.empty()) make_block_copies(p, surface, run);
    run.clear();
    if (clip) SDL_RenderSetClipRect(renderer, nullptr);
}

// Writes `areas` of the frame into the window surface with the block composer, when it can
// make the frame: no part of it drawn yet, nothing pending in SDL.
bool compose_frame(Platform& p, SDL_Surface* surface, const std::vector<SDL_Rect>& areas, bool whole) {
    if (!p.keeps_pixels || !p.compose_frames || p.draws_done != 0 || !surface) return false;
    SDL_RenderFlush(p.renderer.get());
    return p.composer.compose(p, surface, p.frame_draws, areas, whole);
}

// Shows the frame as the picture on screen moved by the server with some places drawn and sent,
// when its plan says so. False: the frame is to be drawn and presented whole.
bool show_moved(Platform& p) {
    SDL_Surface* const surface = p.scroller ? plain_window_surface(p) : nullptr;
    const sdl::FramePlan& plan = sdl::plan_frame(
        p, {&p.shown_draws, &p.frame_draws, &p.changed_textures, surface ? surface->w : 0, surface ? surface->h : 0,
            p.scroller != nullptr, !p.screen_stale});
    if (!plan.moved) return false;
    if (!compose_frame(p, surface, plan.places, false)) {
        if (plan.whole_unless_composed) return false;
        const sdl::ScreenDraw* const begin = p.frame_draws.data();
        SDL_Surface* const blocks_into = block_target(p);
        for (const SDL_Rect& area : plan.places)
            draw_list(p, blocks_into, begin, begin + p.frame_draws.size(), area, true);
    }
    SDL_RenderFlush(p.renderer.get());
    const SDL_Point shift = plan.shift;
    SDL_Rect from{};
    if (shift.x != 0 || shift.y != 0) {
        const SDL_Rect screen{0, 0, surface->w, surface->h}, before{-shift.x, -shift.y, surface->w, surface->h};
        if (!SDL_IntersectRect(&screen, &before, &from)) from = {};
    }
    if (p.frame_loop) {
        // The server's answer on the move comes with the next frame (see show_frame).
        p.handover.send(p.window.get(), p.scroller.get(), from, shift, &plan.places);
        sdl::frame_shown(p, sdl::FrameOutcome::moved);
        return true;
    }
    if (!SDL_RectEmpty(&from)) sdl::scroll_window(*p.scroller, from, shift);
    // SDL sends each place from the window surface after the move, then waits for the server.
    SDL_UpdateWindowSurfaceRects(p.window.get(), plan.places.data(), static_cast<int>(plan.places.size()));
    if (!SDL_RectEmpty(&from) && !sdl::scroll_was_whole(*p.scroller)) {
        sdl::frame_shown(p, sdl::FrameOutcome::hidden);
        return false;
    }
    sdl::frame_shown(p, sdl::FrameOutcome::moved);
    return true;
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
        texture_changed(p, p.composing);
        return;
    }
    p.frame_draws.push_back(draw);
}

void flush_screen(Platform& p) {
    if (!p.renderer) return;
    p.handover.wait();  // the window surface is drawn into
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(p.renderer.get(), &width, &height);
    const ScreenDraw* const begin = p.frame_draws.data();
    draw_list(p, block_target(p), begin + p.draws_done, begin + p.frame_draws.size(), {0, 0, width, height}, false);
    p.draws_done = p.frame_draws.size();
    if (p.draws_done > 0) screen_changed(p);
}

void screen_changed(Platform& p) {
    p.screen_stale = true;
}

void texture_changed(Platform& p, SDL_Texture* texture) {
    if (std::find(p.changed_textures.begin(), p.changed_textures.end(), texture) == p.changed_textures.end())
        p.changed_textures.push_back(texture);
}

void show_frame(Platform& p) {
    if (!p.renderer) return;
    // The window surface is the server's until it has taken the last picture: this one waits for
    // that rather than be left out. When the server cannot keep up, the frame loop falls behind
    // and shows fewer pictures (updating all the same); on an idle machine every one is shown.
    const std::uint64_t wait_from = SDL_GetPerformanceCounter();
    p.handover.wait();
    p.waited_seconds = seconds_since(wait_from);
    // What the server took for the last picture: its own processor time since then, where it can
    // be read (its work on a move goes on after it has answered), else how long the handover took.
    const double handed = p.handover.take_seconds();
    const double server_now = p.scroller ? sdl::server_cpu_seconds(*p.scroller) : -1;
    const bool timed = server_now >= 0 && p.server_seconds_then >= 0;
    sdl::server_measured(p, handed < 0 ? -1 : timed ? server_now - p.server_seconds_then : handed);
    p.server_seconds_then = server_now;
    if (p.handover.take_hidden()) {
        // The last move could not be copied whole, so the picture on screen is wrong in part.
        sdl::frame_shown(p, sdl::FrameOutcome::hidden);
        screen_changed(p);
    }
    // A frame equal to the picture on screen is not shown again.
    if (p.skip_unchanged && !p.screen_stale && p.changed_textures.empty() && p.frame_draws == p.shown_draws) {
        ++p.frames_unchanged;
        sdl::frame_unchanged(p);
    } else {
        if (show_moved(p)) {
            ++p.frames_moved;
        } else {
            SDL_Surface* const surface = p.keeps_pixels && p.window ? plain_window_surface(p) : nullptr;
            if (!surface || !compose_frame(p, surface, {SDL_Rect{0, 0, surface->w, surface->h}}, true)) flush_screen(p);
            if (p.frame_loop && p.scroller) {
                // The software renderer's present is the window surface sent: sent by the handover.
                SDL_RenderFlush(p.renderer.get());
                p.handover.send(p.window.get(), p.scroller.get(), {}, {}, nullptr);
            } else {
                SDL_RenderPresent(p.renderer.get());
            }
            sdl::frame_shown(p, sdl::FrameOutcome::whole);
        }
        ++p.frames_presented;
        p.screen_stale = false;
        p.changed_textures.clear();
        std::swap(p.shown_draws, p.frame_draws);
    }
    p.frame_draws.clear();
    p.draws_done = 0;
    // No draw made so far can copy what was let go of.
    p.bin.empty();
}

}  // namespace sdl

FrameCounts frame_counts(Platform& p) {
    return {p.frames_presented, p.frames_unchanged, p.frames_moved, p.longest_draw_seconds};
}

void clear_longest_draw(Platform& p) {
    p.longest_draw_seconds = 0;
}

void let_server_move_frames(Platform& p, bool move) {
    p.server_moves = move;
}

void skip_unchanged_frames(Platform& p, bool skip) {
    p.skip_unchanged = skip;
}

void compose_frames(Platform& p, bool compose) {
    p.compose_frames = compose;
}

}  // namespace platform
