#pragma once
// The recording platform: keeps every draw call, sound, music start and line in order, and lets a
// test choose the held keys and the machine's answers. Used by tests and benchmarks.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/gamepad.h"
#include "platform/platform.h"

namespace platform {

struct DrawCall {
    enum class Kind { fill, picture, picture_centred, picture_file, text, layer_begin, layer_end, layer_draw };
    Kind kind = Kind::fill;
    std::string name;  // picture name, file path or text
    double x = 0;
    double y = 0;
    Color color;
    Font font;
    Layer layer;  // the layer begun or drawn
    friend bool operator==(const DrawCall&, const DrawCall&) = default;
};

struct SoundCall {
    enum class Kind { effect, music };
    Kind kind = Kind::effect;
    std::string file;
    friend bool operator==(const SoundCall&, const SoundCall&) = default;
};

struct Platform {
    // --- What the machine answers (set by the test) ---
    std::string application_folder;  // empty: the current folder
    Size display{1280, 720};
    bool video_works = true;
    bool audio_works = true;
    bool fullscreen_works = true;
    // Pictures read by file path (the title picture), by path; absent means unreadable.
    std::map<std::string, Size> picture_files;
    // Sizes of named pictures; any other is a tile's, 64 x 64.
    std::map<std::string, Size, std::less<>> picture_sizes;
    bool held_up = false, held_left = false, held_right = false;
    std::optional<HeldKeys> scripted_held;  // set by script_held_keys; wins over the fields above
    // Game pads plugged in; they hold keys as the real frame loop's pads do.
    std::vector<PadState> pads;
    // Layers the game may draw into; without them it draws every tile straight to the screen.
    bool layers_work = false;
    // Drives the frame loop when set; called once per frame until it gives false.
    std::function<bool(Platform&, const Hooks&, long frame)> loop_script;
    // Paths answered by the test instead of the real file system, by the path as the game asks
    // for it: a missing, locked or vanished file, a pipe, a folder, or other bytes.
    struct FakeEntry {
        EntryKind kind = EntryKind::file;
        std::string reason;  // why opening it fails; empty for a readable file
        std::string bytes;   // what a readable file holds
    };
    std::map<std::string, FakeEntry> fake_entries;
    // Standard input, a line each; past the last one the input is at its end.
    std::deque<std::string> input_lines;

    // --- What the game did ---
    std::vector<std::string> lines;
    std::vector<std::string> error_lines;  // said on standard error
    std::function<void()> last_words;      // set_last_words; a test may call it
    std::string prompts;  // what was written without a line break
    std::vector<DrawCall> draws;
    std::vector<SoundCall> sounds;
    std::string icon_path;
    bool icon_applied = false;
    int fullscreen_switches = 0;
    bool keep_draws = true;  // benchmarks turn this off and only count
    long draw_count = 0;
    std::vector<Size> layers;  // by handle - 1; a freed layer has size zero
    int layers_alive = 0;
    bool echo_lines = false;  // also print each line, for reading a failing replay

    // --- Internal ---
    std::string picture_root;
    std::vector<std::string> effect_files;  // by handle - 1
};

// A pad button pressed on pad `pad`: held from now on, and the key press it stands for delivered.
void press_pad_button(Platform& p, const Hooks& hooks, std::size_t pad, PadButton button);
void release_pad_button(Platform& p, std::size_t pad, PadButton button);

// Sizes of fake text: every character is half the font's requested size wide.
Size recorded_text_size(Font font, std::string_view text);

}  // namespace platform
