// A frame shown as its damage to the picture on screen must come out as the frame drawn whole.
// Both are worked out here on a small model screen, where every texture pixel has its own value,
// so that a part moved by the wrong amount or left out shows as a wrong pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdl/sdl_state.h"

namespace {

using platform::sdl::Damage;
using platform::sdl::ScreenDraw;

constexpr int W = 160, H = 96;

SDL_Texture* texture(std::uintptr_t id) {
    return reinterpret_cast<SDL_Texture*>(id * 64);
}

std::uintptr_t id_of(const SDL_Texture* t) {
    return reinterpret_cast<std::uintptr_t>(t) / 64;
}

ScreenDraw fill(Uint32 color) {
    return {nullptr, {}, {}, color, false};
}

// A chunk of the background (opaque) or a sprite over it, `w` x `h` from (sx, sy) of its texture.
ScreenDraw copy(std::uintptr_t id, int x, int y, int w, int h, bool opaque, int sx = 0, int sy = 0) {
    return {texture(id), {sx, sy, w, h}, {x, y, w, h}, 0, opaque};
}

// The picture a list of draws makes: a texture's pixel is its id and its place in the texture.
using Picture = std::vector<std::uint64_t>;
Picture draw(const std::vector<ScreenDraw>& draws) {
    Picture picture(static_cast<std::size_t>(W) * H, 0);
    for (const ScreenDraw& d : draws)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                std::uint64_t& at = picture[static_cast<std::size_t>(y) * W + x];
                if (!d.texture) {
                    at = d.color;
                    continue;
                }
                const int tx = x - d.target.x, ty = y - d.target.y;
                if (tx < 0 || ty < 0 || tx >= d.target.w || ty >= d.target.h) continue;
                const SDL_Rect& seen = d.changes();  // outside it, the texture is transparent
                if (x < seen.x || y < seen.y || x >= seen.x + seen.w || y >= seen.y + seen.h) continue;
                at = (std::uint64_t{id_of(d.texture)} << 32) | std::uint64_t(d.source.x + tx) << 16 |
                     std::uint64_t(d.source.y + ty);
            }
    return picture;
}

// What the screen shows after the damage is applied to the picture of `shown`: moved, then the
// damaged places drawn from `next`. Where neither puts a pixel, a value no frame draws.
Picture apply(const std::vector<ScreenDraw>& shown, const std::vector<ScreenDraw>& next, const Damage& damage) {
    const Picture before = draw(shown), after = draw(next);
    Picture screen(before.size(), ~std::uint64_t{0});
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int from_x = x - damage.shift.x, from_y = y - damage.shift.y;
            if (from_x >= 0 && from_y >= 0 && from_x < W && from_y < H)
                screen[static_cast<std::size_t>(y) * W + x] = before[static_cast<std::size_t>(from_y) * W + from_x];
        }
    for (const SDL_Rect& r : damage.rects) {
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= W && r.y + r.h <= H) << "a place off the screen";
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                screen[static_cast<std::size_t>(y) * W + x] = after[static_cast<std::size_t>(y) * W + x];
    }
    return screen;
}

long long damaged_area(const Damage& damage) {
    long long total = 0;
    for (const SDL_Rect& r : damage.rects) total += static_cast<long long>(r.w) * r.h;
    return total;
}

// Four 64-pixel chunks of background, cut from the view at (cx, cy) of the world, and the
// sprites over them, at their places in the world or (`on_screen`) fixed on the screen.
struct Sprite {
    std::uintptr_t id;
    int x, y;
    bool on_screen = false;
};
std::vector<ScreenDraw> frame(int cx, int cy, const std::vector<Sprite>& sprites, Uint32 color = 0) {
    std::vector<ScreenDraw> draws{fill(color)};
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            draws.push_back(copy(10 + static_cast<std::uintptr_t>(row * 3 + col), col * 64 - cx, row * 64 - cy, 64, 64,
                                 true));
    for (const Sprite& s : sprites)
        draws.push_back(copy(s.id, s.on_screen ? s.x : s.x - cx, s.on_screen ? s.y : s.y - cy, 12, 16, false));
    return draws;
}

// The area of a rectangle rounded out to the damage's cells of 4 pixels, clipped to the screen.
long long in_cells(int x, int y, int w, int h) {
    const int left = std::max(0, x / 4 * 4), top = std::max(0, y / 4 * 4);
    const int right = std::min(W, (x + w + 3) / 4 * 4), bottom = std::min(H, (y + h + 3) / 4 * 4);
    return static_cast<long long>(right - left) * (bottom - top);
}

