// The X server's own copy within the game's window. A scrolled frame is mostly the picture
// already on screen, moved: the server moves it, and the game draws and sends only what the move
// uncovered and what changed, where it would otherwise write and send every pixel of the screen.

#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/sdl/sdl_state.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace platform::sdl {

#if defined(SDL_VIDEO_DRIVER_X11)

struct WindowScroller {
    // A connection of its own: the server's answers to the moves come to it alone, never into
    // SDL's event loop, which would drop them, and the moves may be sent from another thread.
    // It is made at the first move, not with the window: the title screen never scrolls, and a
    // connection is a millisecond of start-up.
    std::string display_name;
    Window window = 0;
    Display* display = nullptr;
    GC gc = nullptr;
    bool failed = false;  // the connection could not be made: every move is reported as not made
    // The server's scheduling figures (/proc/PID/schedstat), open when it runs on this machine.
    int server_stats = -1;
};

namespace {

bool connected(WindowScroller& scroller) {
    if (scroller.display || scroller.failed) return !scroller.failed;
    scroller.display = XOpenDisplay(scroller.display_name.c_str());
    // The server reports a move it could not copy whole (a part of the source under another
    // window or off the screen), and that frame is sent whole at once.
    XGCValues values{};
    values.graphics_exposures = True;
    if (scroller.display)
        scroller.gc = XCreateGC(scroller.display, scroller.window, GCGraphicsExposures, &values);
    scroller.failed = !scroller.display || !scroller.gc;
    return !scroller.failed;
}

}  // namespace

void ScrollerDeleter::operator()(WindowScroller* scroller) const {
    if (scroller->server_stats >= 0) close(scroller->server_stats);
    if (scroller->gc) XFreeGC(scroller->display, scroller->gc);
    if (scroller->display) XCloseDisplay(scroller->display);
    delete scroller;
}

ScrollerPtr make_window_scroller(SDL_Window* window, const std::string& display_name) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    const char* own = DisplayString(info.info.x11.display);
    ScrollerPtr scroller(new WindowScroller{display_name.empty() && own ? own : display_name, info.info.x11.window});
    // The server at the other end of SDL's own connection, when that is a local socket.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(ConnectionNumber(info.info.x11.display), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0)
        scroller->server_stats = open(("/proc/" + std::to_string(peer.pid) + "/schedstat").c_str(), O_RDONLY | O_CLOEXEC);
    return scroller;
}

double server_cpu_seconds(WindowScroller& scroller) {
    if (scroller.server_stats < 0) return -1;
    // The first figure: nanoseconds the server's main thread has run.
    char text[96];
    const ssize_t got = pread(scroller.server_stats, text, sizeof text - 1, 0);
    if (got <= 0) return -1;
    text[got] = '\0';
    char* end = nullptr;
    const unsigned long long ran = std::strtoull(text, &end, 10);
    return end == text ? -1 : static_cast<double>(ran) * 1e-9;
}

void scroll_window(WindowScroller& scroller, const SDL_Rect& from, SDL_Point by) {
    if (!connected(scroller)) return;
    XCopyArea(scroller.display, scroller.window, scroller.window, scroller.gc, from.x, from.y,
              static_cast<unsigned>(from.w), static_cast<unsigned>(from.h), from.x + by.x, from.y + by.y);
    // Two connections keep no order between them: the move is made before SDL sends the places
    // drawn over it.
    XSync(scroller.display, False);
}

bool scroll_was_whole(WindowScroller& scroller) {
    // A move that could not be sent left the picture where it was: drawn whole again.
    if (!connected(scroller)) return false;
    // The server has made the move, so its answers are in this connection's queue.
    XEvent event;
    bool whole = true;
    while (XCheckTypedWindowEvent(scroller.display, scroller.window, GraphicsExpose, &event)) whole = false;
    while (XCheckTypedWindowEvent(scroller.display, scroller.window, NoExpose, &event)) {
    }
    return whole;
}

#else

struct WindowScroller {};

void ScrollerDeleter::operator()(WindowScroller* scroller) const {
    delete scroller;
}

ScrollerPtr make_window_scroller(SDL_Window*, const std::string&) {
    return nullptr;
}

void scroll_window(WindowScroller&, const SDL_Rect&, SDL_Point) {}

bool scroll_was_whole(WindowScroller&) {
    return true;
}

double server_cpu_seconds(WindowScroller&) {
    return -1;
}

#endif

}  // namespace platform::sdl
