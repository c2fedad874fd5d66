// Pictures: by name from the picture root, decoded once and kept; and by file path (the title
// picture), decoded again only when the file changes.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/posix/posix.h"
#include "platform/sdl/sdl_state.h"

namespace platform {

namespace {

// Far enough off screen to be invisible, near enough that SDL's own sums cannot overflow.
constexpr double FARTHEST_PIXEL = 1 << 29;

// Reals become pixels by floor, so neighbouring tiles never open a seam.
int to_pixel(double value) {
    if (std::isnan(value)) return static_cast<int>(-FARTHEST_PIXEL);
    return static_cast<int>(std::clamp(std::floor(value), -FARTHEST_PIXEL, FARTHEST_PIXEL));
}

std::uint32_t big_endian(std::string_view bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// The pixel size a PNG or JPEG file announces in its header; nothing for anything else.
std::optional<Size> announced_size(std::string_view bytes) {
    constexpr std::string_view png_signature = "\x89PNG\r\n\x1a\n";
    if (bytes.substr(0, 8) == png_signature) {
        if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
        const std::uint32_t width = big_endian(bytes, 16, 4), height = big_endian(bytes, 20, 4);
        if (width > 1u << 30 || height > 1u << 30) return Size{1 << 30, 1 << 30};
        return Size{static_cast<int>(width), static_cast<int>(height)};
    }
    if (bytes.size() < 4 || big_endian(bytes, 0, 2) != 0xFFD8) return std::nullopt;
    // JPEG: the markers up to the frame header (SOF0 to SOF15 but for DHT, JPG and DAC).
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) != 0xFF) return std::nullopt;
        const unsigned marker = static_cast<unsigned char>(bytes[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // the picture's data, no frame yet
        const std::size_t length = big_endian(bytes, at + 2, 2);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (at + 9 > bytes.size()) return std::nullopt;
            return Size{static_cast<int>(big_endian(bytes, at + 7, 2)), static_cast<int>(big_endian(bytes, at + 5, 2))};
        }
        if (length < 2) return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

namespace sdl {

namespace {
std::uint64_t pictures_decoded_so_far = 0;
}  // namespace

SurfacePtr load_surface(const std::string& path, std::string& error) {
    std::string bytes;
    if (!posix::read_file(path, PICTURE_FILE_LIMIT, bytes, error)) return nullptr;
    return decode_picture(bytes, error);
}

SurfacePtr decode_picture(std::string_view bytes, std::string& error) {
    if (bytes.empty()) {
        error = "the file is empty";
        return nullptr;
    }
    const std::optional<Size> size = announced_size(bytes);
    if (!size) {
        error = "not a PNG or JPEG picture";
        return nullptr;
    }
    if (size->width > PICTURE_SIDE_LIMIT || size->height > PICTURE_SIDE_LIMIT ||
        std::int64_t{size->width} * size->height > PICTURE_PIXEL_LIMIT) {
        error = "the picture is " + std::to_string(size->width) + "x" + std::to_string(size->height) +
                " pixels, more than the " + std::to_string(PICTURE_SIDE_LIMIT) + " a side and " +
                std::to_string(PICTURE_PIXEL_LIMIT / (1 << 20)) + " million in all that a picture may have";
        return nullptr;
    }
    const ImageLibrary* image = open_image_library(error);
    if (!image) return nullptr;
    SDL_RWops* memory = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!memory) {
        error = SDL_GetError();
        return nullptr;
    }
    ++pictures_decoded_so_far;
    SurfacePtr surface(image->load_rw(memory, 1));
    if (!surface) {
        error = SDL_GetError();
        if (error.empty()) error = "not a picture";
    }
    return surface;
}

namespace {

// Pixels in the texture's own format made kept: in its blend mode, so SDL's blit from them is the
// renderer's copy, with the bounds of the pixels that are not wholly transparent, so a sprite's
// empty margins neither damage the screen nor cost a blend.
KeptPixels kept_as(Platform& p, KeptSurfacePtr surface, SDL_BlendMode blend) {
    KeptPixels kept;
    kept.surface = std::move(surface);
    SDL_Surface* const s = kept.surface.get();
    SDL_SetSurfaceBlendMode(s, blend);
    SDL_SetSurfaceRLE(s, 0);
    kept.serial = p.next_pixels_serial++;
    const Uint32 alpha = s->format->Amask;
    if (blend == SDL_BLENDMODE_BLEND && alpha != 0 && s->format->BytesPerPixel == 4) {
        int left = s->w, right = 0, top = s->h, bottom = 0;
        for (int y = 0; y < s->h; ++y) {
            const auto* row = reinterpret_cast<const Uint32*>(static_cast<const unsigned char*>(s->pixels) +
                                                              static_cast<std::ptrdiff_t>(y) * s->pitch);
            for (int x = 0; x < s->w; ++x)
                if (row[x] & alpha) {
                    left = std::min(left, x);
                    right = std::max(right, x + 1);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y + 1);
                }
        }
        kept.content = right > left ? SDL_Rect{left, top, right - left, bottom - top} : SDL_Rect{0, 0, 0, 0};
    }
    return kept;
}

// The texture's format and blend mode; false when SDL cannot tell them.
bool texture_form(SDL_Texture* texture, Uint32& format, SDL_BlendMode& blend) {
    return SDL_QueryTexture(texture, &format, nullptr, nullptr, nullptr) == 0 &&
           SDL_GetTextureBlendMode(texture, &blend) == 0;
}

}  // namespace

KeptPixels keep_pixels(Platform& p, SurfacePtr surface, SDL_Texture* texture) {
    Uint32 format = 0;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    if (!p.keeps_pixels || !surface || !texture || !texture_form(texture, format, blend) ||
        surface->format->format != format)
        return keep_pixels(p, surface.get(), texture);
    // Already in the texture's format: kept as it is, not copied again.
    return kept_as(p, KeptSurfacePtr(surface.release(), {&p.bin}), blend);
}

KeptPixels keep_pixels(Platform& p, SDL_Surface* surface, SDL_Texture* texture) {
    Uint32 format = 0;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    if (!p.keeps_pixels || !surface || !texture || !texture_form(texture, format, blend)) return {};
    KeptSurfacePtr converted(SDL_ConvertSurfaceFormat(surface, format, 0), {&p.bin});
    if (!converted) return {};
    return kept_as(p, std::move(converted), blend);
}

}  // namespace sdl

std::uint64_t pictures_decoded(Platform&) {
    return sdl::pictures_decoded_so_far;
}

namespace {

// Decodes a file into a texture of the renderer; null with the reason when it cannot. Given
// `rows`, opaque baked pixels under the software renderer are handed over there instead, with no
// texture: they are read into the window surface where they are drawn (see BakedRows).
sdl::TexturePtr decode(Platform& p, const std::string& path, int& width, int& height, std::string& error,
                       sdl::KeptPixels* pixels = nullptr, sdl::BakedRowsPtr* rows = nullptr) {
    if (!p.renderer) {
        error = "there is no window to draw in";
        return nullptr;
    }
    std::string bytes;
    if (!posix::read_file(path, sdl::PICTURE_FILE_LIMIT, bytes, error)) return nullptr;
    // Pixels the build baked from this very file go straight into the texture: no decoding, and
    // no copy of a picture a screen wide on the way. The block composer keeps none of them, so
    // SDL draws it (the title screen, which stands still).
    if (sdl::BakedRowsPtr baked = sdl::open_baked(path, bytes, &p.bin)) {
        width = baked->width;
        height = baked->height;
        if (rows && p.keeps_pixels && baked->format == SDL_PIXELFORMAT_RGB888) {
            *rows = std::move(baked);
            sdl::screen_changed(p);
            return nullptr;
        }
        if (sdl::TexturePtr texture = sdl::texture_of_rows(*baked, p.renderer.get(), &p.bin)) {
            sdl::texture_changed(p, texture.get());
            return texture;
        }
    }
    sdl::SurfacePtr surface = sdl::decode_picture(bytes, error);
    bytes = std::string();
    if (!surface) return nullptr;
    sdl::TexturePtr texture(SDL_CreateTextureFromSurface(p.renderer.get(), surface.get()), {&p.bin});
    if (!texture) {
        error = SDL_GetError();
        return nullptr;
    }
    sdl::texture_changed(p, texture.get());
    width = surface->w;
    height = surface->h;
    if (pixels) *pixels = sdl::keep_pixels(p, std::move(surface), texture.get());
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
    picture.texture = decode(p, path, picture.width, picture.height, error, &picture.pixels);
    if (!picture.texture) {
        // A preload hands the reason to its caller; a draw says it here. Either way only once.
        if (error_out)
            *error_out = error;
        else
            say(p, "Could not load picture " + std::string(name) + ": " + error);
    }
    return &p.pictures.emplace(std::string(name), std::move(picture)).first->second;
}

void copy(Platform& p, SDL_Texture* texture, int x, int y, int width, int height, SDL_Rect source = {},
          const sdl::KeptPixels* pixels = nullptr, int layer = 0) {
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    SDL_GetTextureBlendMode(texture, &blend);
    sdl::ScreenDraw draw{texture, source, {x, y, width, height}, 0, blend == SDL_BLENDMODE_NONE};
    if (pixels && pixels->surface) {
        draw.pixels = pixels->surface.get();
        draw.pixels_serial = pixels->serial;
        draw.visible = sdl::visible_part(draw, *pixels);
    }
    draw.layer = layer;
    sdl::draw_on_screen(p, draw);
}

bool drawable(const sdl::PictureFile& entry) {
    return entry.texture || entry.rows;
}

// The title picture's entry, brought up to date with the file; null when there is no picture.
sdl::PictureFile* find_picture_file(Platform& p, const std::string& path) {
    auto found = p.picture_files.find(path);
    // Within one frame of the loop the file is looked at once, however often it is asked for.
    if (found != p.picture_files.end() && p.frame != 0 && found->second.checked_in_frame == p.frame)
        return drawable(found->second) ? &found->second : nullptr;

    const std::optional<posix::FileStamp> stamp = posix::file_stamp(path);
    if (!stamp || !p.renderer) {
        // Forgotten, so that a file which appears later is decoded.
        if (found != p.picture_files.end()) p.picture_files.erase(found);
        return nullptr;
    }
    const bool fresh = found == p.picture_files.end();
    if (fresh) found = p.picture_files.emplace(path, sdl::PictureFile{}).first;
    sdl::PictureFile& entry = found->second;
    if (fresh || entry.file_size != stamp->size || entry.modified_ns != stamp->modified_ns) {
        // A file that does not decode is kept as such too, until it changes.
        std::string reason;
        entry.pixels = {};
        entry.rows.reset();
        entry.texture = decode(p, path, entry.width, entry.height, reason, &entry.pixels, &entry.rows);
        entry.file_size = stamp->size;
        entry.modified_ns = stamp->modified_ns;
    }
    entry.checked_in_frame = p.frame;
    return drawable(entry) ? &entry : nullptr;
}

}  // namespace

void fill_screen(Platform& p, Color color) {
    sdl::draw_on_screen(p, {nullptr, {}, {}, Uint32{color.r} << 16 | Uint32{color.g} << 8 | color.b, false});
}

void draw_picture(Platform& p, std::string_view name, double x, double y) {
    const sdl::Picture* picture = find_picture(p, name, nullptr);
    if (!picture || !picture->texture) return;
    copy(p, picture->texture.get(), to_pixel(x), to_pixel(y), picture->width, picture->height, {}, &picture->pixels);
}

void draw_picture_centred(Platform& p, std::string_view name, double cx, double cy) {
    const sdl::Picture* picture = find_picture(p, name, nullptr);
    if (!picture || !picture->texture) return;
    copy(p, picture->texture.get(), to_pixel(cx) - picture->width / 2, to_pixel(cy) - picture->height / 2,
         picture->width, picture->height, {}, &picture->pixels);
}

std::optional<Layer> make_layer(Platform& p, Size size) {
    if (!p.renderer || !p.layers_work || size.width <= 0 || size.height <= 0) return std::nullopt;
    // In the window's own format, a layer copies to the screen without conversion.
    Uint32 format = p.window ? SDL_GetWindowPixelFormat(p.window.get()) : Uint32{SDL_PIXELFORMAT_UNKNOWN};
    if (format == SDL_PIXELFORMAT_UNKNOWN) format = SDL_PIXELFORMAT_ARGB8888;
    // SDL's software renderer copies rows whose pitch is a multiple of 8 bytes with its own loop of
    // 8-byte moves unless both ends are 16-byte aligned, which a scrolled layer rarely is; a pitch
    // off that multiple takes the C library's memcpy, a few per cent of a 1080p frame faster here.
    // One pixel more gives it such a pitch, and is never shown.
    SDL_RendererInfo info{};
    const bool software =
        SDL_GetRendererInfo(p.renderer.get(), &info) == 0 && std::string_view(info.name) == "software";
    const int texture_width = software && size.width % 2 == 0 ? size.width + 1 : size.width;
    sdl::TexturePtr texture(
        SDL_CreateTexture(p.renderer.get(), format, SDL_TEXTUREACCESS_TARGET, texture_width, size.height), {&p.bin});
    if (!texture) return std::nullopt;
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_NONE);
    sdl::texture_changed(p, texture.get());
    sdl::Layer layer{std::move(texture), size.width, size.height, format, {}};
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

void release_blocks(Platform& p, sdl::Layer& layer) {
    for (const int id : layer.blocks) p.blocks.release(id);
    layer.blocks.clear();
}

void keep_blocks(Platform& p, sdl::Layer& layer) {
    release_blocks(p, layer);
    constexpr int side = sdl::PixelBlocks::SIDE;
    if (layer.width % side != 0 || layer.height % side != 0 || SDL_BYTESPERPIXEL(layer.format) != 4) return;
    const auto width = static_cast<std::size_t>(layer.width);
    p.read_back.resize(width * static_cast<std::size_t>(layer.height));
    const SDL_Rect whole{0, 0, layer.width, layer.height};
    if (SDL_RenderReadPixels(p.renderer.get(), &whole, layer.format, p.read_back.data(), layer.width * 4) != 0) return;
    for (int y = 0; y < layer.height; y += side)
        for (int x = 0; x < layer.width; x += side)
            layer.blocks.push_back(p.blocks.add(
                p.read_back.data() + static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x), width));
}
}  // namespace

