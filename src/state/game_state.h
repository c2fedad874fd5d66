#pragma once
// The one record of game state. Every game function takes it by reference; there is no other
// shared store. Units: positions and speeds are world pixels (y grows downwards) and pixels per
// frame; timers count frames (calls of `update`, 60 a second) unless they say otherwise.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "state/grid.h"
#include "state/tile_cache.h"

enum class MusicCue { intro, game, game_over, win };

// Which music files were found at start-up; a missing one silences its cue.
struct MusicAvailable {
    bool intro = false;
    bool game = false;
    bool win = false;
};

// The character's sprite: a fixed screen centre and a settable picture.
struct Sprite {
    std::string image;  // picture name under images/
    int x = 0;          // screen centre; never changes (the camera moves instead)
    int y = 0;
};

// One patrolling enemy. It walks its row between two columns, half a cell a step.
struct Enemy {
    std::string type;  // slime, bee, fly or snail
    int row = 0;
    int col_start = 0;
    int col_end = 0;
    int speed = 0;           // frames between two half-cell steps
    double current_col = 0;  // where it stands, in columns (moves in halves)
    int direction = 1;       // +1 right, -1 left
    double x = 0;            // world centre, kept in step with current_col and row
    double y = 0;
    int animation_frame = 0;  // 0 or 1: which of its two walking pictures
    int move_timer = 0;       // frames since its last step
};

struct GameState {
    platform::Platform* io = nullptr;  // the machine behind the seam

    int WIDTH = 0;  // screen size in pixels, the display's own; never changes
    int HEIGHT = 0;
    bool FULLSCREEN = true;       // the first frame switches to full screen
    bool fullscreen_set = false;  // that switch has succeeded (it is retried every frame until then)

    platform::Font font;            // the default face at size 20
    platform::Font game_over_font;  // the default face at size 40

    platform::Effect jump_sound;
    platform::Effect coin_sound;
    platform::Effect gem_sound;
    platform::Effect hurt_sound;
    MusicAvailable music_available;
    std::optional<MusicCue> current_music;  // the cue last started

    // The level, changed in place by pick-ups, doors, the lever and the tile animation. The cell
    // edge, `tile_size`, is the grid's constant (state/grid.h).
    TextMap text_map;
    // The folder of the map and the enemy list, the level played (--level); empty: the game's own.
    std::string level_folder;
    // The map file's bytes as they were at start-up: a restart that cannot read the file parses
    // these again instead of keeping a second grid for that rare case.
    std::string loaded_map_bytes;
    // The tile layer composed in chunks, kept by the view.
    TileCache tile_cache;

    Sprite character;
    int character_speed = 5;       // walking speed, pixels per frame
    double animation_frame = 0;    // walk-cycle counter: its whole part picks the walking picture
    double animation_speed = 0.2;  // walk-cycle step per walking frame
    double camera_x = 0;           // world position of the screen's top-left corner
    double camera_y = 0;
    double gravity = 0.8;             // added to the vertical speed every frame
    double jump_strength = -15;       // vertical speed a jump or a hit sets (negative is up)
    double character_velocity_y = 0;  // pixels per frame, positive downwards
    bool on_ground = false;           // standing on a blocking tile

    // Held keys and gems, and the figures unlocked at the pedestals; all four figures win.
    bool has_blue_key = false;
    bool has_green_key = false;
    bool has_red_key = false;
    bool has_yellow_key = false;
    bool has_blue_gem = false;
    bool has_green_gem = false;
    bool has_red_gem = false;
    bool has_yellow_gem = false;
    bool has_pink_player = false;
    bool has_purple_player = false;
    bool has_yellow_player = false;
    bool has_green_player = false;

    int coins = 0;
    bool game_started = false;    // the title screen has been left
    int game_over_timer = 0;      // frames on the game-over screen
    int win_timer = 0;            // frames on the victory screen
    int max_health = 10;          // in half hearts: five hearts
    int current_health = 10;      // in half hearts; a hit costs one
    int invincibility_timer = 0;  // frames of invincibility left after a hit

    std::vector<Enemy> enemies;

    // The tile animation counts 0.125-second ticks, not frames: coins flip every 6, torches every 3.
    int tick_counter_c = 0;
    int tick_counter_t = 0;
    char32_t c_state = U'c';  // the coin picture showing now: `c` or `C`
    char32_t t_state = U't';  // the torch picture showing now: `t` or `T`
};

// Shorthand for the machine behind the seam.
inline platform::Platform& io(GameState& state) {
    return *state.io;
}

// One diagnostic line on standard output.
inline void say(GameState& state, std::string_view line) {
    platform::say(io(state), line);
}
