#pragma once
// What a game pad means to the game, with no input library in sight: which key a button press
// stands for, and whether a pad's buttons and stick hold Up, Left or Right.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace platform {

// The buttons of a standard pad, named by position (south = A on most pads).
enum class PadButton {
    south,
    east,
    west,
    north,
    back,
    guide,
    start,
    left_stick,
    right_stick,
    left_shoulder,
    right_shoulder,
    dpad_up,
    dpad_down,
    dpad_left,
    dpad_right,
    other,
};
inline constexpr std::size_t PAD_BUTTON_COUNT = static_cast<std::size_t>(PadButton::other) + 1;

// The key a press of the button delivers; nothing for buttons the game has no use for.
std::optional<Key> key_for_pad_button(PadButton button);

// A pad as it is at one moment. Stick axes run from -32768 (left) to 32767 (right).
struct PadState {
    std::array<bool, PAD_BUTTON_COUNT> pressed{};
    std::int16_t left_stick_x = 0;

    void set(PadButton button, bool down) { pressed[static_cast<std::size_t>(button)] = down; }
    bool is_pressed(PadButton button) const { return pressed[static_cast<std::size_t>(button)]; }
};

// The stick must be pushed past this much of its travel to count, so a worn stick at rest walks
// nowhere.
inline constexpr int STICK_DEAD_ZONE = 13107;  // 40 % of 32767

bool pad_holds(const PadState& pad, HeldKey key);

}  // namespace platform
