// Four Figures: a side-view platform game.

#include <iostream>

#include "platform/sdl/sdl_platform.h"
#include "shell/startup.h"
#include "state/game_state.h"

int main() {
    auto machine = platform::make_sdl_platform();
    GameState state;
    state.io = machine.get();
    return run_game(state, std::cin);
}
