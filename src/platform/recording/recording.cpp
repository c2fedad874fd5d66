#include "platform/recording/recording.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

namespace platform {

namespace {

bool readable(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

void record(Platform& p, DrawCall call) {
    ++p.draw_count;
    if (p.keep_draws) p.draws.push_back(std::move(call));
}

}  // namespace

Size recorded_text_size(Font font, std::string_view text) {
    return {static_cast<int>(text.size()) * font.id / 2, font.id};
}

void say(Platform& p, std::string_view line) {
    p.lines.emplace_back(line);
    if (p.echo_lines) std::cout << line << std::endl;
}

std::string application_folder(Platform& p) {
    return p.application_folder.empty() ? std::filesystem::current_path().string() : p.application_folder;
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

bool apply_window_icon(Platform& p, std::string& error) {
    p.icon_applied = !p.icon_path.empty() && readable(p.icon_path);
    if (!p.icon_applied) error = "cannot read " + p.icon_path;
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
    record(p, {DrawCall::Kind::fill, {}, 0, 0, color, {}});
}

void draw_picture(Platform& p, std::string_view name, double x, double y) {
    record(p, {DrawCall::Kind::picture, std::string(name), x, y, {}, {}});
}

void draw_picture_centred(Platform& p, std::string_view name, double cx, double cy) {
    record(p, {DrawCall::Kind::picture_centred, std::string(name), cx, cy, {}, {}});
}

bool preload_picture(Platform& p, std::string_view name, std::string& error) {
    if (p.picture_root.empty()) return true;
    const std::string path = p.picture_root + "/images/" + std::string(name);
    if (readable(path)) return true;
    error = "cannot read " + path;
    return false;
}

std::optional<Size> load_picture_file(Platform& p, const std::string& path) {
    auto it = p.picture_files.find(path);
    if (it == p.picture_files.end()) return std::nullopt;
    return it->second;
}

void draw_picture_file(Platform& p, const std::string& path, int x, int y) {
    record(p, {DrawCall::Kind::picture_file, path, static_cast<double>(x), static_cast<double>(y), {}, {}});
}

bool init_text(Platform&, std::string&) {
    return true;
}

std::optional<Font> load_font(Platform&, const std::string&, int requested_size, std::string&) {
    return Font{requested_size};
}

Size measure_text(Platform&, Font font, std::string_view text) {
    return recorded_text_size(font, text);
}

void draw_text(Platform& p, Font font, std::string_view text, Color color, int x, int y) {
    record(p, {DrawCall::Kind::text, std::string(text), static_cast<double>(x), static_cast<double>(y), color, font});
}

void script_held_keys(Platform& p, std::optional<HeldKeys> held) {
    p.scripted_held = held;
}

bool is_held(Platform& p, HeldKey key) {
    if (p.scripted_held)
        return key == HeldKey::up     ? p.scripted_held->up
               : key == HeldKey::left ? p.scripted_held->left
                                      : p.scripted_held->right;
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
    if (p.pads.size() <= pad) p.pads.resize(pad + 1);
    p.pads[pad].set(button, true);
    if (const std::optional<Key> key = key_for_pad_button(button); key && hooks.on_key_down) hooks.on_key_down(*key);
}

void release_pad_button(Platform& p, std::size_t pad, PadButton button) {
    if (pad < p.pads.size()) p.pads[pad].set(button, false);
}

bool init_audio(Platform& p, std::string& error) {
    if (!p.audio_works) error = "no audio device in this test";
    return p.audio_works;
}

std::optional<Effect> load_effect(Platform& p, const std::string& path, std::string& error) {
    if (!readable(path)) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    p.effect_files.push_back(path);
    return Effect{static_cast<int>(p.effect_files.size())};
}

void play_effect(Platform& p, Effect effect) {
    const bool known = effect.id > 0 && effect.id <= static_cast<int>(p.effect_files.size());
    p.sounds.push_back({SoundCall::Kind::effect, known ? p.effect_files[effect.id - 1] : "(no effect)"});
}

bool load_music(Platform&, const std::string& path, std::string& error) {
    if (readable(path)) return true;
    error = "cannot read " + path;
    return false;
}

void play_music(Platform& p, const std::string& path) {
    p.sounds.push_back({SoundCall::Kind::music, path});
}

void run_frame_loop(Platform& p, const Hooks& hooks) {
    if (!p.loop_script) return;
    for (long frame = 0; p.loop_script(p, hooks, frame); ++frame) {
    }
}

void present_frame(Platform&) {}

}  // namespace platform
