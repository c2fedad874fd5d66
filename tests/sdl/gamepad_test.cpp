// A game pad through the real SDL platform: a virtual controller (SDL's own virtual joystick)
// plugged in, pressed and pushed, pulled out while a direction is held and plugged in again,
// while the real frame loop runs the game's own hooks. What the player would see is read off
// the game's state: the game starts, walks, jumps, pulls the lever, restarts.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "level/text_map.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/sdl_state.h"
#include "shell/hooks.h"
#include "state/game_state.h"

namespace {

using platform::HeldKey;
using platform::Key;

// The lever stands at row 2, column 8, where the character starts; its gate is column 12.
const std::vector<std::string> LEVEL{"                    ", "            x       ", "        o   x       ",
                                     "xxxxxxxxxxxxxxxxxxxx"};

// A pad as SDL's virtual joystick driver makes one: every button and axis of a standard
// controller, so SDL maps it as a game controller of its own accord.
struct VirtualPad {
    SDL_Joystick* handle = nullptr;

    void plug_in() {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Test pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        handle = SDL_JoystickOpen(index);
        ASSERT_NE(handle, nullptr) << SDL_GetError();
    }
    void pull_out() {
        const SDL_JoystickID id = SDL_JoystickInstanceID(handle);
        SDL_JoystickClose(handle);
        handle = nullptr;
        for (int index = 0; index < SDL_NumJoysticks(); ++index)
            if (SDL_JoystickGetDeviceInstanceID(index) == id) {
                ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
                return;
            }
        FAIL() << "the virtual pad was not found";
    }
    void button(SDL_GameControllerButton b, bool down) {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(handle, b, down ? 1 : 0), 0) << SDL_GetError();
    }
    void stick_x(Sint16 value) {
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(handle, SDL_CONTROLLER_AXIS_LEFTX, value), 0) << SDL_GetError();
    }
};

// One step of the script: done at the start of a frame's update, then `frames` frames are let
// run (the pad's change reaches the game in the next frame's events), then checked.
struct Step {
    const char* what;
    int frames;
    std::function<void()> act;
    std::function<void()> check;
};

