// Four Figures: a side-view platform game.

#include <new>

#include "platform/sdl/sdl_platform.h"
#include "shell/startup.h"
#include "state/game_state.h"

int main() {
    auto machine = platform::make_sdl_platform();
    GameState state;
    state.io = machine.get();
    try {
        return run_game(state);
    } catch (const std::bad_alloc&) {
        // Start-up and the restart handle it themselves; this is for whatever else runs out.
        platform::say(*machine, "Four Figures ran out of memory and stops");
        return 1;
    }
}
