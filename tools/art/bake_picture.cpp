// ff_bake_picture FILE: decodes a picture as the game does and writes its pixels beside it
// (FILE.pixels), which the game copies at start-up instead of decoding the file.

#include <cstdio>
#include <string>

#include "platform/sdl/sdl_state.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: ff_bake_picture FILE\n");
        return 2;
    }
    std::string error;
    if (!platform::sdl::bake_picture(argv[1], error)) {
        std::fprintf(stderr, "ff_bake_picture: cannot bake %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
