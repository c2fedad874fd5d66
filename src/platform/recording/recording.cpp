/*
 * Answers the game's platform calls from the fields of one Platform object: questions read what a
 * test set there, and actions are appended to its lists or counted. Questions about a single path
 * go to the fake entries first and to the real disk only when none matches, while listing a folder
 * and changing directory use the real machine directly. Loading a sound, music or an icon passes
 * through the same readability check, so one fake entry can make any of them fail. Layer and
 * effect handles are list positions plus one, so 0 names nothing.
 */
#include "platform/recording/recording.h"

#include <iostream>

#include "platform/posix/posix.h"

namespace platform {

namespace {

// The fake entry for a path, or null when the real file system answers.
const Platform::FakeEntry* fake(const Platform& p, const std::string& path) {
    // Matched by the exact text of the path: an entry for "a/b" does not answer for "./a/b". The
    // pointer leads into the map, so it is good only while that entry stays there.
    const auto found = p.fake_entries.find(path);
    return found == p.fake_entries.end() ? nullptr : &found->second;
}

// Why the fake entry cannot be read, as the real machine would say; empty when it can.
std::string fake_reason(const Platform::FakeEntry& entry) {
    // A reason given by the test wins over the kind, so even an entry of kind file can be made
    // unreadable.
    if (!entry.reason.empty()) return entry.reason;
    switch (entry.kind) {
        case EntryKind::file: return {};
        case EntryKind::missing: return "No such file or directory";
        case EntryKind::folder: return "Is a directory";
        case EntryKind::other: return "not a regular file";
        case EntryKind::unknown: return "Permission denied";
    }
    return {};
}

// Takes the platform's own check_file, not the posix one, so fake entries count here too.
bool readable(Platform& p, const std::string& path, std::string& error) {
    return check_file(p, path, error);
}

// The count rises even when the call itself is not kept, so with keep_draws off only draw_count
// tells how much was drawn.
void record(Platform& p, DrawCall call) {
    ++p.draw_count;
    if (p.keep_draws) p.draws.push_back(std::move(call));
}

}  // namespace

// Counts bytes, and halves only after multiplying: 3 bytes at size 15 give 45 / 2 = 22, not 3 * 7
// = 21.
Size recorded_text_size(Font font, std::string_view text) {
    return {static_cast<int>(text.size()) * font.id / 2, font.id};
}

void say(Platform& p, std::string_view line) {
    p.lines.emplace_back(line);
    if (p.echo_lines) std::cout << line << std::endl;
}

void say_error(Platform& p, std::string_view line) {
    p.error_lines.emplace_back(line);
    if (p.echo_lines) std::cerr << line << std::endl;
}

// Only stored, replacing any earlier one; nothing here runs it.
void set_last_words(Platform& p, std::function<void()> last_words) {
    p.last_words = std::move(last_words);
}

// The prompt is recorded before the input is looked at, so it is kept even when the input has
// ended.
std::optional<std::string> ask_line(Platform& p, std::string_view prompt) {
    p.prompts += prompt;
    if (p.input_lines.empty()) return std::nullopt;
    std::string line = std::move(p.input_lines.front());
    p.input_lines.pop_front();
    return line;
}

std::string application_folder(Platform& p) {
    return p.application_folder.empty() ? posix::working_directory() : p.application_folder;
}

std::string working_directory(Platform&) {
    return posix::working_directory();
}

// Moves the whole process, so later relative paths on the real disk resolve from the new folder,
// while fake entries still match by their text.
bool change_directory(Platform&, const std::string& path, std::string& reason) {
    return posix::change_directory(path, reason);
}

// Gives the kind even when the entry also has a reason: a locked file is still a file here, though
// check_file refuses it.
EntryKind entry_kind(Platform& p, const std::string& path) {
    if (const Platform::FakeEntry* entry = fake(p, path)) return entry->kind;
    return posix::entry_kind(path);
}

// Fake entries neither appear in the listing nor hide real names from it.
bool list_folder(Platform&, const std::string& path, std::vector<std::string>& names, std::string& reason) {
    return posix::list_folder(path, names, reason);
}

// For a fake entry the bytes are emptied first, so a failure leaves none from an earlier read. The
// limit is inclusive: with a limit of 10, 10 bytes pass and 11 fail.
bool read_file(Platform& p, const std::string& path, std::size_t limit, std::string& bytes, std::string& reason) {
    const Platform::FakeEntry* entry = fake(p, path);
    if (!entry) return posix::read_file(path, limit, bytes, reason);
    bytes.clear();
    reason = fake_reason(*entry);
    if (reason.empty() && entry->bytes.size() > limit) reason = "larger than the limit for such a file";
    if (!reason.empty()) return false;
    bytes = entry->bytes;
    return true;
}

bool check_file(Platform& p, const std::string& path, std::string& reason) {
    const Platform::FakeEntry* entry = fake(p, path);
    if (!entry) return posix::check_file(path, reason);
    reason = fake_reason(*entry);
    return reason.empty();
}

bool init_video(Platform& p, std::string& error) {
    if (!p.video_works) error = "no video device in this test";
    return p.video_works;
}

std::optional<Size> display_size(Platform& p, std::string&) {
    return p.display;
}
bool open_window(Platform&, Size, std::string&) {
    return true;
}
void set_icon_path(Platform& p, const std::string& path) {
    p.icon_path = path;
}

// With no icon path set this gives false and leaves the error untouched, as the check is never
// reached.
bool apply_window_icon(Platform& p, std::string& error) {
    p.icon_applied = !p.icon_path.empty() && readable(p, p.icon_path, error);
    return p.icon_applied;
}

bool switch_to_fullscreen(Platform& p) {
    ++p.fullscreen_switches;
    return p.fullscreen_works;
}

void set_picture_root(Platform& p, const std::string& root) {
    p.picture_root = root;
}

void fill_screen(Platform& p, Color color) {
    record(p, {DrawCall::Kind::fill, {}, 0, 0, color, {}, {}});
}

void draw_picture(Platform& p, std::string_view name, double x, double y) {
    record(p, {DrawCall::Kind::picture, std::string(name), x, y, {}, {}, {}});
}

void draw_picture_centred(Platform& p, std::string_view name, double cx, double cy) {
    record(p, {DrawCall::Kind::picture_centred, std::string(name), cx, cy, {}, {}, {}});
}

// Without a picture root there is nothing to check and every name passes. With the root "data",
// the name "a.png" is looked for at "data/images/a.png".
bool preload_picture(Platform& p, std::string_view name, std::string& error) {
    if (p.picture_root.empty()) return true;
    const std::string path = p.picture_root + "/images/" + std::string(name);
    return readable(p, path, error);
}

std::optional<Size> picture_size(Platform& p, std::string_view name) {
    const auto it = p.picture_sizes.find(name);
    return it == p.picture_sizes.end() ? Size{64, 64} : it->second;
}

std::optional<Size> load_picture_file(Platform& p, const std::string& path) {
    auto it = p.picture_files.find(path);
    if (it == p.picture_files.end()) return std::nullopt;
    return it->second;
}

void draw_picture_file(Platform& p, const std::string& path, int x, int y) {
    record(p, {DrawCall::Kind::picture_file, path, static_cast<double>(x), static_cast<double>(y), {}, {}, {}});
}

// Slots are never reused, so an old handle cannot come to name a newer layer. An empty size is
// refused because size zero marks a freed slot.
std::optional<Layer> make_layer(Platform& p, Size size) {
    if (!p.layers_work || size.width <= 0 || size.height <= 0) return std::nullopt;
    p.layers.push_back(size);
    ++p.layers_alive;
    return Layer{static_cast<int>(p.layers.size())};
}

void free_layer(Platform& p, Layer layer) {
    if (layer.id <= 0 || layer.id > static_cast<int>(p.layers.size())) return;
    Size& size = p.layers[static_cast<std::size_t>(layer.id - 1)];
    // A second free of the same layer stops here, so layers_alive falls only once for each layer.
    if (size == Size{}) return;
    size = {};
    --p.layers_alive;
}

void begin_layer(Platform& p, Layer layer) {
    record(p, {DrawCall::Kind::layer_begin, {}, 0, 0, {}, {}, layer});
}

void end_layer(Platform& p) {
    record(p, {DrawCall::Kind::layer_end, {}, 0, 0, {}, {}, {}});
}

void draw_layer(Platform& p, Layer layer, int x, int y) {
    record(p, {DrawCall::Kind::layer_draw, {}, static_cast<double>(x), static_cast<double>(y), {}, {}, layer});
}

bool init_text(Platform&, std::string&) {
    return true;
}

// The requested size itself becomes the font's id, which is what recorded_text_size computes with.
std::optional<Font> load_font(Platform&, const std::string&, int requested_size, std::string&) {
    return Font{requested_size};
}

Size measure_text(Platform&, Font font, std::string_view text) {
    return recorded_text_size(font, text);
}

void draw_text(Platform& p, Font font, std::string_view text, Color color, int x, int y) {
    record(p,
           {DrawCall::Kind::text, std::string(text), static_cast<double>(x), static_cast<double>(y), color, font, {}});
}

void script_held_keys(Platform& p, std::optional<HeldKeys> held) {
    p.scripted_held = held;
}

// A script, once set, decides alone, even when it says the key is not held. Otherwise a key held
// on any pad is enough, and the single fields are asked last.
bool is_held(Platform& p, HeldKey key) {
    if (p.scripted_held)
        return p.scripted_held->holds(key);
    for (const PadState& pad : p.pads)
        if (pad_holds(pad, key)) return true;
    switch (key) {
        case HeldKey::up: return p.held_up;
        case HeldKey::left: return p.held_left;
        case HeldKey::right: return p.held_right;
    }
    return false;
}

void press_pad_button(Platform& p, const Hooks& hooks, std::size_t pad, PadButton button) {
    // Pressing on pad 2 with none plugged in makes three pads, the first two in their default
    // state.
    if (p.pads.size() <= pad) p.pads.resize(pad + 1);
    p.pads[pad].set(button, true);
    // Runs after the button is set, so a handler that asks is_held already sees it. A button that
    // stands for no key changes only the pad.
    if (const std::optional<Key> key = key_for_pad_button(button); key && hooks.on_key_down) hooks.on_key_down(*key);
}

void release_pad_button(Platform& p, std::size_t pad, PadButton button) {
    if (pad < p.pads.size()) p.pads[pad].set(button, false);
}

bool init_audio(Platform& p, std::string& error) {
    if (!p.audio_works) error = "no audio device in this test";
    return p.audio_works;
}

// Each load adds an entry, so the same path loaded twice gets two handles.
std::optional<Effect> load_effect(Platform& p, const std::string& path, std::string& error) {
    if (!readable(p, path, error)) return std::nullopt;
    p.effect_files.push_back(path);
    return Effect{static_cast<int>(p.effect_files.size())};
}

void play_effect(Platform& p, Effect effect) {
    const bool known = effect.id > 0 && effect.id <= static_cast<int>(p.effect_files.size());
    p.sounds.push_back({SoundCall::Kind::effect, known ? p.effect_files[effect.id - 1] : "(no effect)"});
}

bool load_music(Platform& p, const std::string& path, std::string& error) {
    return readable(p, path, error);
}

bool check_music(Platform& p, const std::string& path, std::string& reason) {
    return readable(p, path, reason);
}

void play_music(Platform& p, const std::string& path) {
    // A track a test made unreadable since start-up is said, not played, as on the real machine.
    if (const Platform::FakeEntry* entry = fake(p, path)) {
        if (const std::string reason = fake_reason(*entry); !reason.empty()) {
            say(p, "Could not play music " + path + ": " + reason);
            return;
        }
    }
    // Only a fake entry can stop the track; a path without one is recorded with no look at the
    // disk.
    p.sounds.push_back({SoundCall::Kind::music, path});
}

void run_frame_loop(Platform& p, const Hooks& hooks) {
    if (!p.loop_script) return;
    // The script does its work in the condition and runs at least once: one that gives true twice
    // and then false is called with frames 0, 1 and 2.
    for (long frame = 0; p.loop_script(p, hooks, frame); ++frame) {
    }
}

void present_frame(Platform&) {}

}  // namespace platform
