// render: the whole level in one picture, drawn by the game's own play-field code (tiles,
// enemies, pedestal labels) on the recording platform and composed from the game's pictures.

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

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
#include "shell/startup.h"
#include "state/game_state.h"
#include "view/play_field.h"

namespace level_tool {

namespace fs = std::filesystem;

namespace {

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

// The SDL platform's point size for the small font (requested 20), which the labels use.
constexpr int LABEL_POINTS = 16;

fs::path own_folder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path(".") : self.parent_path();
}

// Every draw call of one frame that shows the whole level from its top-left corner.
std::vector<platform::DrawCall> level_draws(const TextMap& map, std::vector<Enemy> enemies, int width, int height) {
    platform::Platform io;
    io.display = {width, height};
    GameState state;
    state.io = &io;
    state.WIDTH = width;
    state.HEIGHT = height;
    state.text_map = map;
    state.enemies = std::move(enemies);
    state.font = platform::Font{20};
    state.game_over_font = platform::Font{40};
    draw_world(state);
    // Where the character starts, standing as it does at start-up.
    if (const auto start = find_start_cell(map))
        platform::draw_picture_centred(io, CHARACTER_START_PICTURE, start->first, start->second);
    return io.draws;
}

class Canvas {
public:
    Canvas(int width, int height, fs::path images, fs::path font)
        : surface_(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32)),
          images_(std::move(images)) {
        if (TTF_Init() == 0) font_ = TTF_OpenFont(font.c_str(), LABEL_POINTS);
    }
    ~Canvas() {
        if (font_) TTF_CloseFont(font_);
        TTF_Quit();
    }
    bool ok() const { return surface_ != nullptr; }
    SDL_Surface* surface() { return surface_.get(); }

    void fill(SDL_Rect rect, SDL_Color color) {
        SDL_FillRect(surface_.get(), &rect, SDL_MapRGBA(surface_->format, color.r, color.g, color.b, color.a));
    }

    bool picture(const std::string& name, int x, int y, bool centred, std::string& error) {
        SDL_Surface* picture = load(name, error);
        if (!picture) return false;
        SDL_Rect at{centred ? x - picture->w / 2 : x, centred ? y - picture->h / 2 : y, picture->w, picture->h};
        SDL_BlitSurface(picture, nullptr, surface_.get(), &at);
        return true;
    }

    void text(const std::string& text, platform::Color color, int x, int y) {
        if (!font_) return;
        Surface rendered(TTF_RenderUTF8_Blended(font_, text.c_str(), SDL_Color{color.r, color.g, color.b, 255}));
        if (!rendered) return;
        SDL_Rect at{x, y, rendered->w, rendered->h};
        SDL_BlitSurface(rendered.get(), nullptr, surface_.get(), &at);
    }

private:
    SDL_Surface* load(const std::string& name, std::string& error) {
        auto it = pictures_.find(name);
        if (it == pictures_.end()) {
            Surface loaded(IMG_Load((images_ / name).c_str()));
            if (!loaded) {
                error = "cannot read the picture " + (images_ / name).string() + ": " + IMG_GetError() +
                        " (--images names the game's images folder)";
                return nullptr;
            }
            it = pictures_.emplace(name, std::move(loaded)).first;
        }
        return it->second.get();
    }

    Surface surface_;
    fs::path images_;
    TTF_Font* font_ = nullptr;
    std::map<std::string, Surface> pictures_;
};

constexpr std::string_view RENDER_HELP =
    "Usage: four-figures-level render [FOLDER] [-o level.png] [--scale F] [--images DIR]\n"
    "\n"
    "Draws the whole level of FOLDER (default: the current folder) into one PNG picture (default\n"
    "level.png) with the game's own play-field code: every tile, the enemies where they start, the\n"
    "pedestal labels and the character on its start tile. Cells past the end of a short row, which\n"
    "play as solid wall, are hatched, and a thin line under each enemy shows its patrol.\n"
    "  --scale F     the picture's size against the game's 64-pixel tiles (0.05 to 1, default 1)\n"
    "  --images DIR  the game's pictures and font (default: beside this program)\n";

