// A frame equal to the one on screen is left out; anything that could change the picture is not.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/sdl/sdl_platform.h"

namespace {

constexpr platform::Color RED{200, 0, 0};
constexpr platform::Color BLUE{0, 0, 200};
constexpr platform::Color GREEN{0, 200, 0};

struct Screen : testing::Test {
    platform::SdlPlatformPtr io = platform::make_sdl_platform();
    platform::Platform& p = *io;
    std::string error;
    std::string shot = testing::TempDir() + "ff_sdl_frame_test.bmp";

    void SetUp() override {
        ASSERT_TRUE(platform::init_video(p, error)) << error;
        ASSERT_TRUE(platform::open_window(p, {320, 200}, error)) << error;
    }
    void TearDown() override { std::remove(shot.c_str()); }

    platform::Layer layer_of(platform::Color color) {
        const std::optional<platform::Layer> layer = platform::make_layer(p, {64, 64});
        EXPECT_TRUE(layer);
        platform::begin_layer(p, *layer);
        platform::fill_screen(p, color);
        platform::end_layer(p);
        return *layer;
    }

    // The pixel at (x, y) of what was drawn since the last frame shown.
    Uint32 pixel(int x, int y) {
        EXPECT_TRUE(platform::save_screen(p, shot.c_str()));
        SDL_Surface* surface = SDL_LoadBMP(shot.c_str());
        EXPECT_NE(surface, nullptr);
        if (!surface) return 0;
        Uint8 r = 0, g = 0, b = 0;
        SDL_LockSurface(surface);
        const auto* at =
            static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel;
        Uint32 value = 0;
        std::memcpy(&value, at, surface->format->BytesPerPixel);
        SDL_GetRGB(value, surface->format, &r, &g, &b);
        SDL_UnlockSurface(surface);
        SDL_FreeSurface(surface);
        return Uint32{r} << 16 | Uint32{g} << 8 | b;
    }
};

TEST_F(Screen, OnlyAChangedFrameIsPresented) {
    const platform::Layer layer = layer_of(BLUE);
    const auto frame = [&](int x) {
        platform::fill_screen(p, RED);
        platform::draw_layer(p, layer, x, 10);
        platform::present_frame(p);
    };
    frame(10);
    const platform::FrameCounts first = platform::frame_counts(p);
    frame(10);
    frame(10);
    EXPECT_EQ(platform::frame_counts(p).presented, first.presented);
    EXPECT_EQ(platform::frame_counts(p).unchanged, first.unchanged + 2);
    frame(11);  // one pixel further
    EXPECT_EQ(platform::frame_counts(p).presented, first.presented + 1);

    // The same draws of a layer composed anew are a new picture.
    platform::begin_layer(p, layer);
    platform::fill_screen(p, GREEN);
    platform::end_layer(p);
    frame(11);
    EXPECT_EQ(platform::frame_counts(p).presented, first.presented + 2);

    // So is the first frame after the window was exposed, resized or switched to full screen.
    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    SDL_PushEvent(&exposed);
    int frames = 0;
    platform::Hooks hooks;
    hooks.update = [&] {
        if (++frames == 3) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    };
    hooks.draw = [&] {
        platform::fill_screen(p, RED);
        platform::draw_layer(p, layer, 11, 10);
    };
    platform::run_frame_loop(p, hooks);
    EXPECT_EQ(platform::frame_counts(p).presented, first.presented + 3);
    platform::switch_to_fullscreen(p);
    frame(11);
    EXPECT_EQ(platform::frame_counts(p).presented, first.presented + 4);
}

TEST_F(Screen, AFillHiddenByOpaqueLayersShowsOnlyAroundThem) {
    const platform::Layer blue = layer_of(BLUE), green = layer_of(GREEN);
    platform::fill_screen(p, RED);
    platform::draw_layer(p, blue, 7, 5);
    platform::draw_layer(p, green, 7 + 64, 5 + 30);  // touching, and lower
    struct Case {
        int x, y;
        Uint32 rgb;
    };
    for (const Case& c : {Case{6, 5, 0xC80000}, Case{7, 5, 0x0000C8}, Case{70, 68, 0x0000C8}, Case{70, 69, 0xC80000},
                          Case{71, 34, 0xC80000}, Case{71, 35, 0x00C800}, Case{134, 98, 0x00C800},
                          Case{135, 50, 0xC80000}, Case{319, 199, 0xC80000}, Case{0, 0, 0xC80000}})
        EXPECT_EQ(pixel(c.x, c.y), c.rgb) << c.x << "," << c.y;
}

}  // namespace