namespace sdl {

int PixelBlocks::add(const Uint32* rows, std::size_t pitch) {
    scratch_.resize(PIXELS);
    for (int row = 0; row < SIDE; ++row)
        std::memcpy(scratch_.data() + static_cast<std::size_t>(row) * SIDE,
                    rows + static_cast<std::size_t>(row) * pitch, SIDE * sizeof(Uint32));
    const std::string_view bytes(reinterpret_cast<const char*>(scratch_.data()), PIXELS * sizeof(Uint32));
    const std::size_t hash = std::hash<std::string_view>{}(bytes);
    const auto [first, last] = by_hash_.equal_range(hash);
    for (auto it = first; it != last; ++it)
        if (std::memcmp(block(it->second), scratch_.data(), bytes.size()) == 0) {
            ++uses_[static_cast<std::size_t>(it->second)];
            return it->second;
        }
    int id = 0;
    if (!free_.empty()) {
        id = free_.back();
        free_.pop_back();
    } else {
        id = static_cast<int>(uses_.size());
        uses_.push_back(0);
        hashes_.push_back(0);
        generations_.push_back(0);
        pixels_.resize(pixels_.size() + PIXELS);
    }
    std::memcpy(pixels_.data() + static_cast<std::size_t>(id) * PIXELS, scratch_.data(), bytes.size());
    uses_[static_cast<std::size_t>(id)] = 1;
    hashes_[static_cast<std::size_t>(id)] = hash;
    ++generations_[static_cast<std::size_t>(id)];
    by_hash_.emplace(hash, id);
    return id;
}

void PixelBlocks::release(int id) {
    const auto slot = static_cast<std::size_t>(id);
    if (slot >= uses_.size() || uses_[slot] == 0 || --uses_[slot] > 0) return;
    const auto [first, last] = by_hash_.equal_range(hashes_[slot]);
    for (auto it = first; it != last; ++it)
        if (it->second == id) {
            by_hash_.erase(it);
            break;
        }
    free_.push_back(id);
}

// The block composer's kept blocks name blocks by id: it is cleared with them.
void PixelBlocks::clear() {
    pixels_.clear();
    generations_.clear();
    uses_.clear();
    hashes_.clear();
    free_.clear();
    by_hash_.clear();
}

}  // namespace sdl

