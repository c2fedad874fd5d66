#include <gtest/gtest.h>

#include "shell/hooks.h"
#include "support/fixture.h"

namespace {

using platform::PadButton;

// The pad drives the same hooks the keyboard does: its presses arrive as key presses and its
// held buttons hold Up, Left and Right.
TEST(GamepadInput, PadPressesAndHeldButtonsPlayTheGame) {
    fixture::Game game({"             ", "            x", "        o   x", "xxxxxxxxxxxxx"});
    game.place_in_cell(2, 8);
    game.state.game_started = false;
    const platform::Hooks hooks = make_hooks(game.state);

    platform::press_pad_button(game.io, hooks, 0, PadButton::start);
    EXPECT_TRUE(game.state.game_started) << "Start is Return: it leaves the title screen";
    platform::release_pad_button(game.io, 0, PadButton::start);

    platform::press_pad_button(game.io, hooks, 1, PadButton::west);  // a second pad
    EXPECT_EQ(game.row(2), "        O    ") << "the west face button is the space bar";

    for (int i = 0; i < 30; ++i) hooks.update();  // land
    const double x = game.world_x();
    platform::press_pad_button(game.io, hooks, 0, PadButton::dpad_right);
    hooks.update();
    EXPECT_DOUBLE_EQ(game.world_x(), x + 5);
    platform::release_pad_button(game.io, 0, PadButton::dpad_right);
    game.io.pads[0].left_stick_x = -30000;
    hooks.update();
    EXPECT_DOUBLE_EQ(game.world_x(), x);
    game.io.pads[0].left_stick_x = 0;

    game.effects();
    platform::press_pad_button(game.io, hooks, 0, PadButton::south);
    hooks.update();
    EXPECT_EQ(game.effects(), std::vector<std::string>{fixture::JUMP}) << "the south button is Up";
}

}  // namespace
