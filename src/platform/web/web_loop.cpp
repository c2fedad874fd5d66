// The frame loop, the keyboard, clicks and game pads. The browser calls back once a display
// frame and returns to the page in between, so run_frame_loop cannot wait for the game to end:
// it hands the loop to the browser and leaves to the page without unwinding the stack, which
// keeps every object the hooks refer to (the game's state in main, a replay or a recording in
// their callers) where it is for as long as the page lives.

#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>

#include "platform/web/web_page.h"
#include "platform/web/web_state.h"

namespace platform {

namespace {

constexpr int KEY_PRESS = 1, CLICK = 2, QUIT = 3;

// The standard mapping's buttons, in its order.
constexpr std::array<PadButton, 17> STANDARD_BUTTONS{
    PadButton::south,       PadButton::east,          PadButton::west,        PadButton::north,
    PadButton::left_shoulder, PadButton::right_shoulder, PadButton::other,     PadButton::other,
    PadButton::back,        PadButton::start,         PadButton::left_stick,  PadButton::right_stick,
    PadButton::dpad_up,     PadButton::dpad_down,     PadButton::dpad_left,   PadButton::dpad_right,
    PadButton::guide,
};

void press(const Hooks& hooks, Key key) {
    if (hooks.on_key_down) hooks.on_key_down(key);
}

// The pads as they are now; a button that went down since the last look is a press.
void poll_pads(Platform& p) {
    const int slots = ff_web_pad_slots();
    if (slots < 0) return;
    p.pads.resize(static_cast<std::size_t>(slots));
    for (int slot = 0; slot < slots; ++slot) {
        int buttons = 0, stick_x = 0;
        PadState now;
        if (ff_web_pad_state(slot, &buttons, &stick_x)) {
            for (std::size_t index = 0; index < STANDARD_BUTTONS.size(); ++index)
                if (STANDARD_BUTTONS[index] != PadButton::other && (buttons >> index & 1))
                    now.set(STANDARD_BUTTONS[index], true);
            now.left_stick_x = static_cast<std::int16_t>(std::clamp(stick_x, -32768, 32767));
        }
        PadState& before = p.pads[static_cast<std::size_t>(slot)];
        for (std::size_t button = 0; button < PAD_BUTTON_COUNT; ++button) {
            const auto which = static_cast<PadButton>(button);
            if (now.is_pressed(which) && !before.is_pressed(which))
                if (const std::optional<Key> key = key_for_pad_button(which)) press(p.hooks, *key);
        }
        before = now;
    }
}

// Hands the page's input to the game; false when the loop must end.
bool handle_input(Platform& p) {
    bool running = true;
    int a = 0, b = 0;
    for (int kind = ff_web_next_event(&a, &b); kind; kind = ff_web_next_event(&a, &b)) {
        if (kind == KEY_PRESS && a >= 0 && a <= static_cast<int>(Key::other)) {
            const auto key = static_cast<Key>(a);
            press(p.hooks, key);
            if (key == Key::escape) running = false;
        } else if (kind == CLICK) {
            if (p.hooks.on_mouse_down) p.hooks.on_mouse_down(a, b);
        } else if (kind == QUIT) {
            running = false;
        }
    }
    poll_pads(p);
    return running;
}

void end_loop(Platform& p) {
    // The game does not come back from its frame loop here: what it would do once the loop ends
    // (finishing a recording) is its last words.
    if (std::function<void()> words = std::move(p.last_words)) words();
    ff_web_loop_ended();
}

EM_BOOL frame(double stamp_ms, void* user) {
    Platform& p = *static_cast<Platform*>(user);
    if (!p.pacer) p.pacer.emplace(p.hooks.interval ? p.hooks.interval_seconds : 0, stamp_ms);
    if (!handle_input(p)) {
        end_loop(p);
        return EM_FALSE;
    }
    const int updates = p.pacer->advance(stamp_ms, [&p](int interval_calls) {
        for (int call = 0; call < interval_calls; ++call) p.hooks.interval();
        if (p.hooks.update) p.hooks.update();
    });
    // A display frame with no update due keeps the picture it has.
    if (updates > 0) {
        if (p.hooks.draw)
            p.hooks.draw();
        else
            fill_screen(p, {0, 0, 0});
    }
    ff_web_frame_shown(stamp_ms, updates);
    return EM_TRUE;
}

}  // namespace

bool is_held(Platform& p, HeldKey key) {
    if (p.scripted_held)
        return p.scripted_held->holds(key);
    if (ff_web_key_held(static_cast<int>(key))) return true;
    for (const PadState& pad : p.pads)
        if (pad_holds(pad, key)) return true;
    return false;
}

void script_held_keys(Platform& p, std::optional<HeldKeys> held) {
    p.scripted_held = held;
}

void run_frame_loop(Platform& p, const Hooks& hooks) {
    p.hooks = hooks;
    ff_web_loop_started();
    emscripten_request_animation_frame_loop(frame, &p);
    emscripten_unwind_to_js_event_loop();
}

void present_frame(Platform&) {
    // The canvas shows what was drawn once the page's script returns to the browser.
    ff_web_frame_shown(emscripten_performance_now(), 0);
}

}  // namespace platform