void free_layer(Platform& p, Layer layer) {
    if (sdl::Layer* found = find_layer(p, layer)) {
        release_blocks(p, *found);
        *found = {};
    }
}

void begin_layer(Platform& p, Layer layer) {
    sdl::Layer* found = find_layer(p, layer);
    if (!found) return;
    // A copy of this layer already in the frame shows what it held before.
    SDL_Texture* texture = found->texture.get();
    if (std::any_of(p.frame_draws.begin() + static_cast<std::ptrdiff_t>(p.draws_done), p.frame_draws.end(),
                    [texture](const sdl::ScreenDraw& draw) { return draw.texture == texture; }))
        sdl::flush_screen(p);
    if (SDL_SetRenderTarget(p.renderer.get(), texture) != 0) return;
    p.composing = texture;
    release_blocks(p, *found);
    sdl::draw_on_screen(p, {nullptr, {}, {}, 0, false});
}

void end_layer(Platform& p) {
    if (!p.renderer) return;
    if ((p.copies_own_rows || p.keeps_pixels) && p.composing) {
        // Read once here, so that every frame showing the layer copies from plain memory.
        for (sdl::Layer& layer : p.layers)
            if (layer.texture.get() == p.composing) keep_blocks(p, layer);
    }
    SDL_SetRenderTarget(p.renderer.get(), nullptr);
    p.composing = nullptr;
}

