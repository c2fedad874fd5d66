// A frame equal to the one on screen is left out; anything that could change the picture is not.

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/sdl_state.h"

namespace {

constexpr platform::Color RED{200, 0, 0};
constexpr platform::Color BLUE{0, 0, 200};
constexpr platform::Color GREEN{0, 200, 0};
constexpr platform::Color GREY{80, 80, 80};

struct Screen : testing::Test {
    platform::SdlPlatformPtr io = platform::make_sdl_platform();
    platform::Platform& p = *io;
    std::string error;
    std::string shot;
    platform::Size size{320, 200};

    void SetUp() override {
        // One file a test and a process: the tests run side by side, and so do the builds' suites.
        shot = testing::TempDir() + "ff_sdl_frame_test_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + ".bmp";
        ASSERT_TRUE(platform::init_video(p, error)) << error;
        ASSERT_TRUE(platform::open_window(p, size, error)) << error;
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

// The frame keeps its draws until it is shown: a picture or layer the game lets go of meanwhile is
// still drawn in it, and drawn as it was.
TEST_F(Screen, PicturesLetGoOfBeforeTheFrameIsShownAreStillDrawnInIt) {
    const std::string picture = testing::TempDir() + "ff_sdl_frame_test_blue_" + std::to_string(::getpid()) + ".png";
    SDL_Surface* blue = SDL_CreateRGBSurfaceWithFormat(0, 20, 20, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(blue, nullptr);
    SDL_FillRect(blue, nullptr, SDL_MapRGBA(blue->format, BLUE.r, BLUE.g, BLUE.b, 255));
    ASSERT_EQ(IMG_SavePNG(blue, picture.c_str()), 0);
    SDL_FreeSurface(blue);
    const platform::Layer green = layer_of(GREEN);
    ASSERT_TRUE(platform::load_picture_file(p, picture));

    platform::fill_screen(p, RED);
    platform::draw_picture_file(p, picture, 10, 10);
    platform::draw_layer(p, green, 50, 50);
    std::remove(picture.c_str());
    EXPECT_FALSE(platform::load_picture_file(p, picture));  // the file is gone, and so is its picture
    platform::free_layer(p, green);
    platform::present_frame(p);
    for (const auto& [x, y, rgb] : {std::tuple{15, 15, 0x0000C8u}, std::tuple{60, 60, 0x00C800u}, std::tuple{0, 0, 0xC80000u}})
        EXPECT_EQ(pixel(x, y), rgb) << x << "," << y;
}

// Pixels baked by the build beside a picture are taken only when they were baked from the file as
// it is and are whole; anything else is decoded from the picture itself.
struct BakedPixels : Screen {
    std::string picture;
    static void save(const std::string& path, platform::Color color, int side,
                     Uint32 format = SDL_PIXELFORMAT_RGBA32) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, format);
        ASSERT_NE(surface, nullptr);
        SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, color.r, color.g, color.b, 255));
        ASSERT_EQ(IMG_SavePNG(surface, path.c_str()), 0);
        SDL_FreeSurface(surface);
    }
    void SetUp() override {
        picture = testing::TempDir() + "ff_sdl_baked_test_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
        save(picture, BLUE, 20);
        ASSERT_TRUE(platform::sdl::bake_picture(picture, error)) << error;
        Screen::SetUp();
    }
    void TearDown() override {
        std::remove(picture.c_str());
        std::remove(platform::sdl::baked_path(picture).c_str());
        Screen::TearDown();
    }
    // The baked file's bytes, to change them.
    std::string baked() {
        std::ifstream in(platform::sdl::baked_path(picture), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void bake(const std::string& bytes) {
        std::ofstream(platform::sdl::baked_path(picture), std::ios::binary | std::ios::trunc) << bytes;
    }
};

TEST_F(BakedPixels, AreTakenOnlyWhenBakedFromTheFileAsItIs) {
    static constexpr std::size_t HEADER = 40;
    static constexpr Uint32 GREEN_ARGB = 0xFF00C800;
    // The baked pixels painted green behind the picture's back: green on screen means they were taken.
    const auto painted = [](std::string bytes) {
        for (std::size_t at = HEADER; at + 4 <= bytes.size(); at += 4) std::memcpy(&bytes[at], &GREEN_ARGB, 4);
        return bytes;
    };
    struct Case {
        const char* what;
        std::function<void(BakedPixels&)> change;
        platform::Size size;
        Uint32 seen;
    };
    const std::vector<Case> cases{
        {"baked from this file", [&](BakedPixels& t) { t.bake(painted(t.baked())); }, {20, 20}, 0x00C800u},
        {"the file changed since", [](BakedPixels& t) { save(t.picture, RED, 30); }, {30, 30}, 0xC80000u},
        {"cut short", [&](BakedPixels& t) { t.bake(painted(t.baked()).substr(0, HEADER + 20 * 20 * 4 - 1)); }, {20, 20},
         0x0000C8u},
        {"a width past any picture's",
         [&](BakedPixels& t) {
             std::string bytes = painted(t.baked());
             const std::uint32_t wide = 1u << 20;
             std::memcpy(&bytes[8], &wide, 4);
             t.bake(bytes);
         },
         {20, 20}, 0x0000C8u},
        {"not baked pixels at all", [](BakedPixels& t) { t.bake(std::string(HEADER + 1600, 'x')); }, {20, 20}, 0x0000C8u},
    };
    const std::string original = baked();
    for (const Case& c : cases) {
        save(picture, BLUE, 20);
        bake(original);
        c.change(*this);
        ASSERT_TRUE(platform::open_window(p, size, error)) << error;  // a new window forgets every picture
        EXPECT_EQ(platform::load_picture_file(p, picture), c.size) << c.what;
        platform::fill_screen(p, GREY);
        platform::draw_picture_file(p, picture, 10, 10);
        EXPECT_EQ(pixel(15, 15), c.seen) << c.what;
        EXPECT_EQ(pixel(5, 5), 0x505050u) << c.what;
    }
}

// Opaque baked pixels are read from their file where they are drawn: cut at the screen's edges,
// made a texture for a layer, and said once and drawn as nothing when the file is cut short since.
TEST_F(BakedPixels, AreReadWhereTheyAreDrawn) {
    static constexpr std::size_t HEADER = 40;
    static constexpr Uint32 GREEN_XRGB = 0x0000C800;
    save(picture, BLUE, 20, SDL_PIXELFORMAT_RGB888);  // opaque: baked without alpha
    ASSERT_TRUE(platform::sdl::bake_picture(picture, error)) << error;
    std::string bytes = baked();
    for (std::size_t at = HEADER; at + 4 <= bytes.size(); at += 4) std::memcpy(&bytes[at], &GREEN_XRGB, 4);
    bake(bytes);
    ASSERT_TRUE(platform::open_window(p, size, error)) << error;

    platform::fill_screen(p, GREY);
    platform::draw_picture_file(p, picture, -5, size.height - 10);
    for (const auto& [x, y, rgb] : {std::tuple{0, 190, 0x00C800u}, std::tuple{14, 199, 0x00C800u},
                                    std::tuple{15, 195, 0x505050u}, std::tuple{0, 189, 0x505050u}})
        EXPECT_EQ(pixel(x, y), rgb) << "cut at the edges, " << x << "," << y;
    platform::present_frame(p);

    const std::optional<platform::Layer> layer = platform::make_layer(p, {64, 64});
    ASSERT_TRUE(layer);
    platform::begin_layer(p, *layer);
    platform::fill_screen(p, RED);
    platform::draw_picture_file(p, picture, 4, 4);
    platform::end_layer(p);
    platform::fill_screen(p, GREY);
    platform::draw_layer(p, *layer, 100, 100);
    EXPECT_EQ(pixel(110, 110), 0x00C800u) << "in a layer";
    EXPECT_EQ(pixel(101, 101), 0xC80000u) << "in a layer";
    platform::present_frame(p);

    bake(bytes.substr(0, HEADER + 5 * 20 * 4));  // in place: the open file is cut short
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 2; ++frame) {
        platform::fill_screen(p, GREY);
        platform::draw_picture_file(p, picture, 10, 10);
        EXPECT_EQ(pixel(15, 25), 0x505050u) << "cut short, frame " << frame;
        platform::present_frame(p);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Could not draw picture " + picture + ": the file ends too soon\n");
}

// A screen larger than the cache, where the layers are copied from blocks shared between them.
struct LargeScreen : Screen {
    LargeScreen() { size = {2560, 1800}; }
};

TEST_F(LargeScreen, LayersSharingBlocksKeepTheirOwnPicturesAndAreCutAtTheEdges) {
    const platform::Layer first = layer_of(BLUE), second = layer_of(BLUE);
    platform::begin_layer(p, second);  // composed anew: the first keeps the block they shared
    platform::fill_screen(p, GREEN);
    platform::end_layer(p);
    const platform::Layer third = layer_of(BLUE);
    platform::fill_screen(p, RED);
    platform::draw_layer(p, first, -20, -10);
    platform::draw_layer(p, second, 2560 - 30, 1800 - 40);
    platform::draw_layer(p, third, 101, 99);
    struct Case {
        int x, y;
        Uint32 rgb;
    };
    for (const Case& c : {Case{0, 0, 0x0000C8}, Case{43, 53, 0x0000C8}, Case{44, 0, 0xC80000}, Case{0, 54, 0xC80000},
                          Case{2530, 1760, 0x00C800}, Case{2559, 1799, 0x00C800}, Case{2529, 1799, 0xC80000},
                          Case{2559, 1759, 0xC80000}, Case{101, 99, 0x0000C8}, Case{164, 162, 0x0000C8},
                          Case{165, 120, 0xC80000}, Case{120, 163, 0xC80000}})
        EXPECT_EQ(pixel(c.x, c.y), c.rgb) << c.x << "," << c.y;
}

}  // namespace
