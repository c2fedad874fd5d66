/* Answers to SDL_image's name with its functions, but starts none of its formats and gives no
   reason, as an SDL_image without its codec libraries may: the game must say what is missing. */
#include <stddef.h>

int IMG_Init(int flags) {
    (void)flags;
    return 0;
}

void* IMG_Load_RW(void* source, int free_source) {
    (void)source;
    (void)free_source;
    return NULL;
}

void IMG_Quit(void) {}
