/*
 * Translates pad input in two ways: one button press into one key, and a pad's current buttons and
 * stick into whether a direction is held.
 */
#include "platform/common/gamepad.h"

namespace platform {

std::optional<Key> key_for_pad_button(PadButton button) {
    switch (button) {
        case PadButton::south:
        case PadButton::dpad_up: return Key::up;
        case PadButton::east:
        case PadButton::west: return Key::space;
        case PadButton::start: return Key::enter;
        case PadButton::dpad_left: return Key::left;
        case PadButton::dpad_right: return Key::right;
        case PadButton::dpad_down: return Key::down;
        default: return std::nullopt;
    }
}

bool pad_holds(const PadState& pad, HeldKey key) {
    switch (key) {
        case HeldKey::up: return pad.is_pressed(PadButton::south) || pad.is_pressed(PadButton::dpad_up);
        // Either source is enough, and the comparison is strict: at exactly -13107 the stick does
        // not count, at -13108 it does.
        case HeldKey::left: return pad.is_pressed(PadButton::dpad_left) || pad.left_stick_x < -STICK_DEAD_ZONE;
        case HeldKey::right: return pad.is_pressed(PadButton::dpad_right) || pad.left_stick_x > STICK_DEAD_ZONE;
    }
    return false;
}

}  // namespace platform
