// Pictures: by name from the picture root, decoded once and kept; and by file path (the title
// picture), decoded again only when the file changes.

#include <algorithm>
#include <cmath>
#include <system_error>

#include "platform/sdl/sdl_state.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// Far enough off screen to be invisible, near enough that SDL's own sums cannot overflow.
constexpr double FARTHEST_PIXEL = 1 << 29;

// Reals become pixels by floor, so neighbouring tiles never open a seam.
int to_pixel(double value) {
    if (std::isnan(value)) return static_cast<int>(-FARTHEST_PIXEL);
    return static_cast<int>(std::clamp(std::floor(value), -FARTHEST_PIXEL, FARTHEST_PIXEL));
}

// Why a path gives no picture, before asking the decoder; empty when it is worth a try.
std::string unreadable_reason(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) return "no such file";
    if (fs::is_directory(status)) return "it is a folder";
    if (!fs::is_regular_file(status)) return "not a regular file";
    if (fs::file_size(path, error) == 0) return "the file is empty";
    return {};
}

// Decodes a file into a texture of the renderer; null with the reason when it cannot.
sdl::TexturePtr decode(Platform& p, const std::string& path, int& width, int& height, std::string& error) {
    if (!p.renderer) {
        error = "there is no window to draw in";
        return nullptr;
    }
    error = unreadable_reason(path);
    if (!error.empty()) return nullptr;
    const sdl::SurfacePtr surface(IMG_Load(path.c_str()));
    if (!surface) {
        error = IMG_GetError();
        if (error.empty()) error = "not a picture";
        return nullptr;
    }
    sdl::TexturePtr texture(SDL_CreateTextureFromSurface(p.renderer.get(), surface.get()));
    if (!texture) {
        error = SDL_GetError();
        return nullptr;
    }
    width = surface->w;
    height = surface->h;
    return texture;
}

// The named picture, loading it on first use; a failure is kept, so it is reported once.
// Null only while there is no renderer.
const sdl::Picture* find_picture(Platform& p, std::string_view name, std::string* error_out) {
    if (const auto found = p.pictures.find(name); found != p.pictures.end()) {
        if (error_out && !found->second.texture) *error_out = "it could not be loaded before";
        return &found->second;
    }
    if (!p.renderer) {
        if (error_out) *error_out = "there is no window to draw in";
        return nullptr;
    }
    sdl::Picture picture;
    std::string error;
    const std::string path = p.picture_root + "/images/" + std::string(name);
    picture.texture = decode(p, path, picture.width, picture.height, error);
    if (!picture.texture) {
        // A preload hands the reason to its caller; a draw says it here. Either way only once.
        if (error_out)
            *error_out = error;
        else
            say(p, "Could not load picture " + std::string(name) + ": " + error);
    }
    return &p.pictures.emplace(std::string(name), std::move(picture)).first->second;
}

void copy(Platform& p, SDL_Texture* texture, int x, int y, int width, int height) {
    const SDL_Rect target{x, y, width, height};
    SDL_RenderCopy(p.renderer.get(), texture, nullptr, &target);
}

// The title picture's entry, brought up to date with the file; null when there is no picture.
const sdl::PictureFile* find_picture_file(Platform& p, const std::string& path) {
    auto found = p.picture_files.find(path);
    // Within one frame of the loop the file is looked at once, however often it is asked for.
    if (found != p.picture_files.end() && p.frame != 0 && found->second.checked_in_frame == p.frame)
        return found->second.texture ? &found->second : nullptr;

    std::error_code error;
    const bool regular = fs::is_regular_file(fs::status(path, error)) && !error;
    const std::uintmax_t size = regular ? fs::file_size(path, error) : 0;
    const fs::file_time_type modified = regular && !error ? fs::last_write_time(path, error) : fs::file_time_type{};
    if (!regular || error || !p.renderer) {
        // Forgotten, so that a file which appears later is decoded.
        if (found != p.picture_files.end()) p.picture_files.erase(found);
        return nullptr;
    }
    const bool fresh = found == p.picture_files.end();
    if (fresh) found = p.picture_files.emplace(path, sdl::PictureFile{}).first;
    sdl::PictureFile& entry = found->second;
    if (fresh || entry.file_size != size || entry.modified != modified) {
        // A file that does not decode is kept as such too, until it changes.
        std::string reason;
        entry.texture = decode(p, path, entry.width, entry.height, reason);
        entry.file_size = size;
        entry.modified = modified;
    }
    entry.checked_in_frame = p.frame;
    return entry.texture ? &entry : nullptr;
}

}  // namespace

