// The frame loop, the keyboard and the game pads.

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/common/frame_clock.h"
#include "platform/common/gamepad.h"
#include "platform/sdl/sdl_state.h"

namespace platform {

namespace {

// Runs the game's frame loop and turns SDL input into the game's own keys. Each turn waits for the
// frame clock, drains the event queue, makes the interval calls that are due, then updates and,
// when the clock asks for it, draws and shows the frame. Presses arrive as events through the
// hooks, while is_held looks at the current state of the keyboard and pads. Both routes share
// pad_button_of, and the open pads are kept in p.pads.
Key key_of(SDL_Keycode code) {
    switch (code) {
        case SDLK_SPACE: return Key::space;
        case SDLK_UP: return Key::up;
        case SDLK_LEFT: return Key::left;
        case SDLK_RIGHT: return Key::right;
        case SDLK_DOWN: return Key::down;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::enter;
        case SDLK_ESCAPE: return Key::escape;
        default: return Key::other;
    }
}

PadButton pad_button_of(int button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return PadButton::south;
        case SDL_CONTROLLER_BUTTON_B: return PadButton::east;
        case SDL_CONTROLLER_BUTTON_X: return PadButton::west;
        case SDL_CONTROLLER_BUTTON_Y: return PadButton::north;
        case SDL_CONTROLLER_BUTTON_BACK: return PadButton::back;
        case SDL_CONTROLLER_BUTTON_GUIDE: return PadButton::guide;
        case SDL_CONTROLLER_BUTTON_START: return PadButton::start;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return PadButton::left_stick;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return PadButton::right_stick;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return PadButton::left_shoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PadButton::right_shoulder;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadButton::dpad_up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadButton::dpad_down;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadButton::dpad_left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadButton::dpad_right;
        default: return PadButton::other;
    }
}

// Takes a snapshot of one pad by asking SDL for each button in turn. Buttons that map to
// PadButton::other are skipped, as several of them would share that one slot.
PadState state_of(SDL_GameController* controller) {
    PadState pad;
    for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button) {
        const PadButton mapped = pad_button_of(button);
        if (mapped != PadButton::other)
            pad.set(mapped,
                    SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(button)) != 0);
    }
    pad.left_stick_x = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    return pad;
}

// Expects a device index, which can shift as pads come and go, so the pad is remembered by its
// instance id, which stays the same while it is connected.
void open_pad(Platform& p, int device_index) {
    if (!SDL_IsGameController(device_index)) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
    // SDL announces the pads present at start as well: each is opened once.
    if (std::any_of(p.pads.begin(), p.pads.end(), [id](const sdl::Pad& pad) { return pad.id == id; })) return;
    sdl::ControllerPtr controller(SDL_GameControllerOpen(device_index));
    if (!controller) return;
    // Elements of a braced list are evaluated left to right, so the id is read from the controller
    // before it is moved away.
    p.pads.push_back({SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller.get())), std::move(controller)});
}

// Expects an instance id, not a device index; an id that was not opened removes nothing.
void close_pad(Platform& p, SDL_JoystickID id) {
    std::erase_if(p.pads, [id](const sdl::Pad& pad) { return pad.id == id; });
}

void press(const Hooks& hooks, Key key) {
    if (hooks.on_key_down) hooks.on_key_down(key);
}

// Hands one event to the game; false when it asks the loop to end.
bool handle(Platform& p, const Hooks& hooks, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: return false;
        case SDL_WINDOWEVENT:  // exposed, resized, shown, restored, focus: the window may need its picture again
        case SDL_RENDER_TARGETS_RESET:
        // Marks the screen stale, so show_frame neither skips the next frame as unchanged nor
        // shows it as damage only.
        case SDL_RENDER_DEVICE_RESET: sdl::screen_changed(p); return true;
        case SDL_KEYDOWN:
            // An auto-repeated key-down is not a press: a held key is pressed once.
            if (event.key.repeat) return true;
            press(hooks, key_of(event.key.keysym.sym));
            // Escape reaches the hook as a press first, and only then ends the loop.
            return event.key.keysym.sym != SDLK_ESCAPE;
        case SDL_MOUSEBUTTONDOWN:
            if (hooks.on_mouse_down) hooks.on_mouse_down(event.button.x, event.button.y);
            return true;
        // For an added pad SDL puts a device index in `which`, for a removed one an instance id,
        // so the two calls are not interchangeable.
        case SDL_CONTROLLERDEVICEADDED: open_pad(p, event.cdevice.which); return true;
        case SDL_CONTROLLERDEVICEREMOVED: close_pad(p, event.cdevice.which); return true;
        case SDL_CONTROLLERBUTTONDOWN:
            if (const std::optional<Key> key = key_for_pad_button(pad_button_of(event.cbutton.button)))
                press(hooks, *key);
            // A pad button leaves the loop running whichever key it stands for; only the
            // keyboard's Escape ends it.
            return true;
        default: return true;
    }
}

