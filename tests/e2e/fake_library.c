/* Answers to a library's name (SDL_mixer's, SDL_image's) but has none of its functions: the game
   must say so. */
int ff_fake_library_present = 1;
