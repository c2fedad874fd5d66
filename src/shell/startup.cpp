#include "shell/startup.h"

#include <new>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "level/enemies.h"
#include "level/text_format.h"
#include "level/text_map.h"
#include "platform/platform.h"
#include "shell/hooks.h"
#include "state/game_state.h"
#include "state/rules.h"
#include "view/screens.h"

namespace {

constexpr const char* ICON_FILE = "icon.png";

// Prints what is missing and waits for the player to read it. Gives false when a folder is missing.
bool check_required_folders(GameState& state) {
    platform::Platform& p = io(state);
    // Only a folder will do: a plain file or a dangling link of that name would fail later, and
    // less clearly.
    std::vector<std::string> missing;
    for (const char* name : {"images", "sounds"})
        if (platform::entry_kind(p, name) != platform::EntryKind::folder) missing.emplace_back(name);
    if (missing.empty()) return true;

    std::vector<std::string> contents;
    std::string reason;
    platform::list_folder(p, ".", contents, reason);
    say(state, "ERROR: Missing required directories: " + format_name_list(missing));
    say(state, "Current directory: " + escape_text(platform::working_directory(p)));
    say(state, "Directory contents: " + format_name_list(contents));
    platform::ask_line(p, "Press Enter to exit...");
    return false;
}

int stop(GameState& state, const std::string& line) {
    say(state, line);
    return 1;
}

}  // namespace

bool set_window_icon(GameState& state) {
    if (platform::entry_kind(io(state), ICON_FILE) == platform::EntryKind::missing) return false;
    std::string reason;
    if (!platform::apply_window_icon(io(state), reason)) {
        say(state, "Could not load icon: " + reason);
        return false;
    }
    return true;
}

std::optional<TextMap> read_level_map(GameState& state, bool restarting, std::string& error) {
    const std::string map_path = level_file(state, MAP_FILE);
    MapLoadResult loaded = load_text_map(io(state), map_path, restarting ? nullptr : &state.loaded_map_bytes);
    if (!loaded.map && !restarting) {
        error = loaded.error;
        return std::nullopt;
    }
    if (!loaded.map) {
        // The game goes on with the level as it was at start-up rather than with none.
        say(state, loaded.error + "; restarting with the level as it was loaded at start-up");
        loaded = parse_text_map(state.loaded_map_bytes, map_path);
    }
    return std::move(loaded.map);
}

namespace {

std::optional<int> run_start_up_steps(GameState& state) {
    platform::Platform& p = io(state);

    // 1. Every relative path of the game is resolved against the executable's own folder.
    const std::string folder = platform::application_folder(p);
    std::string cd_error;
    if (folder.empty() || !platform::change_directory(p, folder, cd_error))
        return stop(state, "Could not enter the game's folder " + quote_text(folder) + ": " +
                               (folder.empty() ? "its location is unknown" : cd_error));

    // 2. The data folders.
    if (!check_required_folders(state)) return 1;

    // 3. The window icon, as an absolute path, when there is one.
    if (platform::entry_kind(p, ICON_FILE) != platform::EntryKind::missing)
        platform::set_icon_path(p, platform::working_directory(p) + "/" + ICON_FILE);

    // 4. and 5. The frame loop, its picture root and the display's size.
    std::string error;
    if (!platform::init_video(p, error)) return stop(state, "Could not start the video system: " + error);
    platform::set_picture_root(p, platform::working_directory(p));
    const std::optional<platform::Size> display = platform::display_size(p, error);
    if (!display) return stop(state, "Could not read the display's size: " + error);
    state.WIDTH = display->width;
    state.HEIGHT = display->height;
    state.FULLSCREEN = true;
    if (!platform::open_window(p, *display, error)) return stop(state, "Could not open the window: " + error);

    // 6. Fonts and sound.
    if (!platform::init_text(p, error)) return stop(state, "Could not start the text renderer: " + error);
    const std::optional<platform::Font> small = platform::load_font(p, FONT_FILE, 20, error);
    const std::optional<platform::Font> large = small ? platform::load_font(p, FONT_FILE, 40, error) : std::nullopt;
    if (!small || !large) return stop(state, std::string("Could not load the font ") + FONT_FILE + ": " + error);
    state.font = *small;
    state.game_over_font = *large;

    // The title screen goes up now: it needs only the window and the fonts, and the player would
    // otherwise look at an empty window while the sounds and the level load. The frame loop's
    // first frame draws it again, with its music.
    draw(state);
    platform::present_frame(p);

    if (!platform::init_audio(p, error))
        return stop(state, "Could not start the sound system: " + error +
                               " (set SDL_AUDIODRIVER=dummy to run the game without sound)");

    // 7. The icon; the game goes on without one.
    set_window_icon(state);

    // 8. Effects and music.
    if (!load_sounds(state, error)) return stop(state, error);

    // 9. The level and the start position.
    std::optional<TextMap> map = read_level_map(state, false, error);
    if (!map) return stop(state, "Could not load the level: " + error);
    state.text_map = std::move(*map);
    const auto [start_x, start_y] = find_start_position(state);

    // 10. The character, fixed at the screen centre.
    if (!platform::preload_picture(p, CHARACTER_START_PICTURE, error))
        return stop(state, std::string("Could not load the character picture images/") + CHARACTER_START_PICTURE +
                               ": " + error);
    state.character = {CHARACTER_START_PICTURE, state.WIDTH / 2, state.HEIGHT / 2};

    // 11. and 12. The camera puts the character exactly on the start position.
    state.character_speed = 5;
    state.animation_frame = 0;
    state.animation_speed = 0.2;
    state.camera_x = start_x - state.character.x;
    state.camera_y = start_y - state.character.y;

    // 13. The enemies; a list too large for the memory is said and the level has none.
    load_enemies(state);

    // 14. The tile animation.
    state.tick_counter_c = state.tick_counter_t = 0;
    state.c_state = COIN_ANIMATION.first;
    state.t_state = TORCH_ANIMATION.first;

    state.fullscreen_set = false;
    return std::nullopt;
}

}  // namespace

std::optional<int> start_up(GameState& state) {
    try {
        return run_start_up_steps(state);
    } catch (const std::bad_alloc&) {
        return stop(state, "Could not start the game: out of memory");
    }
}

int run_game(GameState& state) {
    if (const std::optional<int> status = start_up(state)) return *status;
    platform::run_frame_loop(io(state), make_hooks(state));
    return 0;
}
