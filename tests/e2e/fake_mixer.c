/* Answers to SDL_mixer's name but has none of its functions: the game must say so and stop. */
int ff_fake_mixer_present = 1;
