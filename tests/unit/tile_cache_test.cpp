// The cached tile layer against drawing every tile every frame, compared as pictures: a small
// software compositor turns the recorded draw calls into pixels, with fake pictures that are
// partly transparent, so a tile drawn twice, missing, misplaced or blended onto the wrong ground
// changes the picture.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>

#include "level/legend.h"
#include "level/tile_animation.h"
#include "player/use_action.h"
#include "shell/hooks.h"
#include "support/fixture.h"
#include "view/play_field.h"

namespace {

using Kind = platform::DrawCall::Kind;

struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB
    Pixels(int w, int h) : width(w), height(h), rgb(static_cast<std::size_t>(w * h), 0) {}
};

// A picture of its own for every name, with a see-through band so blending shows.
std::uint32_t fake_texel(const std::string& name, int x, int y, std::uint8_t& alpha) {
    const std::uint32_t seed = static_cast<std::uint32_t>(std::hash<std::string>{}(name));
    alpha = (x + y) % 7 == 0 ? 0 : (x % 5 == 0 ? 128 : 255);
    return (seed ^ static_cast<std::uint32_t>(x * 2654435761u) ^ static_cast<std::uint32_t>(y * 40503u)) & 0xFFFFFF;
}

void blend(Pixels& target, const std::string& name, int left, int top, platform::Size size) {
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const int tx = left + x, ty = top + y;
            if (tx < 0 || ty < 0 || tx >= target.width || ty >= target.height) continue;
            std::uint8_t a = 0;
            const std::uint32_t src = fake_texel(name, x, y, a);
            std::uint32_t& dst = target.rgb[static_cast<std::size_t>(ty * target.width + tx)];
            std::uint32_t out = 0;
            for (int shift : {0, 8, 16}) {
                const std::uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
                out |= ((s * a + d * (255 - a)) / 255) << shift;
            }
            dst = out;
        }
}

// Composes the draw calls of one frame; layers live on between frames, as the platform's do.
struct Compositor {
    std::map<std::string, platform::Size, std::less<>> sizes;  // any other picture is 64x64
    std::map<int, Pixels> layers;
    Pixels frame(const std::vector<platform::DrawCall>& draws, int width, int height) {
        Pixels screen(width, height);
        Pixels* target = &screen;
        for (const platform::DrawCall& d : draws) switch (d.kind) {
                case Kind::fill:
                    std::fill(target->rgb.begin(), target->rgb.end(),
                              std::uint32_t{d.color.r} << 16 | std::uint32_t{d.color.g} << 8 | d.color.b);
                    break;
                case Kind::picture: {
                    const auto size = sizes.find(d.name);
                    blend(*target, d.name, static_cast<int>(std::floor(d.x)), static_cast<int>(std::floor(d.y)),
                          size == sizes.end() ? platform::Size{tile_size, tile_size} : size->second);
                    break;
                }
                case Kind::layer_begin:
                    target = &layers.insert_or_assign(d.layer.id, Pixels(chunk_pixels, chunk_pixels)).first->second;
                    break;
                case Kind::layer_end: target = &screen; break;
                case Kind::layer_draw: {
                    const Pixels& layer = layers.at(d.layer.id);
                    for (int y = 0; y < layer.height; ++y)
                        for (int x = 0; x < layer.width; ++x) {
                            const int sx = static_cast<int>(d.x) + x, sy = static_cast<int>(d.y) + y;
                            if (sx >= 0 && sy >= 0 && sx < width && sy < height)
                                screen.rgb[static_cast<std::size_t>(sy * width + sx)] =
                                    layer.rgb[static_cast<std::size_t>(y * layer.width + x)];
                        }
                    break;
                }
                default: break;  // only the tile layer is compared
            }
        return screen;
    }
};

// A level wider and taller than a few chunks: coins, torches, keys, a lock, a lever, pick-ups.
std::vector<std::string> level() {
    std::vector<std::string> rows;
    const std::string pattern = "x5c8t[]Vo ,C6T7xx9 =cc 0  ";
    for (int r = 0; r < 40; ++r) {
        std::string row;
        for (int c = 0; c < 70 - r % 9; ++c) row += pattern[static_cast<std::size_t>((r * 7 + c * 3) % pattern.size())];
        rows.push_back(row);
    }
    rows[20][30] = 'S';
    return rows;
}

// Tile pictures of a tile's size, and (an author's own art) larger ones that reach across the
// chunks' edges, right and down, into the cells of other chunks.
struct Art {
    std::string name;
    std::map<std::string, platform::Size, std::less<>> sizes;
};

