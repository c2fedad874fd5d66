#pragma once
// The one record of game state. Every game function takes it by reference; there is no other
// shared store.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "level/text_map.h"
#include "platform/platform.h"

enum class MusicCue { intro, game, game_over, win };

struct MusicAvailable {
    bool intro = false;
    bool game = false;
    bool win = false;
};

// The character's sprite: a fixed screen centre and a settable picture.
struct Sprite {
    std::string image;
    int x = 0;
    int y = 0;
};

struct Enemy {
    std::string type;
    int row = 0;
    int col_start = 0;
    int col_end = 0;
    int speed = 0;
    double current_col = 0;
    int direction = 1;
    double x = 0;
    double y = 0;
    int animation_frame = 0;
    int move_timer = 0;
};

struct GameState {
    platform::Platform* io = nullptr;  // the machine behind the seam

    int WIDTH = 0;
    int HEIGHT = 0;
    bool FULLSCREEN = true;
    bool fullscreen_set = false;

    platform::Font font;
    platform::Font game_over_font;

    platform::Effect jump_sound;
    platform::Effect coin_sound;
    platform::Effect gem_sound;
    platform::Effect hurt_sound;
    MusicAvailable music_available;
    std::optional<MusicCue> current_music;

    TextMap text_map;
    // The grid as it was first loaded, for a restart that finds the map file gone.
    TextMap loaded_map;
    int tile_size = 64;

    Sprite character;
    int character_speed = 5;
    double animation_frame = 0;
    double animation_speed = 0.2;
    double camera_x = 0;
    double camera_y = 0;
    double gravity = 0.8;
    double jump_strength = -15;
    double character_velocity_y = 0;
    bool on_ground = false;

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
    bool game_started = false;
    int game_over_timer = 0;
    int win_timer = 0;
    int max_health = 10;
    int current_health = 10;
    int invincibility_timer = 0;

    std::vector<Enemy> enemies;

    int tick_counter_c = 0;
    int tick_counter_t = 0;
    char32_t c_state = U'c';
    char32_t t_state = U't';
};

// Shorthand for the machine behind the seam.
inline platform::Platform& io(GameState& state) {
    return *state.io;
}
void say(GameState& state, std::string_view line);
