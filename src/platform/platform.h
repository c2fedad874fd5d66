#pragma once
// The seam between the game and the machine. The game sees only these plain functions and value
// types; src/platform/sdl implements them on SDL2 for the real game, src/platform/recording keeps
// every call for tests and benchmarks. Which one is used is decided when linking.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Defined by each implementation; the game only holds it by reference.
struct Platform;

// The machine the game runs on, made once by main; destroying it shuts down what it started.
// Each platform a program can start on defines it (the recording platform is made by its tests).
using PlatformPtr = std::unique_ptr<Platform, void (*)(Platform*)>;
PlatformPtr make_platform();

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

struct Size {
    int width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// The keys the game tells apart; everything else arrives as `other`.
enum class Key { space, up, left, right, down, enter, escape, other };

// The arrow keys whose held state the game asks for.
enum class HeldKey { up, left, right };

// Handles handed out by the platform. Zero is never a valid handle.
struct Font {
    int id = 0;
    friend bool operator==(const Font&, const Font&) = default;
};
struct Effect {
    int id = 0;
    friend bool operator==(const Effect&, const Effect&) = default;
};
struct Layer {
    int id = 0;
    friend bool operator==(const Layer&, const Layer&) = default;
};

// The callables the frame loop drives; it knows nothing else of the game.
struct Hooks {
    std::function<void()> update;
    std::function<void()> draw;
    std::function<void(Key)> on_key_down;
    std::function<void(int x, int y)> on_mouse_down;
    std::function<void()> interval;  // called every interval_seconds on the loop's own clock
    double interval_seconds = 0.125;
};

// --- Standard streams ------------------------------------------------------------------------
// One line on standard output, at once. Never blocks the game for long and never fails it: a
// line that cannot be written (a full disk, a reader gone or stuck) is dropped.
void say(Platform& p, std::string_view line);
// The same on standard error, for what is wrong with the command line.
void say_error(Platform& p, std::string_view line);
// Writes `prompt` without a line break, then waits for one line of standard input; nothing when
// the input is at its end.
std::optional<std::string> ask_line(Platform& p, std::string_view prompt);

// --- Process, files and folders ----------------------------------------------------------------
// The folder that holds the running executable (absolute), or empty when it cannot be found.
std::string application_folder(Platform& p);
std::string working_directory(Platform& p);  // absolute; empty when it cannot be found
bool change_directory(Platform& p, const std::string& path, std::string& reason);

// What a path names, links followed. A dangling link is `missing`; `unknown` is an entry that
// cannot be looked at (a link loop, a folder without permission on the way).
enum class EntryKind { missing, file, folder, other, unknown };
EntryKind entry_kind(Platform& p, const std::string& path);
// The names of a folder's entries in the order the system lists them, without "." and "..".
bool list_folder(Platform& p, const std::string& path, std::vector<std::string>& names, std::string& reason);

// Reads a whole file of at most `limit` bytes. Only regular files are read (links followed):
// a folder, a pipe or a device is refused without waiting on it. False with a reason a person
// can read ("No such file or directory", "Permission denied", "not a regular file", ...).
bool read_file(Platform& p, const std::string& path, std::size_t limit, std::string& bytes, std::string& reason);
// Whether the file opens for reading the same way, without reading it.
bool check_file(Platform& p, const std::string& path, std::string& reason);

// --- Video -----------------------------------------------------------------------------------
bool init_video(Platform& p, std::string& error);
// The primary display's size in pixels.
std::optional<Size> display_size(Platform& p, std::string& error);
// Opens the window of the given size (not yet full screen). Title "Four Figures".
bool open_window(Platform& p, Size size, std::string& error);
// The icon file the window should carry; an empty path means none.
void set_icon_path(Platform& p, const std::string& path);
bool apply_window_icon(Platform& p, std::string& error);
// Switches the window to full screen at its size; false when the switch failed.
bool switch_to_fullscreen(Platform& p);
// Picture names ("tiles/coin_gold.png") are resolved below <root>/images.
void set_picture_root(Platform& p, const std::string& root);

// --- Drawing (all positions in screen pixels; reals become pixels by floor) -------------------
void fill_screen(Platform& p, Color color);
void draw_picture(Platform& p, std::string_view name, double x, double y);
// Draws the named picture centred on (cx, cy).
void draw_picture_centred(Platform& p, std::string_view name, double cx, double cy);
// Decodes the named picture now; false (with the reason) when it cannot be loaded.
bool preload_picture(Platform& p, std::string_view name, std::string& error);
// The named picture's size in pixels, decoding it on first use; nothing when it cannot be loaded.
std::optional<Size> picture_size(Platform& p, std::string_view name);

// Pictures read directly from a file path (the title picture). The platform keeps the decoded
// picture and decodes again only when the file's size or modification time changes.
std::optional<Size> load_picture_file(Platform& p, const std::string& path);
void draw_picture_file(Platform& p, const std::string& path, int x, int y);

// --- Layers: pictures the game composes once and copies often --------------------------------
// A layer of the given size, or nothing when this machine cannot draw into pictures (the caller
// then draws directly to the screen).
std::optional<Layer> make_layer(Platform& p, Size size);
void free_layer(Platform& p, Layer layer);
// Draws from now on go into the layer, which starts all black, until end_layer.
void begin_layer(Platform& p, Layer layer);
void end_layer(Platform& p);
// Copies the layer to the screen as it is, replacing what lies below (no blending), so it shows
// just as its pictures would have drawn straight onto a black screen.
void draw_layer(Platform& p, Layer layer, int x, int y);

// --- Text ------------------------------------------------------------------------------------
bool init_text(Platform& p, std::string& error);
// A font of the game's face for a requested size (20 or 40); the point size is the platform's.
std::optional<Font> load_font(Platform& p, const std::string& file, int requested_size, std::string& error);
Size measure_text(Platform& p, Font font, std::string_view text);
// Antialiased text with its top-left corner at (x, y).
void draw_text(Platform& p, Font font, std::string_view text, Color color, int x, int y);

// --- Input -----------------------------------------------------------------------------------
bool is_held(Platform& p, HeldKey key);

// The held arrow keys of one frame, as a replay gives them.
struct HeldKeys {
    bool up = false, left = false, right = false;
    bool holds(HeldKey key) const { return key == HeldKey::up ? up : key == HeldKey::left ? left : right; }
    friend bool operator==(const HeldKeys&, const HeldKeys&) = default;
};
// While set, is_held answers from `held` instead of the keyboard and the pads (a replay plays
// into the window); nothing restores the real keys.
void script_held_keys(Platform& p, std::optional<HeldKeys> held);

// --- Sound -----------------------------------------------------------------------------------
bool init_audio(Platform& p, std::string& error);
std::optional<Effect> load_effect(Platform& p, const std::string& path, std::string& error);
void play_effect(Platform& p, Effect effect);
// Loads a track into the one music player (replacing what it held) without playing it.
bool load_music(Platform& p, const std::string& path, std::string& error);
// Whether a track could be played when its time comes: it opens for reading as read_file does and
// is within the music player's size limit. False with the reason.
bool check_music(Platform& p, const std::string& path, std::string& reason);
// Loads a track into the music player and plays it looped without end.
void play_music(Platform& p, const std::string& path);

// --- Frame loop ------------------------------------------------------------------------------
// Runs until the window is closed, Escape is pressed or the system asks the program to quit.
void run_frame_loop(Platform& p, const Hooks& hooks);
// Runs once, at most, when the process must end at once without the frame loop ending first (the
// display went away); the game's chance to finish what it writes. The process ends right after.
void set_last_words(Platform& p, std::function<void()> last_words);
// Shows what was drawn since the last frame, as the frame loop does at the end of each frame;
// for drawing a frame outside the loop (benchmarks).
void present_frame(Platform& p);

}  // namespace platform
