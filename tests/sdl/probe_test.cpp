// The OpenGL probe in its own process, on a real X server: it gives the answer this process would
// get by asking itself, and leaves nothing behind (no thread of the rasteriser, no child).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <string_view>

#include <SDL.h>

#include "platform/sdl/sdl_probe.h"

namespace {

long threads_of_this_process() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return std::distance(begin(tasks), end(tasks));
}

// The question asked here, in this process, the plain way: a window and a context of its own.
bool opengl_here_is_software() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    bool software = false;
    if (SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL)) {
        if (SDL_GLContext context = SDL_GL_CreateContext(window)) {
            using GetString = const unsigned char* (*)(unsigned int);
            const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
            const unsigned char* name = get_string ? get_string(0x1F01) : nullptr;  // GL_RENDERER
            const std::string_view renderer = name ? reinterpret_cast<const char*>(name) : "";
            for (std::string_view soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
                software = software || renderer.find(soft) != renderer.npos;
            SDL_GL_DeleteContext(context);
        }
        SDL_DestroyWindow(window);
    }
    SDL_Quit();
    return software;
}

TEST(OpenGlProbe, AnswersInAChildThatLeavesNothingBehind) {
    const long threads_before = threads_of_this_process();
    platform::sdl::start_opengl_probe(/*even_where_the_server_tells=*/true);
    const bool answer = platform::sdl::opengl_is_software();
    EXPECT_EQ(threads_of_this_process(), threads_before);
    // The child was waited for: none is left to reap.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(answer, opengl_here_is_software());
}

}  // namespace
