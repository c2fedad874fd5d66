#pragma once
// Starting SDL's video on a display the player can see, and asking which OpenGL this machine has
// without keeping that OpenGL's threads in the game.

#include <functional>
#include <string>

struct SDL_Window;

namespace platform::sdl {

// Starts SDL's video, events and timer. A transient failure to reach the display is tried again;
// a driver that draws into memory (offscreen, dummy) is refused unless the player chose it. False
// with the line to print when the display cannot be used.
bool start_video_on_display(std::string& error);

// Forks a short-lived process that asks which OpenGL draws SDL's accelerated renderer, on a
// display connection of its own: the rasteriser threads of a software OpenGL end with it. An X
// server without direct rendering answers at once, without the process. Call before SDL starts
// in this process; the answer is taken by `opengl_is_software`. `even_where_the_server_tells`
// forks the probe also on a server that needs none (to try the probe itself on any server).
void start_opengl_probe(bool even_where_the_server_tells = false);
// Whether the accelerated renderer here is OpenGL drawn by the processor (Mesa's llvmpipe,
// softpipe or swrast). Waits for the probe (starting one if none runs); false when it cannot tell.
bool opengl_is_software();

// Whether the window already covers the whole screen of an X server that has no window manager:
// there full screen is nothing more, and SDL would wait a tenth of a second for a manager's answer.
bool covers_screen_without_window_manager(SDL_Window* window);

// After SDL's video has started: SIGHUP ends the game as SIGTERM does, and a display that goes away
// runs `last_words` (once) and ends the process with status 1 instead of Xlib's bare exit.
void watch_for_endings();
void set_last_words(std::function<void()> last_words);

}  // namespace platform::sdl
