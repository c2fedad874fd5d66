// The anchor of the start-up figure: the least an SDL program does to show a picture on this
// stack. SDL's video, one window at the display's size, its surface filled and shown natively
// (no OpenGL, no renderer), then shown again every 16 ms until it is asked to quit, as a game's
// title screen would be. With FF_BARE_RENDERER=1 it draws through SDL's default renderer instead,
// as most SDL programs do (OpenGL, where there is one): for comparison, not the anchor.

#include <SDL.h>

#include <cstdlib>
#include <string_view>

int main(int, char**) {
    const char* choice = std::getenv("FF_BARE_RENDERER");
    const bool renderer = choice && std::string_view(choice) == "1";
    if (!renderer) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        SDL_Log("SDL_Init: %s", SDL_GetError());
        return 1;
    }
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("bare", 0, 0, mode.w, mode.h, SDL_WINDOW_SHOWN);
    if (!window) return 1;
    SDL_Renderer* drawer = renderer ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (renderer && !drawer) return 1;
    bool running = true;
    while (running) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) running = false;
        if (drawer) {
            SDL_SetRenderDrawColor(drawer, 40, 90, 160, 255);
            SDL_RenderClear(drawer);
            SDL_RenderPresent(drawer);
            SDL_Delay(16);
            continue;
        }
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (!surface) return 1;
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 40, 90, 160));
        SDL_UpdateWindowSurface(window);
        SDL_Delay(16);
    }
    if (drawer) SDL_DestroyRenderer(drawer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
