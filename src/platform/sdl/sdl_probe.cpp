// Video start-up that ends in a window the player can see, or in a line that says why not.

#include "platform/sdl/sdl_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/posix/posix.h"
#include "platform/sdl/sdl_state.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#endif

namespace platform::sdl {

namespace {

bool is_set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

std::string env_text(const char* name) {
    return is_set(name) ? std::string(name) + "=" + std::getenv(name) : std::string();
}

// What is wrong with the display and how to run without one, for a player who did not choose a
// video driver.
std::string missing_display() {
    std::string what;
    if (!is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY"))
        what = "no display is set (DISPLAY and WAYLAND_DISPLAY are empty)";
    else
        what = "the display " + env_text("DISPLAY") + (is_set("DISPLAY") && is_set("WAYLAND_DISPLAY") ? " or " : "") +
               env_text("WAYLAND_DISPLAY") + " cannot be reached";
    return what +
           "; to run the game without a window on purpose, set SDL_VIDEODRIVER=offscreen or "
           "SDL_VIDEODRIVER=dummy";
}

// Drivers that draw into memory, where the game would run unseen.
bool draws_unseen(const char* driver) {
    const std::string_view name = driver ? driver : "";
    return name == "offscreen" || name == "dummy";
}

// With only one kind of display named, only its driver is tried: a connection that fails once
// would otherwise send SDL on to the next driver in its list, and in the end to `offscreen`.
void ask_for_the_named_display() {
    if (is_set("SDL_VIDEODRIVER")) return;
    if (is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (is_set("WAYLAND_DISPLAY") && !is_set("DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
}

// A server that is starting, or busy with many clients at once, refuses a connection now and
// then: a few tries over about half a second.
constexpr int VIDEO_TRIES = 5;
constexpr int FIRST_WAIT_MS = 30;

}  // namespace

bool start_video_on_display(std::string& error) {
    // No SDL_INIT_TIMER: the game keeps its own time with the performance counter, and SDL's
    // timer thread costs a few milliseconds at start.
    constexpr Uint32 systems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;
    // A driver the player chose by hand is kept, whatever it is.
    const bool chosen = is_set("SDL_VIDEODRIVER");
    // Nothing to wait for when no display is named at all.
    const bool named = chosen || is_set("DISPLAY") || is_set("WAYLAND_DISPLAY");
    ask_for_the_named_display();
    int wait_ms = FIRST_WAIT_MS;
    for (int attempt = 1;; ++attempt) {
        if (SDL_Init(systems) == 0) {
            if (chosen || !draws_unseen(SDL_GetCurrentVideoDriver())) return true;
            SDL_Quit();
        } else if (chosen) {
            error = SDL_GetError();
        }
        if (!named || attempt == VIDEO_TRIES) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
        wait_ms *= 2;
    }
    if (!chosen) error = missing_display();
    return false;
}

namespace {

bool names_software_opengl(std::string_view gl_renderer) {
    for (std::string_view name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (gl_renderer.find(name) != gl_renderer.npos) return true;
    return false;
}

// In the probe process: '1' when the accelerated renderer is software OpenGL, '0' when it is
// something else, '?' when there is none to ask.
char ask_opengl() {
    std::string error;
    if (!start_video_on_display(error)) return '?';
    const WindowPtr probe(SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL));
    if (!probe) return '?';
    // SDL's accelerated renderer here is its OpenGL one; a context is all it takes to ask which
    // OpenGL that is, and a tenth of the time a whole renderer takes.
    const SDL_GLContext context = SDL_GL_CreateContext(probe.get());
    if (!context) return '?';
    using GetString = const unsigned char* (*)(unsigned int);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int GL_RENDERER_NAME = 0x1F01;
    const unsigned char* name = get_string ? get_string(GL_RENDERER_NAME) : nullptr;
    if (!name) return '?';
    return names_software_opengl(reinterpret_cast<const char*>(name)) ? '1' : '0';
}

// The one probe of the process, from its start to its answer.
struct Probe {
    pid_t pid = -1;
    int answer_fd = -1;
    bool known_software = false;  // told without a probe
};
Probe probe;

// Whether the X server named has no extension for drawing OpenGL on a graphics card (DRI2, DRI3,
// or NVIDIA's own): then OpenGL can only be drawn by the processor, and no probe is needed. False
// when it has one, or cannot be asked; the probe tells then.
bool x_server_lacks_direct_rendering() {
#if defined(SDL_VIDEO_DRIVER_X11)
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (!is_set("DISPLAY") || is_set("WAYLAND_DISPLAY") || (chosen && *chosen && std::string_view(chosen) != "x11"))
        return false;
    // Asked through XCB: a connection and one round trip, where Xlib's own start costs a millisecond.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const char* const names[] = {"DRI3", "DRI2", "NV-GLX"};
    xcb_query_extension_cookie_t asked[3];
    for (int i = 0; i < 3; ++i)
        asked[i] = xcb_query_extension(connection, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    bool direct = false, answered = true;
    for (const xcb_query_extension_cookie_t& cookie : asked) {
        xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, cookie, nullptr);
        if (!reply) answered = false;
        direct = direct || (reply && reply->present);
        std::free(reply);
    }
    xcb_disconnect(connection);
    return answered && !direct;
#else
    return false;
#endif
}

// Far longer than the probe takes on a loaded machine (a tenth of a second idle); past it the
// game goes on without the answer.
constexpr int PROBE_WAIT_MS = 10'000;

}  // namespace

void start_opengl_probe(bool even_where_the_server_tells) {
    if (probe.pid > 0 || probe.known_software) return;
    if (!even_where_the_server_tells && x_server_lacks_direct_rendering()) {
        probe.known_software = true;
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The game's watcher of ending signals is not in this process: they end it as usual.
        for (const int number : {SIGTERM, SIGINT, SIGHUP}) ::signal(number, SIG_DFL);
        if (::getppid() != parent) ::_exit(0);
        ::close(fds[0]);
        // The game's standard output is the game's alone.
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) ::dup2(null, STDOUT_FILENO);
        const char answer = ask_opengl();
        if (::write(fds[1], &answer, 1) < 0) {
        }
        // No clean-up: the process and its connection end here, rasteriser threads and all.
        ::_exit(0);
    }
    ::close(fds[1]);
    probe = {pid, fds[0]};
}

bool opengl_is_software() {
    start_opengl_probe();
    if (probe.known_software) {
        probe = {};
        return true;
    }
    if (probe.pid <= 0) return false;
    char answer = '?';
    pollfd ready{probe.answer_fd, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PROBE_WAIT_MS);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int polled = ::poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (polled < 0 && errno == EINTR) continue;
        if (polled > 0 && ::read(probe.answer_fd, &answer, 1) != 1) answer = '?';
        break;
    }
    ::close(probe.answer_fd);
    if (answer == '?') ::kill(probe.pid, SIGKILL);
    while (::waitpid(probe.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    probe = {};
    return answer == '1';
}

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// Xlib ends the process when this returns; the handler has no way to reach the game but the last
// words kept for it.
int display_went_away(Display*) {
    posix::say_last_words();
    posix::write_output("The display went away; the game stops\n");
    ::_exit(1);
}

// Xlib's own handler prints the request and ends the process: a picture or an icon the server
// will not take (too large for one request) must not end the game, nor lose its recording. The
// first few are said; the request failed, and the game goes on without it.
int protocol_error(Display* display, XErrorEvent* event) {
    static int said = 0;
    if (said < 5) {
        ++said;
        char text[160] = "";
        XGetErrorText(display, event->error_code, text, sizeof text);
        posix::write_error("Warning: the X server refused a request (" + std::string(text) + ", request " +
                           std::to_string(event->request_code) + "." + std::to_string(event->minor_code) +
                           "); the game goes on without it\n");
    }
    return 0;
}
#endif

}  // namespace

bool covers_screen_without_window_manager(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    // A window manager that follows the desktop conventions names itself on the root window.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                                              &type, &format, &items, &after, &data);
        if (data) XFree(data);
        if (status == Success && type != None) return false;
    }
    // Nor any other: only one client may select redirection on the root window.
    XWindowAttributes root{};
    if (!XGetWindowAttributes(display, DefaultRootWindow(display), &root) ||
        (root.all_event_masks & SubstructureRedirectMask))
        return false;
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &width, &height);
    return x == 0 && y == 0 && width == root.width && height == root.height;
#else
    (void)window;
    return false;
#endif
}

void set_last_words(std::function<void()> last_words) {
    posix::set_last_words(std::move(last_words));
}

void watch_for_endings() {
    // SDL's own signal handlers are not installed (the process catches SIGTERM, SIGINT and
    // SIGHUP from its start, platform/posix): an ending signal asks the frame loop to end as a
    // closed window does, and the process ends within a moment whether the loop can or not.
    posix::ask_on_ending_signal([] {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
#if defined(SDL_VIDEO_DRIVER_X11)
    if (std::string_view(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") == "x11") {
        XSetIOErrorHandler(display_went_away);
        XSetErrorHandler(protocol_error);
    }
#endif
}

}  // namespace platform::sdl
