// render: the whole level in one picture, drawn by the game's own play-field code (tiles,
// enemies, pedestal labels) on the recording platform and composed from the game's pictures.

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>

#include "command.h"
#include "level/enemies.h"
#include "level/text_map.h"
#include "level_files.h"
#include "platform/recording/recording.h"
#include "png_out.h"
#include "shell/startup.h"
#include "state/game_state.h"
#include "view/play_field.h"

namespace level_tool {

namespace fs = std::filesystem;

namespace {

// Lets unique_ptr release surfaces through SDL, which allocated them; plain delete would be wrong
// for them.
struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

// The SDL platform's point size for the small font (requested 20), which the labels use.
constexpr int LABEL_POINTS = 16;

// The link leads to the program's real file, so the pictures beside it are found whatever the
// current folder is. If it cannot be read, the current folder is used.
fs::path own_folder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path(".") : self.parent_path();
}

// Every draw call of one frame that shows the band of the level from world row `top` (in pixels)
// down, `height` pixels, at the game's own scale.
std::vector<platform::DrawCall> band_draws(GameState& state, platform::Platform& io, double top, int height) {
    // The recording platform gathers calls in `draws`, and the vector was moved out at the end of
    // the last band, so it is emptied before being filled again.
    io.draws.clear();
    // With the camera at the band's top, recorded y positions count from that row; run_render adds
    // `top` back to get positions in the whole level.
    state.camera_y = top;
    state.HEIGHT = height;
    io.display = {state.WIDTH, height};
    draw_world(state);
    // Where the character starts, standing as it does at start-up.
    if (const auto start = find_start_cell(state.text_map))
        platform::draw_picture_centred(io, CHARACTER_START_PICTURE, start->first, start->second - top);
    return std::move(io.draws);
}

// One band of the picture, `scale` pixels to the game's pixel, drawn from world pixel row `top`.
class Band {
public:
    // `top` is in game pixels, while `top_` is the same row in picture pixels, floored as in
    // place() so that the bands meet. The RGBA32 format matches the byte order PngOut takes.
    Band(int width, int height, double scale, double top)
        : surface_(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32)),
          scale_(scale),
          top_(std::floor(top * scale)),
          world_top_(top) {}
    // Must be checked before drawing: fill and blit use the surface without testing it.
    bool ok() const { return surface_ != nullptr; }
    SDL_Surface* surface() { return surface_.get(); }
    double world_top() const { return world_top_; }

    // A rectangle given in the game's pixels of the whole level.
    SDL_Rect place(double x, double y, double w, double h) const {
        // The edges are floored, not the sizes, so neighbouring tiles share an edge and leave
        // neither gap nor overlap. At scale 0.1, tiles at x 0, 64 and 128 cover 0 to 6, 6 to 12
        // and 12 to 19; the third is one pixel wider.
        const double left = std::floor(x * scale_), right = std::floor((x + w) * scale_);
        const double upper = std::floor(y * scale_) - top_, lower = std::floor((y + h) * scale_) - top_;
        // Clamped before the cast, because converting a double outside the range of int is
        // undefined.
        const auto clamp = [](double v) { return static_cast<int>(std::clamp(v, -double(1 << 30), double(1 << 30))); };
        return {clamp(left), clamp(upper), clamp(right) - clamp(left), clamp(lower) - clamp(upper)};
    }

    void fill(double x, double y, double w, double h, SDL_Color color) {
        SDL_Rect rect = place(x, y, w, h);
        // Thin shapes can vanish at small scales: 4 pixels from y 0 at scale 0.05 run from 0 to
        // 0.2, which floors to no rows.
        if (rect.w <= 0 || rect.h <= 0) return;
        SDL_FillRect(surface_.get(), &rect, SDL_MapRGBA(surface_->format, color.r, color.g, color.b, color.a));
    }

