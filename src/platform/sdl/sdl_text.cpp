// Text in the game's face: fonts by handle, rendered antialiased, each (font, colour, text)
// rendered once and kept while the cache is small.

#include <algorithm>

#include "platform/common/font_size.h"
#include "platform/posix/posix.h"
#include "platform/sdl/sdl_state.h"

namespace platform {

namespace {

// Handles count from one: id 1 is fonts[0], and with two fonts loaded, ids 0, -1 and 3 all give
// null. The test for less than 1 comes first, so a negative id is never cast to a huge index.
TTF_Font* font_of(const sdl::TextRoom& p, Font font) {
    if (font.id < 1 || static_cast<std::size_t>(font.id) > p.fonts.size()) return nullptr;
    return p.fonts[static_cast<std::size_t>(font.id - 1)].get();
}

const char* terminated(sdl::TextRoom& p, std::string_view text) {
    // A string_view need not end in a zero byte, which SDL_ttf needs. The buffer is shared, so the
    // pointer holds only until the next call.
    p.text_buffer.assign(text);
    return p.text_buffer.c_str();
}

std::uint32_t packed(Color color) {
    // Red is the high byte: (255, 128, 0) packs to 0xFF8000.
    return static_cast<std::uint32_t>(color.r) << 16 | static_cast<std::uint32_t>(color.g) << 8 | color.b;
}

}  // namespace

bool init_text(Platform& p, std::string& error) {
    if (p.text_started) return true;
    if (TTF_Init() != 0) {
        error = TTF_GetError();
        return false;
    }
    p.text_started = true;
    return true;
}

std::optional<Font> load_font(Platform& p, const std::string& file, int requested_size, std::string& error) {
    if (!p.text_started) {
        error = "the text renderer is not started";
        return std::nullopt;
    }
    // SDL reads this memory in place and the open font keeps reading from it, so the bytes must
    // outlive the font. On the heap, the string stays put when font_bytes grows.
    auto bytes = std::make_unique<std::string>();
    if (!posix::read_file(file, sdl::FONT_FILE_LIMIT, *bytes, error)) return std::nullopt;
    SDL_RWops* memory = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
    if (!memory) {
        error = SDL_GetError();
        return std::nullopt;
    }
    // The 1 hands the stream to SDL_ttf, which closes it even when opening fails.
    sdl::FontPtr font(TTF_OpenFontRW(memory, 1, point_size_for(requested_size)));
    if (!font) {
        error = TTF_GetError();
        return std::nullopt;
    }
    p.font_bytes.push_back(std::move(bytes));
    p.fonts.push_back(std::move(font));
    // The size after the push is the new handle, which font_of turns back into an index.
    return Font{static_cast<int>(p.fonts.size())};
}

Size measure_text(Platform& p, Font font, std::string_view text) {
    TTF_Font* face = font_of(p, font);
    if (!face) return {};
    int width = 0, height = 0;
    if (TTF_SizeUTF8(face, terminated(p, text), &width, &height) != 0) return {};
    return {width, height};
}

void draw_text(Platform& p, Font font, std::string_view text, Color color, int x, int y) {
    if (text.empty() || !p.renderer) return;
    const sdl::TextKeyView key{font.id, packed(color), text};
    auto found = p.texts.find(key);
    if (found == p.texts.end()) {
        TTF_Font* face = font_of(p, font);
        // Failures are not cached, so the next draw tries again.
        if (!face) return;
        const sdl::SurfacePtr surface(
            TTF_RenderUTF8_Blended(face, terminated(p, text), SDL_Color{color.r, color.g, color.b, 255}));
        if (!surface) return;
        sdl::RenderedText rendered{sdl::TexturePtr(SDL_CreateTextureFromSurface(p.renderer.get(), surface.get()), {&p.bin}),
                                   surface->w, surface->h, {}};
        if (!rendered.texture) return;
        rendered.pixels = sdl::keep_pixels(p, surface.get(), rendered.texture.get());
        // A full cache is emptied whole, and before the emplace, so that found points at the entry
        // just added.
        if (p.texts.size() >= sdl::TEXT_CACHE_LIMIT) p.texts.clear();
        sdl::texture_changed(p, rendered.texture.get());
        // The stored key owns a copy of the text, since the caller's view may not last.
        found = p.texts.emplace(sdl::TextKey{font.id, key.color, std::string(text)}, std::move(rendered)).first;
    }
    sdl::ScreenDraw draw{found->second.texture.get(), {}, {x, y, found->second.width, found->second.height}, 0, false};
    draw.pixels = found->second.pixels.surface.get();
    draw.pixels_serial = found->second.pixels.serial;
    draw.visible = sdl::visible_part(draw, found->second.pixels);
    sdl::draw_on_screen(p, draw);
}

}  // namespace platform
