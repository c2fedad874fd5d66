// Baked pixels: the title picture decoded by the build, so that start-up copies it instead of
// decoding a JPEG of a whole screen's width before the first picture can be shown.

#include <cstdint>
#include <cstring>

#include "platform/posix/posix.h"
#include "platform/sdl/sdl_state.h"

namespace platform::sdl {

namespace {

constexpr char MAGIC[8] = {'F', 'F', 'P', 'I', 'X', 'E', 'L', '2'};

struct Header {
    char magic[8];
    std::uint32_t width, height, format, pitch;
    std::uint64_t source_size, source_digest;
};
static_assert(sizeof(Header) == 40);

// FNV-1a taken a word at a time: a byte at a time, the title's source alone cost a third of a
// millisecond of start-up.
std::uint64_t digest_of(std::string_view bytes) {
    constexpr std::uint64_t prime = 1099511628211ull;
    std::uint64_t digest = 14695981039346656037ull;
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        digest = (digest ^ word) * prime;
    }
    for (; at < bytes.size(); ++at) digest = (digest ^ static_cast<unsigned char>(bytes[at])) * prime;
    return digest;
}

}  // namespace

std::string baked_path(const std::string& picture) {
    return picture + ".pixels";
}

BakedRowsPtr open_baked(const std::string& picture, std::string_view source, PictureBin* bin) {
    const std::string path = baked_path(picture);
    // Most pictures have none: one look, no read.
    if (posix::entry_kind(path) == EntryKind::missing) return nullptr;
    BakedRowsPtr rows(new BakedRows, {bin});
    std::string reason;
    Header header{};
    if (!posix::open_file(path, rows->file, reason) ||
        !posix::read_exactly(rows->file, &header, sizeof header, reason))
        return nullptr;
    const bool sane = std::memcmp(header.magic, MAGIC, sizeof MAGIC) == 0 && header.width >= 1 &&
                      header.height >= 1 && header.width <= static_cast<std::uint32_t>(PICTURE_SIDE_LIMIT) &&
                      header.height <= static_cast<std::uint32_t>(PICTURE_SIDE_LIMIT) &&
                      std::uint64_t{header.width} * header.height <= static_cast<std::uint64_t>(PICTURE_PIXEL_LIMIT) &&
                      (header.format == SDL_PIXELFORMAT_RGB888 || header.format == SDL_PIXELFORMAT_ARGB8888) &&
                      header.pitch == header.width * 4 &&
                      rows->file.size == sizeof header + std::uint64_t{header.pitch} * header.height;
    // Baked from other bytes: the picture was changed after the build, and is decoded.
    if (!sane || header.source_size != source.size() || header.source_digest != digest_of(source)) return nullptr;
    rows->path = picture;
    rows->width = static_cast<int>(header.width);
    rows->height = static_cast<int>(header.height);
    rows->format = header.format;
    rows->pitch = header.pitch;
    return rows;
}

TexturePtr texture_of_rows(const BakedRows& rows, SDL_Renderer* renderer, PictureBin* bin) {
    if (!renderer) return nullptr;
    TexturePtr texture(SDL_CreateTexture(renderer, rows.format, SDL_TEXTUREACCESS_STREAMING, rows.width, rows.height),
                       {bin});
    void* pixels = nullptr;
    int pitch = 0;
    if (!texture || SDL_LockTexture(texture.get(), nullptr, &pixels, &pitch) != 0) return nullptr;
    // Rows of another length than the baked ones (not seen with SDL's renderers): decoded instead.
    std::string reason;
    const bool read = static_cast<std::uint32_t>(pitch) == rows.pitch &&
                      posix::read_exactly_at(rows.file, pixels, std::size_t{rows.pitch} * static_cast<std::size_t>(rows.height),
                                             sizeof(Header), reason);
    SDL_UnlockTexture(texture.get());
    if (!read) return nullptr;
    // As a texture made from the decoded picture: blended only where the picture has alpha.
    SDL_SetTextureBlendMode(texture.get(),
                            rows.format == SDL_PIXELFORMAT_ARGB8888 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    return texture;
}

bool draw_rows(const BakedRows& rows, SDL_Surface* surface, const SDL_Rect& target, const SDL_Rect& area,
               std::string& reason) {
    const SDL_Rect screen{0, 0, surface->w, surface->h};
    SDL_Rect within{}, shown{};
    if (!SDL_IntersectRect(&area, &screen, &within) || !SDL_IntersectRect(&target, &within, &shown)) return true;
    const auto left = static_cast<std::uint64_t>(shown.x - target.x) * 4;
    const auto width = static_cast<std::size_t>(shown.w) * 4;
    for (int y = shown.y; y < shown.y + shown.h; ++y) {
        const std::uint64_t at = sizeof(Header) + static_cast<std::uint64_t>(y - target.y) * rows.pitch + left;
        unsigned char* to = static_cast<unsigned char*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch +
                            static_cast<std::ptrdiff_t>(shown.x) * 4;
        if (!posix::read_exactly_at(rows.file, to, width, at, reason)) return false;
    }
    return true;
}

bool bake_picture(const std::string& picture, std::string& error) {
    std::string source;
    if (!posix::read_file(picture, PICTURE_FILE_LIMIT, source, error)) return false;
    const SurfacePtr decoded = decode_picture(source, error);
    if (!decoded) return false;
    // In the format its texture takes: with alpha only where the picture has any.
    const bool alpha = decoded->format->Amask != 0 || SDL_HasColorKey(decoded.get());
    const Uint32 format = alpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888;
    const SurfacePtr pixels(SDL_ConvertSurfaceFormat(decoded.get(), format, 0));
    if (!pixels) {
        error = SDL_GetError();
        return false;
    }
    Header header{};
    std::memcpy(header.magic, MAGIC, sizeof MAGIC);
    header.width = static_cast<std::uint32_t>(pixels->w);
    header.height = static_cast<std::uint32_t>(pixels->h);
    header.format = format;
    header.pitch = header.width * 4;
    header.source_size = source.size();
    header.source_digest = digest_of(source);
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    bytes.reserve(sizeof header + std::size_t{header.pitch} * header.height);
    for (int y = 0; y < pixels->h; ++y)
        bytes.append(static_cast<const char*>(pixels->pixels) + static_cast<std::ptrdiff_t>(y) * pixels->pitch,
                     header.pitch);
    return posix::write_file_whole(baked_path(picture), bytes, error);
}

}  // namespace platform::sdl