    // `size` is the picture's size in the game; `picture` may be made smaller already.
    void blit(SDL_Surface* picture, double x, double y, std::pair<int, int> size) {
        SDL_Rect to = place(x, y, size.first, size.second);
        // Pictures wholly above or below the band are skipped; one that crosses its edge is
        // clipped by SDL, and the neighbouring band draws the rest.
        if (to.w <= 0 || to.h <= 0 || to.y >= surface_->h || to.y + to.h <= 0) return;
        // Flooring the edges can make the target a pixel larger or smaller than the prepared
        // picture. At scale 0.1 a 64-pixel tile is prepared 6 wide but may have to fill 7, and
        // only then is it stretched again.
        if (to.w == picture->w && to.h == picture->h)
            SDL_BlitSurface(picture, nullptr, surface_.get(), &to);
        else
            SDL_BlitScaled(picture, nullptr, surface_.get(), &to);
    }

private:
    Surface surface_;
    double scale_;
    double top_;        // the band's first row in the picture
    double world_top_;  // the same in the game's pixels
};

// Caches images and rendered labels in one map, each already reduced to the output scale, along
// with their full sizes in game pixels. Positions are worked out from the full size, so the
// reduction does not shift anything.
class Pictures {
public:
    Pictures(fs::path images, fs::path font, double scale) : images_(std::move(images)), scale_(scale) {
        // A font that cannot be opened leaves `font_` null; text() then draws nothing and the
        // picture is made without labels.
        if (TTF_Init() == 0) font_ = TTF_OpenFont(font.c_str(), LABEL_POINTS);
    }
    ~Pictures() {
        pictures_.clear();
        // The font has to be closed while SDL_ttf is still running, so before TTF_Quit.
        if (font_) TTF_CloseFont(font_);
        TTF_Quit();
    }

    // The picture, made once at the picture's scale (smoothly, not by dropping pixels).
    SDL_Surface* get(const std::string& name, std::string& error) {
        auto it = pictures_.find(name);
        // The returned pointer belongs to the cache and stays valid until Pictures is destroyed,
        // since entries are never removed before that.
        if (it != pictures_.end()) return it->second.get();
        Surface loaded(IMG_Load((images_ / name).c_str()));
        if (!loaded) {
            error = "cannot read the picture " + (images_ / name).string() + ": " + IMG_GetError() +
                    " (--images names the game's images folder)";
            return nullptr;
        }
        // Noted before scaled() takes the surface, as the full size cannot be recovered from the
        // reduced picture.
        full_size_[name] = {loaded->w, loaded->h};
        return pictures_.emplace(name, scaled(std::move(loaded))).first->second.get();
    }

    // The picture stands at its full size in the game, whatever it was scaled to here.
    void draw(Band& band, const std::string& name, double x, double y, bool centred, std::string& error) {
        SDL_Surface* picture = get(name, error);
        if (!picture) return;
        const auto [w, h] = full_size_.at(name);
        // Half the size is an integer division: a picture 65 pixels wide is moved left by 32.
        band.blit(picture, centred ? x - w / 2 : x, centred ? y - h / 2 : y, {w, h});
    }