int run_render(const std::vector<std::string>& arguments) {
    const Arguments args = parse_arguments(arguments, {}, {"-o", "--scale", "--images"});
    if (!args.error.empty()) return fail("render", args.error, 2);
    if (args.words.size() > 1) return fail("render", "give at most one level folder", 2);
    double scale = 1;
    if (const std::string* text = args.value("--scale")) {
        char* end = nullptr;
        scale = std::strtod(text->c_str(), &end);
        if (end == text->c_str() || *end || !(scale >= 0.05 && scale <= 1))
            return fail("render", "--scale takes a number from 0.05 to 1", 2);
    }
    LevelFiles level;
    std::string error;
    if (!read_level(args.words.empty() ? "." : args.words[0], level, error)) return fail("render", error);
    if (!level.map) return fail("render", level.map_error);
    const TextMap& map = *level.map;
    std::size_t columns = 1;
    for (const std::u32string& row : map.rows) columns = std::max(columns, row.size());
    const std::size_t rows = std::max<std::size_t>(map.rows.size(), 1);
    if (columns * rows > 4'000'000) return fail("render", "the level is too large to draw in one picture");
    const int width = static_cast<int>(columns) * tile_size, height = static_cast<int>(rows) * tile_size;
    std::vector<Enemy> enemies;
    if (level.enemy_bytes) enemies = parse_enemy_list(*level.enemy_bytes).enemies;

    const fs::path base = args.value("--images") ? fs::path(*args.value("--images")).parent_path() : own_folder();
    const fs::path images = args.value("--images") ? fs::path(*args.value("--images")) : own_folder() / "images";
    Canvas canvas(width, height, images, base / FONT_FILE);
    if (!canvas.ok()) return fail("render", std::string("cannot make a picture that large: ") + SDL_GetError());
    canvas.fill({0, 0, width, height}, {0, 0, 0, 255});
    // The solid wall past the end of short rows.
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t length = r < map.rows.size() ? map.rows[r].size() : 0;
        for (std::size_t c = length; c < columns; ++c)
            for (int stripe = 0; stripe < tile_size; stripe += 16)
                canvas.fill({static_cast<int>(c) * tile_size, static_cast<int>(r) * tile_size + stripe, tile_size, 4},
                            {70, 30, 30, 255});
    }
    for (const Enemy& enemy : enemies) {
        const int left = std::min(enemy.col_start, enemy.col_end), right = std::max(enemy.col_start, enemy.col_end);
        canvas.fill({left * tile_size + 8, enemy.row * tile_size + tile_size - 6, (right - left) * tile_size + 48, 3},
                    {255, 120, 40, 255});
    }
    for (const platform::DrawCall& call : level_draws(map, enemies, width, height)) {
        const int x = static_cast<int>(std::floor(call.x)), y = static_cast<int>(std::floor(call.y));
        switch (call.kind) {
            case platform::DrawCall::Kind::picture:
            case platform::DrawCall::Kind::picture_centred:
                if (!canvas.picture(call.name, x, y, call.kind == platform::DrawCall::Kind::picture_centred, error))
                    return fail("render", error);
                break;
            case platform::DrawCall::Kind::text: canvas.text(call.name, call.color, x, y); break;
            default: break;
        }
    }
    SDL_Surface* out = canvas.surface();
    Surface scaled;
    if (scale < 1) {
        const int w = std::max(1, static_cast<int>(std::lround(width * scale)));
        const int h = std::max(1, static_cast<int>(std::lround(height * scale)));
        scaled.reset(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32));
        if (!scaled) return fail("render", SDL_GetError());
        SDL_SetSurfaceBlendMode(out, SDL_BLENDMODE_NONE);
        SDL_Rect to{0, 0, w, h};
        SDL_BlitScaled(out, nullptr, scaled.get(), &to);
        out = scaled.get();
    }
    const std::string path = args.value("-o") ? *args.value("-o") : std::string("level.png");
    if (IMG_SavePNG(out, path.c_str()) != 0) return fail("render", "cannot write " + path + ": " + IMG_GetError());
    std::cout << "Wrote " << path << " (" << out->w << "x" << out->h << " pixels, " << columns << " columns by "
              << map.rows.size() << " rows)\n";
    return 0;
}

const Registration registered{{"render", "draw the whole level into one PNG picture", RENDER_HELP, run_render}};

}  // namespace

}  // namespace level_tool