TEST(GamePad, PluggedInPressedPulledOutAndPluggedInAgainReachesTheGame) {
    // A folder of its own holding the level, for the restart to read.
    const std::filesystem::path folder =
        std::filesystem::path(testing::TempDir()) / ("ff_gamepad_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    {
        std::ofstream map("textova_mapa.txt");
        for (std::size_t r = 0; r < LEVEL.size(); ++r) map << (r == 2 ? "        S   x       " : LEVEL[r]) << "\n";
        std::ofstream("enemy.txt") << "";
    }

    // SDL drops pad presses while no window of the program has the focus, and the dummy video
    // driver never gives its window the focus: here the pad speaks regardless, as it does to a
    // player's focused window.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    platform::SdlPlatformPtr io = platform::make_sdl_platform();
    platform::Platform& p = *io;
    std::string error;
    ASSERT_TRUE(platform::init_video(p, error)) << error;
    ASSERT_TRUE(platform::open_window(p, {320, 200}, error)) << error;

    GameState state;
    state.io = &p;
    state.WIDTH = 320;
    state.HEIGHT = 200;
    state.text_map = make_text_map_utf8(LEVEL);
    state.character = {"postava/character_green_walk_al.png", 160, 100};
    state.camera_x = 8 * 64 + 32 - 160.0;
    state.camera_y = 2 * 64 + 32 - 100.0;
    const auto x = [&] { return state.camera_x + state.character.x; };
    const auto y = [&] { return state.camera_y + state.character.y; };
    const auto held = [&](HeldKey key) { return platform::is_held(p, key); };

    VirtualPad pad;
    std::vector<Key> keys;  // every press that reached the game's hook
    double mark = 0;
    const std::vector<Step> script{
        {"the first picture shown", 1, [] {},
         [] { EXPECT_NE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u) << "the pads are looked for once it is up"; }},
        {"plugged in", 3, [&] { pad.plug_in(); },
         [&] {
             EXPECT_EQ(p.pads.size(), 1u) << "the platform opened the pad";
             EXPECT_FALSE(state.game_started);
         }},
        {"Start on the title screen", 2, [&] { pad.button(SDL_CONTROLLER_BUTTON_START, true); },
         [&] {
             EXPECT_TRUE(state.game_started);
             EXPECT_EQ(keys, std::vector<Key>{Key::enter});
         }},
        {"X pulls the lever", 2,
         [&] {
             pad.button(SDL_CONTROLLER_BUTTON_START, false);
             pad.button(SDL_CONTROLLER_BUTTON_X, true);
         },
         [&] {
             EXPECT_EQ(keys.back(), Key::space);
             EXPECT_EQ(to_utf8(state.text_map.rows[2]), "        O           ");
         }},
        {"the d-pad walks right", 20,
         [&] {
             pad.button(SDL_CONTROLLER_BUTTON_X, false);
             pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
             mark = x();
         },
         [&] {
             EXPECT_TRUE(held(HeldKey::right));
             EXPECT_GT(x(), mark + 20);
         }},
        {"let go, it stops", 2, [&] { pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false); },
         [&] {
             EXPECT_FALSE(held(HeldKey::right));
             mark = x();
         }},
        {"and stays", 10, [] {}, [&] { EXPECT_EQ(x(), mark); }},
        {"the stick walks left", 20, [&] { pad.stick_x(-30000); },
         [&] {
             EXPECT_TRUE(held(HeldKey::left));
             EXPECT_LT(x(), mark - 20);
         }},
        {"A jumps", 4,
         [&] {
             pad.stick_x(0);
             pad.button(SDL_CONTROLLER_BUTTON_A, true);
             mark = y();
         },
         [&] {
             EXPECT_EQ(keys.back(), Key::up);
             EXPECT_LT(y(), mark - 10) << "the character rose";
         }},
        {"B is the use button too", 60,
         [&] {
             pad.button(SDL_CONTROLLER_BUTTON_A, false);
             pad.button(SDL_CONTROLLER_BUTTON_B, true);
         },
         [&] {
             EXPECT_EQ(keys.back(), Key::space);
             EXPECT_TRUE(state.on_ground) << "landed again";
         }},
        {"holding left", 5,
         [&] {
             pad.button(SDL_CONTROLLER_BUTTON_B, false);
             pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
         },
         [&] { EXPECT_TRUE(held(HeldKey::left)); }},
        {"pulled out while left is held", 3, [&] { pad.pull_out(); },
         [&] {
             EXPECT_TRUE(p.pads.empty()) << "the platform closed the pad";
             EXPECT_FALSE(held(HeldKey::left)) << "nothing stays held";
             mark = x();
         }},
        {"and the character stands", 10, [] {}, [&] { EXPECT_EQ(x(), mark); }},
        {"plugged in again and walking", 20,
         [&] {
             pad.plug_in();
             pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
         },
         [&] {
             EXPECT_EQ(p.pads.size(), 1u);
             EXPECT_GT(x(), mark + 20);
         }},
        {"the end screen's wait", 185,
         [&] {
             pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
             state.current_health = 0;
         },
         [&] { EXPECT_GE(state.game_over_timer, 180); }},
        {"Start on the end screen restarts", 2, [&] { pad.button(SDL_CONTROLLER_BUTTON_START, true); },
         [&] {
             EXPECT_EQ(keys.back(), Key::enter);
             EXPECT_FALSE(state.game_started) << "back on the title screen";
             EXPECT_EQ(state.current_health, state.max_health);
         }},
        {"and A starts the next game", 2,
         [&] {
             pad.button(SDL_CONTROLLER_BUTTON_START, false);
             pad.button(SDL_CONTROLLER_BUTTON_A, true);
         },
         [&] { EXPECT_TRUE(state.game_started); }},
    };

    const platform::Hooks game = make_hooks(state);
    platform::Hooks hooks = game;
    hooks.draw = nullptr;  // no pictures here: the loop clears the screen instead
    hooks.on_key_down = [&](Key key) {
        keys.push_back(key);
        game.on_key_down(key);
    };
    std::size_t next = 0;
    int wait = 0, frames = 0;
    hooks.update = [&] {
        ++frames;
        if (wait > 0 && --wait == 0 && next > 0) {
            SCOPED_TRACE(script[next - 1].what);
            script[next - 1].check();
        }
        if (wait == 0) {
            if (next == script.size() || testing::Test::HasFatalFailure() || frames > 2000) {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            } else {
                SCOPED_TRACE(script[next].what);
                script[next].act();
                wait = script[next].frames;
                ++next;
            }
        }
        game.update();
    };
    platform::run_frame_loop(p, hooks);
    EXPECT_EQ(next, script.size()) << "the script did not run to its end";

    if (pad.handle) SDL_JoystickClose(pad.handle);
    io.reset();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}

}  // namespace