    void text(Band& band, const std::string& text, platform::Color color, double x, double y) {
        if (!font_) return;
        // The leading \x01 keeps a label from matching a picture of the same name, and the colour
        // is part of the key because the same text in another colour needs its own surface.
        const std::string key = "\x01" + text + char(color.r) + char(color.g) + char(color.b);
        auto it = pictures_.find(key);
        if (it == pictures_.end()) {
            Surface rendered(TTF_RenderUTF8_Blended(font_, text.c_str(), SDL_Color{color.r, color.g, color.b, 255}));
            if (!rendered) return;
            full_size_[key] = {rendered->w, rendered->h};
            it = pictures_.emplace(key, scaled(std::move(rendered))).first;
        }
        band.blit(it->second.get(), x, y, full_size_[key]);
    }

private:
    // Where a step fails, the picture comes back at its old size; blit then finds the sizes
    // different and stretches it while drawing, so the place it fills is the same.
    Surface scaled(Surface picture) {
        if (scale_ >= 1) return picture;
        // SDL_SoftStretchLinear wants both surfaces in the same 32-bit format, and loaded images
        // may have another.
        Surface rgba(SDL_ConvertSurfaceFormat(picture.get(), SDL_PIXELFORMAT_RGBA32, 0));
        if (!rgba) return picture;
        // At least one pixel each way, so a tiny picture at a small scale does not end up with no
        // size.
        const int w = std::max(1, static_cast<int>(std::lround(picture->w * scale_)));
        const int h = std::max(1, static_cast<int>(std::lround(picture->h * scale_)));
        Surface small(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32));
        if (!small || SDL_SoftStretchLinear(rgba.get(), nullptr, small.get(), nullptr) != 0) return picture;
        // Keeps transparent parts of the picture from overwriting what the band already shows.
        SDL_SetSurfaceBlendMode(small.get(), SDL_BLENDMODE_BLEND);
        return small;
    }

    fs::path images_;
    double scale_;
    TTF_Font* font_ = nullptr;
    std::map<std::string, Surface> pictures_;
    std::map<std::string, std::pair<int, int>> full_size_;  // in the game's pixels
};

constexpr std::string_view RENDER_HELP =
    "Usage: four-figures-level render [FOLDER] [-o level.png] [--scale F] [--images DIR]\n"
    "\n"
    "Draws the whole level of FOLDER (default: the current folder) into one PNG picture (default\n"
    "level.png) with the game's own play-field code: every tile, the enemies where they start, the\n"
    "pedestal labels and the character on its start tile. Cells past the end of a short row, which\n"
    "play as solid wall, are hatched, and a thin line under each enemy shows its patrol. The picture\n"
    "is drawn and written a band at a time, at the scale asked for, and written whole or not at all.\n"
    "  --scale F     the picture's size against the game's 64-pixel tiles (0.05 to 1, default 1)\n"
    "  --images DIR  the game's pictures and font (default: beside this program)\n";

// What one band of the picture may take: as many rows of cells as fit, and at least one. A picture
// so wide that one row of cells takes more than BAND_LIMIT is refused.
constexpr double BAND_BYTES = 64.0 * (1 << 20);
constexpr double BAND_LIMIT = 256.0 * (1 << 20);