void draw_layer(Platform& p, Layer layer, int x, int y) {
    if (const sdl::Layer* found = find_layer(p, layer))
        copy(p, found->texture.get(), x, y, found->width, found->height, {0, 0, found->width, found->height}, nullptr,
             layer.id);
}

bool preload_picture(Platform& p, std::string_view name, std::string& error) {
    const sdl::Picture* picture = find_picture(p, name, &error);
    return picture && picture->texture;
}

std::optional<Size> picture_size(Platform& p, std::string_view name) {
    const sdl::Picture* picture = find_picture(p, name, nullptr);
    if (!picture || !picture->texture) return std::nullopt;
    return Size{picture->width, picture->height};
}

std::optional<Size> load_picture_file(Platform& p, const std::string& path) {
    const sdl::PictureFile* picture = find_picture_file(p, path);
    if (!picture) return std::nullopt;
    return Size{picture->width, picture->height};
}

void draw_picture_file(Platform& p, const std::string& path, int x, int y) {
    sdl::PictureFile* picture = find_picture_file(p, path);
    if (!picture) return;
    if (picture->rows && !p.composing) {
        sdl::ScreenDraw draw{nullptr, {}, {x, y, picture->width, picture->height}, 0, true};
        draw.rows = picture->rows.get();
        sdl::draw_on_screen(p, draw);
        return;
    }
    if (!picture->texture) {
        // Into a layer, which SDL draws: the rows become a texture after all.
        picture->texture = sdl::texture_of_rows(*picture->rows, p.renderer.get(), &p.bin);
        if (!picture->texture) return;
        sdl::texture_changed(p, picture->texture.get());
    }
    copy(p, picture->texture.get(), x, y, picture->width, picture->height, {}, &picture->pixels);
}

}  // namespace platform
