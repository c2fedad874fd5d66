// Four Figures: a side-view platform game.

#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shell/recorded_run.h"
#include "state/game_state.h"

int main(int argc, char** argv) {
    auto machine = platform::make_platform();
    GameState state;
    state.io = machine.get();
    try {
        return run_game_with_arguments(state, std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    } catch (const std::bad_alloc&) {
        // Start-up and the restart handle it themselves; this is for whatever else runs out.
        platform::say(*machine, "Four Figures ran out of memory and stops");
        return 1;
    }
}