void fill_screen(Platform& p, Color color) {
    if (!p.renderer) return;
    SDL_SetRenderDrawColor(p.renderer.get(), color.r, color.g, color.b, 255);
    SDL_RenderClear(p.renderer.get());
}

void draw_picture(Platform& p, std::string_view name, double x, double y) {
    const sdl::Picture* picture = find_picture(p, name, nullptr);
    if (!picture || !picture->texture) return;
    copy(p, picture->texture.get(), to_pixel(x), to_pixel(y), picture->width, picture->height);
}

void draw_picture_centred(Platform& p, std::string_view name, double cx, double cy) {
    const sdl::Picture* picture = find_picture(p, name, nullptr);
    if (!picture || !picture->texture) return;
    copy(p, picture->texture.get(), to_pixel(cx) - picture->width / 2, to_pixel(cy) - picture->height / 2,
         picture->width, picture->height);
}

std::optional<Layer> make_layer(Platform& p, Size size) {
    if (!p.renderer || !p.layers_work || size.width <= 0 || size.height <= 0) return std::nullopt;
    // In the window's own format, a layer copies to the screen without conversion.
    Uint32 format = p.window ? SDL_GetWindowPixelFormat(p.window.get()) : Uint32{SDL_PIXELFORMAT_UNKNOWN};
    if (format == SDL_PIXELFORMAT_UNKNOWN) format = SDL_PIXELFORMAT_ARGB8888;
    sdl::TexturePtr texture(
        SDL_CreateTexture(p.renderer.get(), format, SDL_TEXTUREACCESS_TARGET, size.width, size.height));
    if (!texture) return std::nullopt;
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_NONE);
    sdl::Layer layer{std::move(texture), size.width, size.height};
    for (std::size_t slot = 0; slot < p.layers.size(); ++slot)
        if (!p.layers[slot].texture) {
            p.layers[slot] = std::move(layer);
            return Layer{static_cast<int>(slot) + 1};
        }
    p.layers.push_back(std::move(layer));
    return Layer{static_cast<int>(p.layers.size())};
}

namespace {
sdl::Layer* find_layer(Platform& p, Layer layer) {
    if (layer.id <= 0 || layer.id > static_cast<int>(p.layers.size())) return nullptr;
    sdl::Layer& found = p.layers[static_cast<std::size_t>(layer.id - 1)];
    return found.texture ? &found : nullptr;
}
}  // namespace

void free_layer(Platform& p, Layer layer) {
    if (sdl::Layer* found = find_layer(p, layer)) *found = {};
}

void begin_layer(Platform& p, Layer layer) {
    sdl::Layer* found = find_layer(p, layer);
    if (!found || SDL_SetRenderTarget(p.renderer.get(), found->texture.get()) != 0) return;
    SDL_SetRenderDrawColor(p.renderer.get(), 0, 0, 0, 255);
    SDL_RenderClear(p.renderer.get());
}

void end_layer(Platform& p) {
    if (p.renderer) SDL_SetRenderTarget(p.renderer.get(), nullptr);
}

void draw_layer(Platform& p, Layer layer, int x, int y) {
    if (const sdl::Layer* found = find_layer(p, layer))
        copy(p, found->texture.get(), x, y, found->width, found->height);
}

bool preload_picture(Platform& p, std::string_view name, std::string& error) {
    const sdl::Picture* picture = find_picture(p, name, &error);
    return picture && picture->texture;
}

std::optional<Size> load_picture_file(Platform& p, const std::string& path) {
    const sdl::PictureFile* picture = find_picture_file(p, path);
    if (!picture) return std::nullopt;
    return Size{picture->width, picture->height};
}

void draw_picture_file(Platform& p, const std::string& path, int x, int y) {
    if (const sdl::PictureFile* picture = find_picture_file(p, path))
        copy(p, picture->texture.get(), x, y, picture->width, picture->height);
}

}  // namespace platform
