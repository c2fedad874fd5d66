// Drawing on the page's canvas: pictures the page decoded once, layers (canvases of their own) and
// text in the game's font.

#include <cmath>
#include <limits>

#include "platform/common/font_size.h"
#include "platform/posix/posix.h"
#include "platform/web/web_page.h"
#include "platform/web/web_state.h"

namespace platform {

namespace {

// As large as the desktop takes: a file larger is refused before the page's copy is looked at.
constexpr std::size_t PICTURE_FILE_LIMIT = std::size_t{32} << 20;
constexpr std::size_t FONT_FILE_LIMIT = std::size_t{32} << 20;

int pixel(double value) {
    const double floored = std::floor(value);
    if (!(floored > std::numeric_limits<int>::min() && floored < std::numeric_limits<int>::max())) return 0;
    return static_cast<int>(floored);
}

// The page's picture for a file: the file must be readable as on the desktop (so a missing or
// locked one says so), and the page must have decoded it.
Platform::Picture find(const std::string& given, std::string& error) {
    Platform::Picture picture;
    const std::string path = absolute(given);
    if (!posix::check_file(path, error)) return picture;
    std::optional<posix::FileStamp> stamp = posix::file_stamp(path);
    if (stamp && stamp->size > PICTURE_FILE_LIMIT) {
        error = "larger than the limit for such a file";
        return picture;
    }
    char reason[256] = {};
    picture.id = ff_web_find_picture(path.c_str(), &picture.size.width, &picture.size.height, reason, sizeof reason);
    if (!picture.id) error = reason[0] ? reason : "the browser could not decode it";
    return picture;
}

// A named picture, looked for once; a failure is said once, by the preload or by the first draw.
const Platform::Picture& named(Platform& p, std::string_view name, std::string* error_out) {
    auto found = p.pictures.find(std::string(name));
    if (found != p.pictures.end()) {
        if (!found->second.id && error_out) *error_out = "it could not be loaded before";
        return found->second;
    }
    std::string error;
    const std::string path = p.picture_root + "/images/" + std::string(name);
    Platform::Picture picture = find(path, error);
    if (!picture.id) {
        if (error_out)
            *error_out = error;
        else
            say(p, "Could not load picture " + std::string(name) + ": " + error);
    }
    return p.pictures.emplace(std::string(name), picture).first->second;
}

}  // namespace

void fill_screen(Platform&, Color color) {
    ff_web_fill(color.r, color.g, color.b);
}

void draw_picture(Platform& p, std::string_view name, double x, double y) {
    if (const Platform::Picture& picture = named(p, name, nullptr); picture.id)
        ff_web_draw_picture(picture.id, pixel(x), pixel(y));
}

void draw_picture_centred(Platform& p, std::string_view name, double cx, double cy) {
    const Platform::Picture& picture = named(p, name, nullptr);
    if (picture.id)
        ff_web_draw_picture(picture.id, pixel(cx - picture.size.width / 2.0), pixel(cy - picture.size.height / 2.0));
}

bool preload_picture(Platform& p, std::string_view name, std::string& error) {
    return named(p, name, &error).id != 0;
}

std::optional<Size> picture_size(Platform& p, std::string_view name) {
    const Platform::Picture& picture = named(p, name, nullptr);
    if (!picture.id) return std::nullopt;
    return picture.size;
}

std::optional<Size> load_picture_file(Platform& p, const std::string& path) {
    // The page's files do not change while it runs: decoded once, found once.
    auto found = p.picture_files.find(path);
    if (found == p.picture_files.end()) {
        std::string error;
        found = p.picture_files.emplace(path, find(path, error)).first;
    }
    if (!found->second.id) return std::nullopt;
    return found->second.size;
}

void draw_picture_file(Platform& p, const std::string& path, int x, int y) {
    auto found = p.picture_files.find(path);
    if (found != p.picture_files.end() && found->second.id) ff_web_draw_picture(found->second.id, x, y);
}

std::optional<Layer> make_layer(Platform&, Size size) {
    if (size.width <= 0 || size.height <= 0) return std::nullopt;
    const int id = ff_web_make_layer(size.width, size.height);
    if (!id) return std::nullopt;
    return Layer{id};
}

void free_layer(Platform&, Layer layer) {
    ff_web_free_layer(layer.id);
}

void begin_layer(Platform&, Layer layer) {
    ff_web_begin_layer(layer.id);
}

void end_layer(Platform&) {
    ff_web_end_layer();
}

void draw_layer(Platform&, Layer layer, int x, int y) {
    ff_web_draw_layer(layer.id, x, y);
}

bool init_text(Platform&, std::string&) {
    return true;
}

std::optional<Font> load_font(Platform& p, const std::string& file, int requested_size, std::string& error) {
    std::string bytes;
    if (!posix::read_file(file, FONT_FILE_LIMIT, bytes, error)) return std::nullopt;
    // The desktop's font sizes are points at 72 to the inch, one point a pixel.
    char reason[256] = {};
    const int id = ff_web_load_font(absolute(file).c_str(), point_size_for(requested_size), reason, sizeof reason);
    if (!id) {
        error = reason[0] ? reason : "the browser could not read the font";
        return std::nullopt;
    }
    p.fonts.push_back(id);
    return Font{static_cast<int>(p.fonts.size())};
}

namespace {
int font_id(const Platform& p, Font font) {
    if (font.id < 1 || static_cast<std::size_t>(font.id) > p.fonts.size()) return 0;
    return p.fonts[static_cast<std::size_t>(font.id - 1)];
}
}  // namespace

Size measure_text(Platform& p, Font font, std::string_view text) {
    const int id = font_id(p, font);
    if (!id) return {};
    Size size;
    const std::string terminated(text);
    ff_web_measure_text(id, terminated.c_str(), &size.width, &size.height);
    return size;
}

void draw_text(Platform& p, Font font, std::string_view text, Color color, int x, int y) {
    const int id = font_id(p, font);
    if (!id || text.empty()) return;
    const std::string terminated(text);
    ff_web_draw_text(id, terminated.c_str(), color.r, color.g, color.b, x, y);
}

}  // namespace platform
