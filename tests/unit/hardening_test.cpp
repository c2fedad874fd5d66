// Level files that players break by hand: the game either plays them or says in one clear line
// what is wrong, and never crashes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "level/enemies.h"
#include "shell/hooks.h"
#include "shell/startup.h"
#include "soak/state_invariants.h"
#include "support/fixture.h"
#include "view/overlays.h"

namespace {

// Long runs here only count draw calls: the platform need not keep them.
struct GameFolder : fixture::GameFolder {
    GameFolder() { io.keep_draws = false; }
};

void expect_clean_lines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) EXPECT_TRUE(invariants::is_one_clean_line(line)) << line;
}

// Leaves the title screen, then walks right for `frames` frames, jumping now and then but not in
// the last 40, with an animation tick every 8 frames, checking the state every frame. Gives the
// most draw calls one frame made.
long play(GameState& state, int frames) {
    const platform::Hooks hooks = make_hooks(state);
    const invariants::Baseline loaded = invariants::take_baseline(state.text_map, state.enemies);
    hooks.on_key_down(platform::Key::other);
    long most_draws = 0;
    for (int frame = 0; frame < frames; ++frame) {
        state.io->held_right = true;
        state.io->held_up = frame % 40 == 20 && frame + 40 < frames;
        hooks.update();
        if (frame % 8 == 0) hooks.interval();
        const long before = state.io->draw_count;
        hooks.draw();
        most_draws = std::max(most_draws, state.io->draw_count - before);
        const std::string broken = invariants::check(state, loaded);
        if (!broken.empty()) {
            ADD_FAILURE() << "frame " << frame << ": " << broken;
            break;
        }
    }
    return most_draws;
}

