#pragma once
// Small fixtures for game tests: a state over an inline map with the recording platform.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "level/text_map.h"
#include "platform/recording/recording.h"
#include "state/game_state.h"

namespace fixture {

// The effect files in the order start-up loads them.
inline constexpr const char* JUMP = "sounds/sfx_jump.ogg";
inline constexpr const char* COIN = "sounds/sfx_coin.ogg";
inline constexpr const char* GEM = "sounds/sfx_gem.ogg";
inline constexpr const char* HURT = "sounds/sfx_hurt.ogg";

// A playing state of 1280x720 over `rows` (UTF-8), the character at the centre of the cell
// (row, col), effects known to the recording platform, the game already started.
struct Game {
    platform::Platform io;
    GameState state;

    explicit Game(const std::vector<std::string>& rows, int width = 1280, int height = 720);
    // Puts the character's centre at the world point (x, y).
    void place(double x, double y);
    void place_in_cell(int row, int col);
    double world_x() const;
    double world_y() const;
    std::string row(int r) const;
    // The effect files played since the last call, in order.
    std::vector<std::string> effects();
    // The lines printed since the last call.
    std::vector<std::string> lines();
    void hold(bool up, bool left, bool right);
};

// A fresh folder that is the working directory while the object lives.
struct TempFolder {
    std::filesystem::path path;
    std::filesystem::path previous;
    TempFolder();
    ~TempFolder();
    void write(const std::string& name, const std::string& bytes) const;
};

// A game folder holding the sounds and the character picture start-up needs (the level files are
// the test's), the recording platform, and start-up run on it.
struct GameFolder {
    TempFolder folder;
    platform::Platform io;
    GameState state;

    GameFolder();
    // Start-up on the files as they are.
    std::optional<int> start();
    // Start-up after writing the map and the enemy list.
    std::optional<int> start(const std::string& map, const std::string& enemies);
    // The lines printed since the last call.
    std::vector<std::string> lines();
    platform::Platform::FakeEntry& fake(const std::string& path) { return io.fake_entries[path]; }
};

}  // namespace fixture