// Sleeps for a span of counter ticks; the operating system's sleep, never a spin.
void sleep_ticks(std::uint64_t ticks, std::uint64_t ticks_per_second) {
    // Doubles keep the product from overflowing 64 bits. For example, 16,000 ticks at 1,000,000 a
    // second become 16,000,000 ns, or 16 ms.
    const auto nanoseconds =
        static_cast<std::int64_t>(static_cast<double>(ticks) * 1e9 / static_cast<double>(ticks_per_second));
    std::this_thread::sleep_for(std::chrono::nanoseconds(std::max<std::int64_t>(nanoseconds, 1)));
}

}  // namespace

bool is_held(Platform& p, HeldKey key) {
    if (p.scripted_held)
        return p.scripted_held->holds(key);
    const Uint8* keyboard = SDL_GetKeyboardState(nullptr);
    if (keyboard) {
        const SDL_Scancode code = key == HeldKey::up     ? SDL_SCANCODE_UP
                                  : key == HeldKey::left ? SDL_SCANCODE_LEFT
                                                         : SDL_SCANCODE_RIGHT;
        if (keyboard[code]) return true;
    }
    return std::any_of(p.pads.begin(), p.pads.end(),
                       [key](const sdl::Pad& pad) { return pad_holds(state_of(pad.controller.get()), key); });
}

// An empty optional hands control back to the keyboard and pads.
void script_held_keys(Platform& p, std::optional<HeldKeys> held) {
    p.scripted_held = held;
}

void run_frame_loop(Platform& p, const Hooks& hooks) {
    // Pads are looked for once the first picture is up: the search takes a few milliseconds.
    bool pads_looked_for = !p.sdl_started;

    FrameClockSettings settings;
    settings.ticks_per_second = SDL_GetPerformanceFrequency();
    settings.interval_seconds = hooks.interval ? hooks.interval_seconds : 0;
    FrameClock clock(settings, SDL_GetPerformanceCounter());

    // Only this loop's frames are measured, and handed over on a thread.
    p.frame_loop = true;
    bool running = true;
    while (running) {
        std::uint64_t now = SDL_GetPerformanceCounter();
        for (std::uint64_t wait = clock.ticks_to_wait(now); wait > 0; wait = clock.ticks_to_wait(now)) {
            sleep_ticks(wait, settings.ticks_per_second);
            now = SDL_GetPerformanceCounter();
        }
        const FrameStart start = clock.begin_frame(now);
        ++p.frame;

        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (!handle(p, hooks, event)) running = false;
        for (int call = 0; call < start.interval_calls; ++call) hooks.interval();
        if (hooks.update) hooks.update();
        if (!start.draw) continue;
        const std::uint64_t draw_start = SDL_GetPerformanceCounter();
        // The game's draw hook starts with its own fill; clearing here as well would add a
        // full-screen pass, a fifth of a play frame under the software renderer.
        if (hooks.draw)
            hooks.draw();
        else
            fill_screen(p, {0, 0, 0});
        sdl::show_frame(p);
        const double drawn = static_cast<double>(SDL_GetPerformanceCounter() - draw_start) /
                             static_cast<double>(settings.ticks_per_second);
        // The wait for the server to take the last picture is the server's time, not the drawing's.
        p.longest_draw_seconds = std::max(p.longest_draw_seconds, drawn - p.waited_seconds);
        sdl::frame_measured(p, drawn);
        if (!pads_looked_for) {
            pads_looked_for = true;
            // Without pads the game is still whole, so a failure here is not passed on.
            if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
                for (int index = 0; index < SDL_NumJoysticks(); ++index) open_pad(p, index);
        }
    }
    p.handover.wait();
    p.frame_loop = false;
}

// Shows what has been drawn so far without a turn of the loop: no events are read and p.frame does
// not advance.
void present_frame(Platform& p) {
    sdl::show_frame(p);
}

}  // namespace platform
