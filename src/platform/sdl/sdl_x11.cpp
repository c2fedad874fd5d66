// The X server's own copy within the game's window. A scrolled frame is mostly the picture
// already on screen, moved: the server moves it, and the game draws and sends only what the move
// uncovered and what changed, where it would otherwise write and send every pixel of the screen.

#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/sdl/sdl_state.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace platform::sdl {

#if defined(SDL_VIDEO_DRIVER_X11)

struct WindowScroller {
    Display* display = nullptr;  // SDL's connection: requests sent on it keep their order with SDL's own
    Window window = 0;
    GC gc = nullptr;
};

void ScrollerDeleter::operator()(WindowScroller* scroller) const {
    if (scroller->gc) XFreeGC(scroller->display, scroller->gc);
    delete scroller;
}

ScrollerPtr make_window_scroller(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    ScrollerPtr scroller(new WindowScroller{info.info.x11.display, info.info.x11.window, nullptr});
    // No exposure events: a part the server cannot copy (a window over ours) is drawn whole when
    // SDL reports the window exposed, and by the regular full frames meanwhile.
    XGCValues values{};
    values.graphics_exposures = False;
    scroller->gc = XCreateGC(scroller->display, scroller->window, GCGraphicsExposures, &values);
    if (!scroller->gc) return nullptr;
    return scroller;
}

void scroll_window(WindowScroller& scroller, const SDL_Rect& from, SDL_Point by) {
    XCopyArea(scroller.display, scroller.window, scroller.window, scroller.gc, from.x, from.y,
              static_cast<unsigned>(from.w), static_cast<unsigned>(from.h), from.x + by.x, from.y + by.y);
}

#else

struct WindowScroller {};

void ScrollerDeleter::operator()(WindowScroller* scroller) const {
    delete scroller;
}

ScrollerPtr make_window_scroller(SDL_Window*) {
    return nullptr;
}

void scroll_window(WindowScroller&, const SDL_Rect&, SDL_Point) {}

#endif

}  // namespace platform::sdl