TEST(HugeMap, FiftyMegabytesLoadAndPlay) {
    // 25,000 rows of 2,000 cells: walls, a floor under every fourth row, and a coin every tenth cell.
    std::string row(1998, ' ');
    for (std::size_t c = 5; c < row.size(); c += 10) row[c] = 'c';
    const std::string open = "X" + row + "X\n", floor = "X" + std::string(1998, '8') + "X\n";
    std::string map = "XS" + row.substr(1) + "X\n";
    while (map.size() < 50'000'000) map += (map.size() / open.size()) % 4 == 3 ? floor : open;
    GameFolder game;
    ASSERT_EQ(game.start(map, ""), std::nullopt) << testing::PrintToString(game.lines());
    EXPECT_EQ(game.state.text_map.rows.size(), map.size() / open.size());
    EXPECT_EQ(game.state.text_map.rows.back().size(), 2000u);
    expect_clean_lines(game.lines());
    // Drawing walks the visible cells only, and the coins far away still flip with the rest.
    EXPECT_LT(play(game.state, 60), 1000);  // eight animation ticks: one coin flip
    EXPECT_EQ(game.state.c_state, U'C');
    EXPECT_EQ(game.state.text_map.rows[24'000][6], U'C');
}

TEST(HugeMap, ARowOfAMillionCellsIsWalledAtItsEnd) {
    const std::size_t length = 1'000'000;
    std::string top(length, ' ');
    top[length - 20] = 'S';
    for (std::size_t c = 0; c < length; c += 7) top[c] = 't';
    GameFolder game;
    ASSERT_EQ(game.start(top + "\n" + std::string(length, 'G') + "\n", ""), std::nullopt);
    ASSERT_EQ(game.state.text_map.rows[0].size(), length);
    expect_clean_lines(game.lines());
    EXPECT_LT(play(game.state, 300), 1000);
    // 300 frames of walking right would pass the row's end by far; it stops at the wall after it.
    const double x = game.state.camera_x + game.state.character.x;
    EXPECT_LE(x + 27, static_cast<double>(length) * 64);
    EXPECT_GT(x, static_cast<double>(length - 2) * 64);
    EXPECT_EQ(game.state.current_health, 10);
}

TEST(ControlCharacters, NulAndOtherControlsAreCellsThatDoNothing) {
    // Each control byte here is one cell of a tile the legend does not know; NUL ends nothing.
    const std::string controls = std::string("\0\x01\x1b\x7f\x1f\t\x08", 7);
    const std::string map = controls + "\n" + std::string("\0\x01\x1bS\x7f\x1f\0", 7) + "\nXXXXXXX\n";
    GameFolder game;
    ASSERT_EQ(game.start(map, ""), std::nullopt) << testing::PrintToString(game.lines());
    const TextMap& grid = game.state.text_map;
    ASSERT_EQ(grid.rows.size(), 3u);
    EXPECT_EQ(grid.rows[0].size(), 7u);
    EXPECT_EQ(grid.rows[0][0], U'\0');
    EXPECT_EQ(grid.rows[1][3], U'S');
    game.io.keep_draws = true;
    play(game.state, 60);
    // The character fell through them onto the floor and walked through them unhurt.
    EXPECT_TRUE(game.state.on_ground);
    EXPECT_EQ(game.state.current_health, 10);
    EXPECT_GT(game.state.camera_x + game.state.character.x, 4 * 64);
    for (const platform::DrawCall& call : game.io.draws) {
        if (call.kind == platform::DrawCall::Kind::picture && call.name.rfind("tiles/hud", 0) != 0) {
            EXPECT_EQ(call.name, "tiles/block_blue.png") << "only the floor has a picture";
        }
    }
    expect_clean_lines(game.lines());
}

TEST(InvalidUtf8, TheMapStopsStartUpWithOneLine) {
    const struct {
        const char* where;
        std::string bytes;
        std::string line;
    } cases[] = {
        {"start",
         "\xff"
         "XXX\nXSX\nXXX\n",
         "byte 0xFF at offset 0"},
        {"middle", "XXX\nX\xc3(X\nXXX\n", "byte 0xC3 at offset 5"},
        {"end, a sequence cut short", "XXX\nXSX\nXXX\xe2\x82", "byte 0xE2 at offset 11"},
    };
    for (const auto& c : cases) {
        GameFolder game;
        EXPECT_EQ(game.start(c.bytes, ""), 1) << c.where;
        EXPECT_EQ(game.lines(), std::vector<std::string>{"Could not load the level: textova_mapa.txt is not valid "
                                                         "UTF-8 text (" +
                                                         c.line + ")"})
            << c.where;
    }
}

TEST(InvalidUtf8, AMapBrokenBeforeARestartKeepsTheLevelAsLoaded) {
    GameFolder game;
    ASSERT_EQ(game.start("XXXX\nXS X\nXXXX\n", ""), std::nullopt);
    game.lines();
    game.folder.write("textova_mapa.txt", "XXXX\nX\xed\xa0\x80 X\nXXXX\n");  // a surrogate
    reset_game(game.state);
    EXPECT_EQ(game.lines(), std::vector<std::string>{
                                "textova_mapa.txt is not valid UTF-8 text (byte 0xED at offset 6); restarting with "
                                "the level as it was loaded at start-up"});
    EXPECT_EQ(to_utf8(game.state.text_map.rows[1]), "XS X");
}

TEST(InvalidUtf8, TheEnemyListKeepsTheEnemiesBeforeIt) {
    const std::string good = "slime::row=1::col_start=1::col_end=3::speed=5\n";
    const struct {
        const char* where;
        std::string bytes;
        std::string line;
        std::size_t kept;
    } cases[] = {
        {"start", "\xfe" + good, "line 1 is not valid UTF-8 text (byte 0xFE at offset 0 of the file)", 0},
        {"middle", good + "bee::row=1::col\x80_start=1::col_end=3::speed=5\n" + good,
         "line 2 is not valid UTF-8 text (byte 0x80 at offset 61 of the file)", 1},
        {"end, a sequence cut short", good + good + "fly\xf0\x9f\x98",
         "line 3 is not valid UTF-8 text (byte 0xF0 at offset 95 of the file)", 2},
    };
    for (const auto& c : cases) {
        GameFolder game;
        ASSERT_EQ(game.start("XXXXX\nX S X\nXXXXX\n", c.bytes), std::nullopt) << c.where;
        EXPECT_EQ(game.lines(), std::vector<std::string>{"Error loading enemies: enemy.txt " + c.line}) << c.where;
        EXPECT_EQ(game.state.enemies.size(), c.kept) << c.where;
    }
}

// Neither a named pipe nor a device ends like a file: waiting on the pipe's writer hung start-up
// (and a restart), and reading /dev/zero ran until the memory was gone.
TEST(NotAFile, PipesAndDevicesAreRefusedWithALine) {
    {
        GameFolder game;
        ASSERT_EQ(::mkfifo((game.folder.path / "textova_mapa.txt").c_str(), 0600), 0);
        EXPECT_EQ(game.start(), 1);
        EXPECT_EQ(game.lines(), std::vector<std::string>{
                                    "Could not load the level: Cannot read textova_mapa.txt: not a regular file"});
    }
    GameFolder game;
    game.folder.write("textova_mapa.txt", "XXX\nXSX\nXXX\n");
    std::filesystem::create_symlink("/dev/zero", game.folder.path / "enemy.txt");
    ASSERT_EQ(game.start(), std::nullopt);
    EXPECT_EQ(game.lines(),
              std::vector<std::string>{"Error loading enemies: enemy.txt cannot be read: not a regular file"});
    // A restart that finds the map turned into a device keeps the level as loaded.
    std::filesystem::remove(game.folder.path / "textova_mapa.txt");
    std::filesystem::create_symlink("/dev/zero", game.folder.path / "textova_mapa.txt");
    reset_game(game.state);
    EXPECT_EQ(game.lines().front(),
              "Cannot read textova_mapa.txt: not a regular file; restarting with the level as "
              "it was loaded at start-up");
    EXPECT_EQ(to_utf8(game.state.text_map.rows[1]), "XSX");
}

TEST(EnemyValues, FarBeyondSixtyFourBitsStopTheListWithOneLine) {
    const std::string first = "slime::row=1::col_start=1::col_end=3::speed=5\n";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"bee::row=18446744073709551617::a=1::b=2::s=3", "field 2 (row)"},        // 2^64 + 1
        {"bee::row=1::a=-9223372036854775809::b=2::s=3", "field 3 (col_start)"},  // below -2^63
        {"bee::row=1::a=1::b=" + std::string(400, '7') + "::s=3", "field 4 (col_end)"},
        {"bee::row=1::a=1::b=2::s=-" + std::string(100'000, '9'), "field 5 (speed)"},
        {"bee::row=1::a=1::b=2::s=1" + std::string(40, '0') + "e-40", "field 5 (speed)"},
    };
    for (const auto& [line, field] : cases) {
        fixture::TempFolder folder;
        folder.write("enemy.txt", first + line + "\n" + first);
        fixture::Game game({"   "});
        load_enemies(game.state);
        EXPECT_EQ(game.state.enemies.size(), 1u) << field;
        const std::vector<std::string> lines = game.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("Error loading enemies: enemy.txt line 2: " + field +
                                     " is not a whole number in the 32-bit range: '",
                                 0),
                  0u)
            << lines[0].substr(0, 200);
        expect_clean_lines(lines);
    }
}

TEST(EnemyPlaces, NegativeAndOutsideTheMapEnemiesPatrolHurtAndAreDrawn) {
    struct Case {
        const char* what;
        std::string line;
        double x, y;  // its centre after loading
    };
    const std::vector<Case> cases{
        {"negative row and columns", "bee::row=-4::col_start=-9::col_end=-2::speed=0", -9 * 64 + 32, -4 * 64 + 32},
        {"a row far below a three-row map", "slime::row=1000::col_start=2::col_end=6::speed=1", 2 * 64 + 32,
         1000 * 64 + 32},
        {"columns past every row's end", "fly::row=1::col_start=500::col_end=400::speed=2", 500 * 64 + 32, 96},
        {"the 32-bit ends", "snail::row=2147483647::col_start=-2147483648::col_end=2147483647::speed=0",
         -2147483648.0 * 64 + 32, 2147483647.0 * 64 + 32},
    };
    for (const Case& c : cases) {
        fixture::TempFolder folder;
        folder.write("enemy.txt", c.line + "\n");
        fixture::Game game({"XXXX", "X  X", "XXXX"});
        load_enemies(game.state);
        ASSERT_EQ(game.state.enemies.size(), 1u) << c.what;
        const Enemy& enemy = game.state.enemies[0];
        EXPECT_EQ(std::pair(enemy.x, enemy.y), std::pair(c.x, c.y)) << c.what;
        const invariants::Baseline loaded = invariants::take_baseline(game.state.text_map, game.state.enemies);

        // Drawn where it stands once the camera looks there, although no cell lies there.
        game.place(enemy.x, enemy.y);
        game.io.draws.clear();
        draw_enemies(game.state);
        ASSERT_EQ(game.io.draws.size(), 1u) << c.what;
        EXPECT_EQ(game.io.draws[0].x, game.state.WIDTH / 2 - 32) << c.what;

        // It hurts there, and patrols on through the walls.
        update(game.state);
        EXPECT_EQ(game.state.current_health, 9) << c.what;
        EXPECT_EQ(game.lines().front(), "Enemy damage taken! Health: 9, invincible for 96 ticks") << c.what;
        for (int frame = 0; frame < 300; ++frame) {
            update_enemies(game.state);
            const std::string broken = invariants::check(game.state, loaded);
            ASSERT_EQ(broken, "") << c.what << ", frame " << frame;
        }
        EXPECT_NE(game.state.enemies[0].x, c.x) << c.what;
    }
}

}  // namespace