void PrintTo(const Art& art, std::ostream* out) {
    *out << art.name;
}

class TileCachePictures : public testing::TestWithParam<Art> {};

TEST_P(TileCachePictures, ShowTheSamePictureAsDrawingEveryTileThroughFlipsPickUpsAndARestart) {
    constexpr int W = 700, H = 500;  // not a multiple of the chunk, so chunks are cut at the edges
    fixture::Game cached(level(), W, H), direct(level(), W, H);
    cached.io.layers_work = true;
    direct.io.layers_work = true;
    direct.state.tile_cache.enabled = false;
    cached.io.picture_sizes = direct.io.picture_sizes = GetParam().sizes;
    Compositor with_cache, without;
    with_cache.sizes = without.sizes = GetParam().sizes;
    int layers_seen = 0;
    for (int frame = 0; frame < 400; ++frame) {
        for (fixture::Game* g : {&cached, &direct}) {
            GameState& s = g->state;
            // A path over the level at fractional positions, across chunk edges both ways.
            s.camera_x = -300 + 9.37 * frame - (frame > 250 ? 19.1 * (frame - 250) : 0);
            s.camera_y = -200 + 4.61 * frame - (frame > 200 ? 9.3 * (frame - 200) : 0);
            if (frame % 3 == 0) update_tile_animations(s);
            if (frame % 17 == 5) {
                // Pick-ups and doors change single cells, also coins and torches themselves.
                const int row = (frame * 7) % 40, col = (frame * 11) % 60;
                set_cell(s.text_map, row, col, frame % 2 ? U' ' : U'c');
                set_cell(s.text_map, row + 1, col, U'T');
            }
            if (frame % 13 == 4) {
                // The cell just left of a chunk's edge in view: a large picture there reaches into
                // the next chunk, which shows it changed too.
                const int row = static_cast<int>(std::floor((s.camera_y + H / 2.0) / tile_size));
                const int col = static_cast<int>(std::floor((s.camera_x + W / 2.0) / chunk_pixels)) * chunk_cells - 1;
                if (row >= 0 && row < 40 && col >= 0 && col < 60) set_cell(s.text_map, row, col, frame % 2 ? U'x' : U' ');
            }
            if (frame == 300) s.text_map = make_text_map(s.text_map.rows);  // a restart's fresh grid
            g->io.draws.clear();
            platform::fill_screen(g->io, {0, 0, 0});
            draw_tiles(s);
        }
        for (const auto& d : cached.io.draws) layers_seen += d.kind == Kind::layer_draw;
        const Pixels a = with_cache.frame(cached.io.draws, W, H), b = without.frame(direct.io.draws, W, H);
        ASSERT_EQ(a.rgb, b.rgb) << "frame " << frame;
        // Only the chunks near the view are kept: at most 3x2 in view, one of margin round them,
        // and a few spare layers.
        ASSERT_LE(cached.io.layers_alive, 5 * 4 + 8) << "frame " << frame;
    }
    EXPECT_GT(layers_seen, 400);  // the cached picture did come from layers
    EXPECT_EQ(direct.io.layers_alive, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TileCachePictures,
    testing::Values(Art{"tiles", {}},
                    Art{"oversized", {{tile_picture(U'x'), {150, 100}}, {tile_picture(U'5'), {64, 600}}}}),
    [](const testing::TestParamInfo<Art>& art) { return art.param.name; });

TEST(TileCache, EveryKindOfCellChangeShowsAsDrawingDirectlyWould) {
    // One change at a time, made by the game's own step, in a chunk that nothing else touches:
    // a cell the cache does not see change stays on the screen as it was.
    enum class Step { update, use, restart };
    struct Case {
        const char* what;
        char tile;  // what stands at row 2, column 3, under the character (or beside it, for a lock)
        Step step;
        void (*prepare)(GameState&);
    };
    const auto none = [](GameState&) {};
    const std::vector<Case> cases{
        {"blue key", '[', Step::update, none},
        {"green key", '<', Step::update, none},
        {"red key", '(', Step::update, none},
        {"yellow key", '{', Step::update, none},
        {"coin", 'c', Step::update, none},
        {"blue gem", 'V', Step::update, none},
        {"green gem", 'B', Step::update, none},
        {"red gem", 'N', Step::update, none},
        {"yellow gem", 'M', Step::update, none},
        {"heart", 's', Step::update, [](GameState& s) { s.current_health = 5; }},
        {"door", ']', Step::use, [](GameState& s) { s.has_blue_key = true; }},
        {"pedestal", 'Q', Step::use, [](GameState& s) { s.has_blue_gem = true; }},
        {"lever", ' ', Step::use, [](GameState& s) { s.camera_x += 5 * tile_size; }},
        {"restart after a key was taken", '[', Step::restart, none},
    };
    fixture::TempFolder folder;
    folder.write("enemy.txt", "");
    for (const Case& c : cases) {
        std::vector<std::string> rows{"      x    x  ", "    x       x ", "      c o   x ", "xxxxxxxxxxxxxx"};
        rows[2][c.tile == ']' ? 4 : 3] = c.tile;
        std::string file;
        for (const std::string& row : rows) file += row + "\n";
        file[2 * (rows[0].size() + 1) + 2] = 'S';  // the restart's start, beside the item
        folder.write("textova_mapa.txt", file);
        constexpr int W = 700, H = 500;
        fixture::Game cached(rows, W, H), direct(rows, W, H);
        direct.state.tile_cache.enabled = false;
        Compositor with_cache, without;
        const auto compare = [&](const char* when) {
            for (fixture::Game* g : {&cached, &direct}) {
                g->io.draws.clear();
                platform::fill_screen(g->io, {0, 0, 0});
                draw_tiles(g->state);
            }
            const Pixels a = with_cache.frame(cached.io.draws, W, H), b = without.frame(direct.io.draws, W, H);
            std::size_t differ = 0;
            for (std::size_t i = 0; i < a.rgb.size(); ++i) differ += a.rgb[i] != b.rgb[i];
            EXPECT_EQ(differ, 0u) << c.what << ", " << when << ": pixels that differ";
        };
        for (fixture::Game* g : {&cached, &direct}) {
            g->io.layers_work = true;
            g->place_in_cell(2, 3);
            c.prepare(g->state);
        }
        compare("before");
        const std::vector<std::u32string> before = cached.state.text_map.rows;
        for (fixture::Game* g : {&cached, &direct}) {
            if (c.step == Step::use)
                use_action(g->state);
            else
                update(g->state);  // the restart case takes its coin first
        }
        ASSERT_NE(cached.state.text_map.rows, before) << c.what << ": the step changed no cell";
        compare("after");
        if (c.step == Step::restart) {
            // The fresh grid counts its changes from nothing again: one pick-up in the same chunk
            // brings its count back to where the old grid's was.
            for (fixture::Game* g : {&cached, &direct}) {
                reset_game(g->state);
                g->state.game_started = true;
                g->place_in_cell(2, 6);
                update(g->state);
            }
            ASSERT_EQ(cached.row(2).substr(3, 4), "[   ") << "the key is back and the coin taken";
            compare("after the restart and a coin");
        }
    }
}

TEST(TileCache, ComposesAChunkOnlyWhenOneOfItsCellsChanged) {
    fixture::Game game(level(), 640, 480);
    game.io.layers_work = true;
    game.state.camera_x = 10.5;
    game.state.camera_y = 3.25;
    const auto composed = [&] {
        game.io.draws.clear();
        draw_tiles(game.state);
        int begun = 0;
        for (const auto& d : game.io.draws) begun += d.kind == Kind::layer_begin;
        return begun;
    };
    EXPECT_EQ(composed(), 2);  // the first frame composes the two chunks in view
    EXPECT_EQ(composed(), 0);
    for (int tick = 0; tick < 12; ++tick) update_tile_animations(game.state);  // coins and torches flip
    EXPECT_EQ(composed(), 0);
    set_cell(game.state.text_map, 3, 3, U'x' == game.state.text_map.rows[3][3] ? U' ' : U'x');
    EXPECT_EQ(composed(), 1);
    set_cell(game.state.text_map, 3, 3, game.state.text_map.rows[3][3]);  // no change
    EXPECT_EQ(composed(), 0);
    game.state.text_map = make_text_map(game.state.text_map.rows);
    EXPECT_EQ(composed(), 2);
}

TEST(TileCache, DrawsEveryTileWhenThePlatformHasNoLayers) {
    fixture::Game game(level(), 640, 480);
    game.state.camera_x = game.state.camera_y = 0;
    draw_tiles(game.state);
    for (const auto& d : game.io.draws) EXPECT_EQ(d.kind, Kind::picture);
    EXPECT_GT(game.io.draws.size(), 40u);
}

}  // namespace
