/*
 * Prepares game states for tests in two ways: Game fills a state directly from rows of text, while
 * GameFolder writes files to disk and has start_up read them. GameFolder rests on TempFolder,
 * which moves the whole process into a fresh directory so that relative file names land there.
 * Printed lines and sounds collect in the platform object and are emptied as a test reads them.
 */
#include "support/fixture.h"

#include <fstream>
#include <random>
#include <utility>

#include "shell/startup.h"

namespace fixture {

Game::Game(const std::vector<std::string>& rows, int width, int height) {
    // The pointer leads to the io beside it, so a Game has to stay where it was built.
    state.io = &io;
    state.WIDTH = width;
    state.HEIGHT = height;
    state.font = platform::Font{20};
    state.game_over_font = platform::Font{40};
    // Sound ids 1 to 4 count the places in this list, so its order and the ids below change
    // together.
    io.effect_files = {JUMP, COIN, GEM, HURT};
    state.jump_sound = {1};
    state.coin_sound = {2};
    state.gem_sound = {3};
    state.hurt_sound = {4};
    state.text_map = make_text_map_utf8(rows);
    for (const std::string& row : rows) state.loaded_map_bytes += row + "\n";
    state.character = {"postava/character_green_walk_al.png", width / 2, height / 2};
    state.game_started = true;
    place(width / 2, height / 2);
}

void Game::place(double x, double y) {
    // The character keeps its place on screen and the camera moves: with the character at (640,
    // 360), the point (224, 352) gives camera (-416, -8).
    state.camera_x = x - state.character.x;
    state.camera_y = y - state.character.y;
}

void Game::place_in_cell(int r, int c) {
    place(c * 64 + 32, r * 64 + 32);
}
double Game::world_x() const {
    return state.camera_x + state.character.x;
}
double Game::world_y() const {
    return state.camera_y + state.character.y;
}
std::string Game::row(int r) const {
    return to_utf8(state.text_map.rows.at(static_cast<std::size_t>(r)));
}

std::vector<std::string> Game::effects() {
    std::vector<std::string> out;
    for (const platform::SoundCall& call : io.sounds)
        if (call.kind == platform::SoundCall::Kind::effect) out.push_back(call.file);
    io.sounds.clear();
    return out;
}

std::vector<std::string> Game::lines() {
    std::vector<std::string> out = std::move(io.lines);
    io.lines.clear();
    return out;
}

void Game::hold(bool up, bool left, bool right) {
    io.held_up = up;
    io.held_left = left;
    io.held_right = right;
}

TempFolder::TempFolder() {
    std::random_device seed;
    path = std::filesystem::temp_directory_path() / ("ff-test-" + std::to_string(seed()) + std::to_string(seed()));
    std::filesystem::create_directories(path);
    previous = std::filesystem::current_path();
    // Objects alive together must end in reverse order of creation, since each restores the
    // directory it found.
    std::filesystem::current_path(path);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Leaving the folder comes before deleting it, and the error codes keep a failure from
    // throwing out of the destructor.
    std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(path, ignored);
}

void TempFolder::write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path file = path / name;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

GameFolder::GameFolder() {
    for (const char* sound : {"sfx_jump", "sfx_coin", "sfx_gem", "sfx_hurt", "intro", "first", "win"})
        folder.write(std::string("sounds/") + sound + ".ogg", "ogg");
    // Put together piece by piece: GCC 12 warns falsely (-Warray-bounds) on "images/" + string.
    std::string picture = "images/";
    picture += CHARACTER_START_PICTURE;
    folder.write(picture, "png");
    io.application_folder = folder.path.string();
    state.io = &io;
}

// An empty result means the game can go on; a map that is refused gives 1.
std::optional<int> GameFolder::start() {
    return start_up(state);
}

std::optional<int> GameFolder::start(const std::string& map, const std::string& enemies) {
    folder.write("textova_mapa.txt", map);
    folder.write("enemy.txt", enemies);
    return start();
}

std::vector<std::string> GameFolder::lines() {
    return std::exchange(io.lines, {});
}

}  // namespace fixture
