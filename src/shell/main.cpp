// Four Figures: a side-view platform game.

#include <iostream>
#include <string>
#include <vector>

#include "platform/sdl/sdl_platform.h"
#include "shell/recorded_run.h"
#include "state/game_state.h"

int main(int argc, char** argv) {
    auto machine = platform::make_sdl_platform();
    GameState state;
    state.io = machine.get();
    return run_game_with_arguments(state, std::cin, std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
