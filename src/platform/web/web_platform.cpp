// The browser platform's streams, files, window and life cycle. Files are the virtual file system
// the page filled before the game started, read with the same code as on the desktop.

#include <emscripten.h>

#include <sys/stat.h>

#include <cstring>
#include <new>

#include "platform/posix/posix.h"
#include "platform/web/web_page.h"
#include "platform/web/web_state.h"

namespace platform {

namespace {
void destroy_platform(Platform* p) {
    delete p;
}
}  // namespace

PlatformPtr make_platform() {
    // The virtual file system starts with a mask that leaves new files unreadable, to the page as
    // well: files the game writes (a recording) are the player's to read, as on the desktop.
    ::umask(022);
    return PlatformPtr(new Platform, &destroy_platform);
}

void say(Platform&, std::string_view line) {
    const std::string text(line);
    ff_web_say(text.c_str(), 0);
}

void say_error(Platform&, std::string_view line) {
    const std::string text(line);
    ff_web_say(text.c_str(), 1);
}

std::optional<std::string> ask_line(Platform&, std::string_view prompt) {
    // A page has no standard input: it is at its end, as for a game started with none.
    if (!prompt.empty()) {
        const std::string text(prompt);
        ff_web_say(text.c_str(), 0);
    }
    return std::nullopt;
}

std::string application_folder(Platform&) {
    return "/game";
}

bool init_video(Platform&, std::string&) {
    return true;
}

std::optional<Size> display_size(Platform&, std::string& error) {
    const Size size{ff_web_page_width(), ff_web_page_height()};
    if (size.width <= 0 || size.height <= 0) {
        error = "the page has no room for the game (" + std::to_string(size.width) + "x" +
                std::to_string(size.height) + " pixels)";
        return std::nullopt;
    }
    return size;
}

bool open_window(Platform&, Size size, std::string&) {
    ff_web_open_canvas(size.width, size.height);
    return true;
}

void set_icon_path(Platform& p, const std::string& path) {
    p.icon_path = path;
}

bool apply_window_icon(Platform& p, std::string& error) {
    // The page's own icon is the game's; a missing file is said as on the desktop.
    return p.icon_path.empty() || posix::check_file(p.icon_path, error);
}

bool switch_to_fullscreen(Platform&) {
    // The canvas fills the page already; the browser's full screen needs a key or a click, and
    // the page asks for it on the first one.
    return true;
}

void set_picture_root(Platform& p, const std::string& root) {
    p.picture_root = root;
}

void set_last_words(Platform& p, std::function<void()> last_words) {
    p.last_words = std::move(last_words);
}

}  // namespace platform
