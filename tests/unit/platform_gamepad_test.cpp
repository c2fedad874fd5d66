/*
 * Checks how a gamepad stands in for the keyboard, in two separate ways. key_for_pad_button turns
 * a single button press into a key press, or into nothing, while pad_holds answers from the pad's
 * current state whether up, left or right is being held. Both tests run through tables, so a new
 * button or stick position needs only another row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/common/gamepad.h"

namespace {

using platform::HeldKey;
using platform::Key;
using platform::PadButton;
using platform::PadState;

TEST(Gamepad, ButtonsPressTheKeysTheyStandFor) {
    struct Case {
        PadButton button;
        std::optional<Key> key;
    };
    // Two buttons may share a key, as south and d-pad up do. Buttons without a key must give an
    // empty optional, not some default key.
    const std::vector<Case> cases{
        {PadButton::south, Key::up},           {PadButton::dpad_up, Key::up},
        {PadButton::east, Key::space},         {PadButton::west, Key::space},
        {PadButton::start, Key::enter},        {PadButton::dpad_left, Key::left},
        {PadButton::dpad_right, Key::right},   {PadButton::dpad_down, Key::down},
        {PadButton::north, std::nullopt},      {PadButton::back, std::nullopt},
        {PadButton::guide, std::nullopt},      {PadButton::left_shoulder, std::nullopt},
        {PadButton::left_stick, std::nullopt}, {PadButton::other, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::key_for_pad_button(c.button), c.key) << static_cast<int>(c.button);
}

struct HeldCase {
    const char* name;
    std::vector<PadButton> pressed;
    // Negative is left, positive is right. Values must fit 16 bits, since the test narrows them
    // before storing.
    int stick_x;
    bool up, left, right;
};

TEST(Gamepad, ButtonsAndStickHoldUpLeftAndRight) {
    // The dead zone is the same size on both sides: 13107 is still inside it and 13108 is the
    // first value that counts. East, west and start do press keys, yet hold none of the three
    // directions. When d-pad and stick disagree, left and right are both reported as held; neither
    // cancels the other here.
    const std::vector<HeldCase> cases{
        {"nothing", {}, 0, false, false, false},
        {"south button jumps", {PadButton::south}, 0, true, false, false},
        {"d-pad up jumps", {PadButton::dpad_up}, 0, true, false, false},
        {"d-pad left", {PadButton::dpad_left}, 0, false, true, false},
        {"d-pad right", {PadButton::dpad_right}, 0, false, false, true},
        {"walk and jump at once", {PadButton::south, PadButton::dpad_right}, 0, true, false, true},
        {"face buttons that only press",
         {PadButton::east, PadButton::west, PadButton::north, PadButton::start},
         0,
         false,
         false,
         false},
        {"stick inside the dead zone", {}, -13107, false, false, false},
        {"stick just past it, left", {}, -13108, false, true, false},
        {"stick inside the dead zone, right", {}, 13107, false, false, false},
        {"stick just past it, right", {}, 13108, false, false, true},
        {"stick fully left", {}, -32768, false, true, false},
        {"stick fully right", {}, 32767, false, false, true},
        {"d-pad and stick disagree", {PadButton::dpad_left}, 32767, false, true, true},
    };
    for (const HeldCase& c : cases) {
        // A new pad for each row, so no button stays pressed from the row before.
        PadState pad;
        for (PadButton button : c.pressed) pad.set(button, true);
        pad.left_stick_x = static_cast<std::int16_t>(c.stick_x);
        EXPECT_EQ(platform::pad_holds(pad, HeldKey::up), c.up) << c.name;
        EXPECT_EQ(platform::pad_holds(pad, HeldKey::left), c.left) << c.name;
        EXPECT_EQ(platform::pad_holds(pad, HeldKey::right), c.right) << c.name;
    }
}

}  // namespace