struct Case {
    std::string name;
    std::vector<ScreenDraw> shown, next;
    std::vector<SDL_Texture*> changed;
    bool drawn_in_part;       // false: the next frame must be drawn whole
    long long largest_area;   // of the damage, when drawn in part
    SDL_Point shift{};
};

TEST(ScreenDamage, AppliedToTheScreenItGivesTheWholeFrame) {
    const Sprite hero{1, 40, 30}, hud{2, 4, 4, true}, coin{5, 100, 20}, coin2{5, 120, 70};
    std::vector<ScreenDraw> entering = frame(20, 10, {hero, hud});
    entering.insert(entering.begin() + 7, copy(16, 192 - 20, 0 - 10, 64, 64, true));  // a chunk comes into view
    std::vector<ScreenDraw> scaled = frame(3, 0, {hero});
    scaled.back().target.w *= 2;
    std::vector<ScreenDraw> late_fill = frame(3, 0, {hero});
    late_fill.push_back(fill(0x102030));
    std::vector<ScreenDraw> swapped = frame(3, 0, {hero});
    std::swap(swapped[1], swapped[2]);
    swapped[1].target.x -= 8;  // the two now overlap, in the other order
    swapped[2].target.x += 8;
    std::vector<ScreenDraw> shown_swap = frame(0, 0, {hero});
    shown_swap[1].target.x += 8;
    shown_swap[2].target.x -= 8;
    // A sprite whose texture is transparent but for a 6 x 9 part, one pixel in from its left and
    // three from its top, walking: only where that part was and is changes.
    const auto margins = [](std::vector<ScreenDraw> draws) {
        ScreenDraw& sprite = draws.back();
        sprite.visible = {sprite.target.x + 1, sprite.target.y + 3, 6, 9};
        return draws;
    };
    const long long strip_x = in_cells(0, 0, 4, H), strip_y = in_cells(0, 0, W, 4);  // what a step of 4 uncovers
    const long long sprite = in_cells(0, 0, 13, 17), moved_sprite = in_cells(0, 0, 16, 24);
    const std::vector<Case> cases{
        // A step of the camera each way: the strip it uncovers is on the side it moves towards.
        {"scrolled right", frame(10, 5, {coin}), frame(14, 5, {coin}), {}, true, strip_x, {-4, 0}},
        {"scrolled left", frame(10, 5, {coin}), frame(6, 5, {coin}), {}, true, strip_x, {4, 0}},
        {"scrolled down", frame(10, 5, {coin}), frame(10, 9, {coin}), {}, true, strip_y, {0, -4}},
        {"scrolled up", frame(10, 5, {coin}), frame(10, 1, {coin}), {}, true, strip_y, {0, 4}},
        {"scrolled up and left", frame(10, 5, {coin, coin2}), frame(6, 1, {coin, coin2}), {}, true,
         strip_x + strip_y, {4, 4}},
        {"scrolled down and right, a sprite walking and a label fixed on screen", frame(10, 5, {hero, hud, coin}),
         frame(14, 7, {{1, 44, 30}, hud, coin}), {}, true, strip_x + in_cells(0, 0, W, 2) + 2 * moved_sprite + 2 * sprite,
         {-4, -2}},
        {"still, only a sprite moved", frame(10, 5, {hero}), frame(10, 5, {{1, 41, 31}}), {}, true, in_cells(30, 25, 13, 17),
         {0, 0}},
        {"a chunk coming into view", frame(12, 8, {hero, hud}), entering, {}, true,
         8 * H + 2 * W + 64 * 64 + 4 * moved_sprite, {-8, -2}},
        {"a chunk composed anew in place", frame(10, 5, {hero}), frame(11, 5, {hero}), {texture(14)}, true,
         8 * H + 64 * 64 + 2 * moved_sprite, {-1, 0}},
        {"a sprite gone", frame(10, 5, {hero, {3, 90, 40}}), frame(10, 5, {hero}), {}, true, sprite, {0, 0}},
        {"a sprite with empty margins walking", margins(frame(10, 5, {hero})), margins(frame(10, 5, {{1, 51, 30}})),
         {}, true, in_cells(31, 28, 17, 9), {0, 0}},
        {"a sprite with empty margins walking while the view scrolls", margins(frame(10, 5, {hero})),
         margins(frame(14, 5, {{1, 51, 30}})), {}, true, strip_x + in_cells(27, 28, 6, 9) + in_cells(38, 28, 6, 9),
         {-4, 0}},
        {"a sprite's picture changed", frame(10, 5, {hero, coin}), frame(10, 5, {hero, {6, 100, 20}}), {}, true,
         in_cells(100 - 10, 20 - 5, 12, 16), {0, 0}},
        {"sprites drawn in another order", frame(10, 5, {hero, {3, 44, 34}}), frame(10, 5, {{3, 44, 34}, hero}), {},
         true, in_cells(30, 25, 18, 20), {0, 0}},
        {"overlapping chunks in the other order", shown_swap, swapped, {}, true, 2 * 72 * 64 + in_cells(0, 0, 3, H), {-3, 0}},
        {"another fill colour", frame(10, 5, {hero}), frame(10, 5, {hero}, 0x223344), {}, false, 0},
        {"a fill over everything", frame(0, 0, {hero}), late_fill, {}, false, 0},
        {"a scaled sprite", frame(0, 0, {hero}), scaled, {}, false, 0},
        {"moved by more than the screen", frame(0, 0, {hero}), frame(W, 0, {hero}), {}, false, 0},
        {"most of the screen damaged", frame(0, 0, {hero}), frame(0, 0, {hero}), {texture(10), texture(11)}, false, 0},
        {"nothing shown before", {}, frame(0, 0, {hero}), {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Damage> damage = platform::sdl::find_damage(c.shown, c.next, c.changed, W, H);
        ASSERT_EQ(damage.has_value(), c.drawn_in_part);
        if (!damage) continue;
        EXPECT_EQ(damage->shift.x, c.shift.x);
        EXPECT_EQ(damage->shift.y, c.shift.y);
        EXPECT_TRUE(apply(c.shown, c.next, *damage) == draw(c.next));
        EXPECT_LE(damaged_area(*damage), c.largest_area);
    }
}

// Many sprites over a scrolling background, some moving with it, some walking, some appearing,
// going or changing picture, frame after frame: the damage always gives the whole frame, its
// places never overlap, and a screen full of sprites that only scroll costs but the strip.
TEST(ScreenDamage, ManySpritesFrameAfterFrame) {
    std::vector<Sprite> sprites;
    for (int i = 0; i < 300; ++i) sprites.push_back({20 + static_cast<std::uintptr_t>(i % 3), (i * 37) % 200, (i * 23) % 130});
    std::vector<ScreenDraw> shown = frame(0, 0, sprites);
    std::uint32_t seed = 12345;
    const auto random = [&](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    };
    int drawn_in_part = 0;
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const bool only_scroll = step % 4 == 0;
        if (!only_scroll)
            for (int k = 0; k < 3; ++k) {
                Sprite& s = sprites[static_cast<std::size_t>(random(static_cast<int>(sprites.size())))];
                s.x += random(9) - 4;
                s.y += random(9) - 4;
                s.id = 20 + static_cast<std::uintptr_t>(random(4));
            }
        const int cx = (step * 3) % 30 - random(2), cy = (step * 5) % 20 - random(2);
        const std::vector<ScreenDraw> next = frame(cx, cy, sprites);
        const std::optional<Damage> damage = platform::sdl::find_damage(shown, next, {}, W, H);
        ASSERT_TRUE(damage.has_value());
        ++drawn_in_part;
        EXPECT_TRUE(apply(shown, next, *damage) == draw(next));
        for (std::size_t a = 0; a < damage->rects.size(); ++a)
            for (std::size_t b = a + 1; b < damage->rects.size(); ++b)
                EXPECT_FALSE(SDL_HasIntersection(&damage->rects[a], &damage->rects[b])) << a << " and " << b;
        if (only_scroll) {
            const SDL_Point s = damage->shift;
            EXPECT_LE(damaged_area(*damage), in_cells(0, 0, std::abs(s.x), H) + in_cells(0, 0, W, std::abs(s.y)) + 8 * 8);
        }
        shown = next;
    }
    EXPECT_EQ(drawn_in_part, 60);
}

}  // namespace