// Opens the output, reads the level, checks the sizes, then draws and encodes band by band. The
// file is committed only at the very end, so no earlier return puts a partial picture in place.
int run_render(const std::vector<std::string>& arguments) {
    const Arguments args = parse_arguments(arguments, {}, {"-o", "--scale", "--images"});
    if (!args.error.empty()) return fail("render", args.error, 2);
    if (args.words.size() > 1) return fail("render", "give at most one level folder", 2);
    double scale = 1;
    if (const std::string* text = args.value("--scale")) {
        char* end = nullptr;
        scale = std::strtod(text->c_str(), &end);
        // Refuses text with no number, anything after the number such as "0.5x", and NaN: the
        // range test is written as a negation because every comparison with NaN is false.
        if (end == text->c_str() || *end || !(scale >= 0.05 && scale <= 1))
            return fail("render", "--scale takes a number from 0.05 to 1", 2);
    }
    const fs::path folder = args.words.empty() ? fs::path(".") : fs::path(args.words[0]);
    const std::string path = args.value("-o") ? *args.value("-o") : std::string("level.png");
    std::string error;
    // Found unwritable before the level is read and drawn.
    platform::posix::Output file;
    if (!open_output(file, path, error, own_files(folder))) return fail("render", error);
    LevelFiles level;
    if (!read_level(folder, level, error)) return fail("render", error);
    // read_level succeeds even for a map the game would refuse, so this has to be tested
    // separately.
    if (!level.map) return fail("render", level.map_error);
    const TextMap& map = *level.map;
    // Columns and rows start at 1 so that an empty map still gives a picture with a size.
    std::size_t columns = 1;
    for (const std::u32string& row : map.rows) columns = std::max(columns, row.size());
    const std::size_t rows = std::max<std::size_t>(map.rows.size(), 1);
    // Worked out as doubles because the products could overflow an int before the limits below are
    // checked.
    const double world_w = static_cast<double>(columns) * tile_size, world_h = static_cast<double>(rows) * tile_size;
    const double out_w = std::max(1.0, std::floor(world_w * scale)), out_h = std::max(1.0, std::floor(world_h * scale));
    // The widest picture for which one row of cells, at 4 bytes a pixel, stays within BAND_LIMIT.
    // At scale 1 that is 268435456 / (4 * 64) = 1048576 pixels, or 16384 columns.
    const double widest = std::floor(BAND_LIMIT / (4 * std::ceil(tile_size * scale)));
    const std::string would_be = "the picture would be " + std::to_string(static_cast<long long>(out_w)) + "x" +
                                 std::to_string(static_cast<long long>(out_h)) + " pixels";
    // The full width goes into the int state.WIDTH whatever the scale, so it has its own limit
    // apart from the picture's.
    if (world_w > double(0x7FFFFFFF))
        return fail("render", "the level is " + std::to_string(columns) + " columns wide, more than the game draws (" +
                                  std::to_string(0x7FFFFFFF / tile_size) + ")");
    if (out_w > widest)
        return fail("render", would_be + "; at this scale it may be " + std::to_string(static_cast<long long>(widest)) +
                                  " wide (one row of cells in 256 MiB): a smaller --scale draws a wider level");
    if (out_h > double(0x7FFFFFFF))
        return fail("render", would_be + ", taller than a PNG picture may be (2147483647 rows): a smaller --scale "
                                         "draws a taller level");
    // These casts rely on the limits checked above.
    const int width = static_cast<int>(out_w), height = static_cast<int>(out_h);
    std::vector<Enemy> enemies;
    if (level.enemy_bytes) enemies = parse_enemy_list(*level.enemy_bytes).enemies;

    // The font is looked for from the folder that holds the images folder: with --images
    // data/images, FONT_FILE is taken from data.
    const fs::path base = args.value("--images") ? fs::path(*args.value("--images")).parent_path() : own_folder();
    const fs::path images = args.value("--images") ? fs::path(*args.value("--images")) : own_folder() / "images";
    Pictures pictures(images, base / FONT_FILE, scale);

    // The game's own drawing, one band of rows at a time.
    platform::Platform io;
    GameState state;
    state.io = &io;
    // The screen is as wide as the whole level, so from band to band only the vertical camera
    // position and the height change.
    state.WIDTH = static_cast<int>(world_w);
    state.text_map = map;
    state.enemies = enemies;
    state.font = platform::Font{20};
    state.game_over_font = platform::Font{40};
    // As many rows of cells as fit in BAND_BYTES, from 1 to 16. At scale 1, 1000 columns are 64000
    // pixels wide: 67108864 / (64000 * 4 * 64) is about 4.1, so 4 rows; 50 columns would allow 81
    // and get 16.
    const std::size_t band_rows = static_cast<std::size_t>(
        std::clamp(std::floor(BAND_BYTES / (out_w * 4 * tile_size * scale)), 1.0, 16.0));

    // The encoder writes straight into `file`, which is declared earlier and so outlives it.
    PngOut png(width, height, [&](std::string_view bytes) { return file.write(bytes); });
    int written = 0;
    for (std::size_t first = 0; first < rows && written < height; first += band_rows) {
        const double top = static_cast<double>(first) * tile_size;
        const double bottom = std::min(world_h, top + static_cast<double>(band_rows) * tile_size);
        // The height is the floored end of the band less the rows already written, so rounding
        // does not add up. At scale 0.05, bands of 16 rows end at 51.2 and 102.4, giving 51 rows
        // each, and the last band ends exactly at `height`.
        const int band_h = std::min(height, static_cast<int>(std::floor(bottom * scale))) - written;
        if (band_h <= 0) continue;
        Band band(width, band_h, scale, top);
        if (!band.ok()) return fail("render", std::string("cannot make a band of the picture: ") + SDL_GetError());
        // Gives the whole band an opaque black ground; the hatching, patrol lines and game drawing
        // go over it in that order.
        band.fill(0, top, world_w, bottom - top, {0, 0, 0, 255});
        // The solid wall past the end of short rows.
        for (std::size_t r = first; r < rows && r < first + band_rows; ++r) {
            // Four stripes to a tile, each 4 pixels high and 16 apart, from the end of the row to
            // the right edge. A row of full length leaves a width of 0, which fill ignores.
            const std::size_t length = r < map.rows.size() ? map.rows[r].size() : 0;
            for (double stripe = 0; stripe < tile_size; stripe += 16)
                band.fill(static_cast<double>(length) * tile_size, static_cast<double>(r) * tile_size + stripe,
                          world_w - static_cast<double>(length) * tile_size, 4, {70, 30, 30, 255});
        }
        for (const Enemy& enemy : enemies) {
            // The two columns may come in either order, and a negative width would draw nothing.
            const double left = std::min(enemy.col_start, enemy.col_end), right = std::max(enemy.col_start, enemy.col_end);
            // Runs from 8 pixels inside the first tile to 8 before the end of the last: columns 44
            // to 47 start at 2824 and are 3 * 64 + 48 = 240 wide, ending at 3064.
            band.fill(left * tile_size + 8, static_cast<double>(enemy.row) * tile_size + tile_size - 6,
                      (right - left) * tile_size + 48, 3, {255, 120, 40, 255});
        }
        for (const platform::DrawCall& call : band_draws(state, io, top, static_cast<int>(bottom - top))) {
            // Floored to whole game pixels, then moved from the band's own coordinates to those of
            // the level, which place() expects.
            const double x = std::floor(call.x), y = std::floor(call.y) + top;
            switch (call.kind) {
                case platform::DrawCall::Kind::picture:
                case platform::DrawCall::Kind::picture_centred:
                    pictures.draw(band, call.name, x, y, call.kind == platform::DrawCall::Kind::picture_centred, error);
                    // draw() returns nothing, so a picture that cannot be loaded shows only in
                    // `error`, which is empty until then.
                    if (!error.empty()) return fail("render", error);
                    break;
                case platform::DrawCall::Kind::text: pictures.text(band, call.name, call.color, x, y); break;
                // Other kinds of recorded calls are left out of the picture.
                default: break;
            }
        }
        if (!png.write_rows(static_cast<const std::uint8_t*>(band.surface()->pixels), band_h, band.surface()->pitch))
            break;
        written += band_h;
    }
    // finish() still sends encoded bytes to `file`, so it must run before file.finish. A loop that
    // broke off leaves `written` short, and finish() is then not called.
    const bool encoded = written == height && png.finish();
    std::string reason;
    // Asked before looking at `encoded`: a failed file write also stops the encoder, and the
    // file's own reason says more.
    if (!file.finish(reason)) return fail("render", cannot_write(path, file, reason));
    if (!encoded) return fail("render", "cannot write " + path + ": " + png.error());
    if (!file.commit(reason)) return fail("render", cannot_write(path, file, reason));
    std::cout << "Wrote " << path << " (" << width << "x" << height << " pixels, " << columns << " columns by "
              << map.rows.size() << " rows)\n";
    return 0;
}

const Registration registered{{"render", "draw the whole level into one PNG picture", RENDER_HELP, run_render}};

}  // namespace

}  // namespace level_tool