namespace {

using platform::sdl::FrameOutcome;
using platform::sdl::FramePlan;
using platform::sdl::MoveRoom;

// The screen after a planned frame: the picture on it moved, then the planned places drawn.
Picture show(const Picture& screen, const std::vector<ScreenDraw>& next, const FramePlan& plan) {
    const Picture after = draw(next);
    Picture shown(screen.size(), ~std::uint64_t{0});
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int from_x = x - plan.shift.x, from_y = y - plan.shift.y;
            if (from_x >= 0 && from_y >= 0 && from_x < W && from_y < H)
                shown[static_cast<std::size_t>(y) * W + x] = screen[static_cast<std::size_t>(from_y) * W + from_x];
        }
    for (const SDL_Rect& r : plan.places)
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                shown[static_cast<std::size_t>(y) * W + x] = after[static_cast<std::size_t>(y) * W + x];
    return shown;
}

// In the frame loop each scrolled frame is moved or drawn whole by what the two ways were measured
// to cost, on a machine where moving pays and on one where it does not, with a few frames
// measured far over the frame first (a machine still learning). Whichever way a frame goes, the
// screen after it is the frame drawn whole: all its damage is drawn, however much it costs.
TEST(FrameCosts, ScrolledFramesGoTheCheaperWayAndEveryPictureIsWhole) {
    struct Machine {
        const char* name;
        double whole_seconds, move_seconds, move_seconds_a_pixel;
        bool moves_pay;
    };
    for (const Machine& m : {Machine{"moving pays", 0.004, 0.001, 1e-8, true},
                             Machine{"the server's copy is dear", 0.002, 0.003, 1e-8, false}}) {
        SCOPED_TRACE(m.name);
        std::vector<Sprite> sprites;
        for (int i = 0; i < 40; ++i) sprites.push_back({30, (i * 37) % 190, (i * 23) % 120});
        MoveRoom moves;
        moves.frame_loop = true;
        std::vector<ScreenDraw> shown = frame(0, 0, sprites);
        const std::vector<SDL_Texture*> none;
        ASSERT_FALSE(platform::sdl::plan_frame(moves, {&shown, &shown, &none, W, H, true, false}).moved);
        Picture screen = draw(shown);
        platform::sdl::frame_shown(moves, FrameOutcome::whole);
        const std::vector<SDL_Point> steps{{3, 0}, {-2, 1}, {0, -3}, {-1, -1}, {2, 2}};
        int moved = 0, whole = 0;
        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const bool learning = step < 5;
            // The last frame's measures: the game's, then the server's.
            const FramePlan& last = moves.plan;
            std::int64_t drawn = 0;
            for (const SDL_Rect& r : last.places) drawn += static_cast<std::int64_t>(r.w) * r.h;
            platform::sdl::frame_measured(moves, learning ? 0.5
                                                 : last.moved ? m.move_seconds + m.move_seconds_a_pixel * static_cast<double>(drawn)
                                                              : m.whole_seconds);
            platform::sdl::server_measured(moves, 0);
            if (step % 12 == 0 && step < 36)
                for (Sprite& s : sprites) s.id = 30 + static_cast<std::uintptr_t>(step / 12 + 1);  // all flip at once
            const SDL_Point at = steps[static_cast<std::size_t>(step) % steps.size()];
            const std::vector<ScreenDraw> next = frame(10 + at.x, 8 + at.y, sprites);
            const FramePlan& planned = platform::sdl::plan_frame(moves, {&shown, &next, &none, W, H, true, true});
            screen = planned.moved ? show(screen, next, planned) : draw(next);
            platform::sdl::frame_shown(moves, planned.moved ? FrameOutcome::moved : FrameOutcome::whole);
            ASSERT_TRUE(screen == draw(next));
            if (step >= 150) (planned.moved ? moved : whole)++;
            shown = next;
        }
        // Once learnt (each direction of the moves apart), the cheaper way but for the forced
        // refresh and the tries of the dearer one.
        const int cheaper = m.moves_pay ? moved : whole, dearer = m.moves_pay ? whole : moved;
        EXPECT_LE(dearer, 150 / platform::FrameCosts::RETRY_EVERY + 150 / MoveRoom::FULL_FRAME_EVERY + 2) << cheaper;
    }
}

// The game's pictures (PNG, decoded with alpha in the top byte and red in the lowest) blend onto
// the window's format by the platform's own loop: SDL blends that pair with its plain C loop on
// every processor, so the try against it passes unless the loop's arithmetic is wrong (which would
// quietly hand every sprite back to SDL's slower blit).
TEST(BlockComposer, BlendsTheGamesPicturesByItsOwnLoop) {
    platform::sdl::SurfacePtr picture(SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ABGR8888));
    ASSERT_TRUE(picture);
    SDL_SetSurfaceBlendMode(picture.get(), SDL_BLENDMODE_BLEND);
    platform::sdl::BlockComposer composer;
    bool swap = false;
    EXPECT_TRUE(composer.fast_blend(picture.get(), SDL_PIXELFORMAT_RGB888, swap));
    EXPECT_TRUE(swap);
}

}  // namespace
