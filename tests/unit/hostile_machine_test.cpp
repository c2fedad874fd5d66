// A machine that works against the game: files that are not what their names say, files that go
// away between start-up and a restart, memory that runs out. The game says why in one line and
// goes on where it can.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <new>

#include "allocation_failure.h"
#include "shell/hooks.h"
#include "shell/startup.h"
#include "state/phases.h"
#include "support/fixture.h"
#include "view/screens.h"

namespace fs = std::filesystem;

namespace {

// Row 1 holds S between two blanks, cells 1 to 3, the range the slime below is given; the restart
// tests look for this row as X S X again.
constexpr const char* MAP = "XXXXX\nX S X\nXXXXX\n";

// A whole game folder: a small level with one slime, and an icon.
struct SlimeLevel : fixture::GameFolder {
    SlimeLevel() {
        folder.write("textova_mapa.txt", MAP);
        folder.write("enemy.txt", "slime::row=1::col_start=1::col_end=3::speed=5\n");
        folder.write("icon.png", "png");
    }
};

using Entry = platform::Platform::FakeEntry;
using EntryKind = platform::EntryKind;

// Each case spoils one thing in a fresh folder before start-up, then compares the status and the
// last line. The map, a sound effect and the character picture stop the start with status 1; the
// enemy list, the game track and the icon leave the status empty, and the game goes on.
TEST(HostileFiles, AtStartUpEachKindSaysTheRealReason) {
    struct Case {
        const char* what;
        std::function<void(SlimeLevel&)> spoil;
        std::optional<int> status;
        std::string line;  // the last line printed
    };
    const Case cases[] = {
        {"a locked map",
         [](SlimeLevel& g) {
             // An entry gives kind, error text and content. The fake answers in place of the file,
             // so the real one needs no change of its access rights.
             g.fake("textova_mapa.txt") = {EntryKind::file, "Permission denied", {}};
         },
         1, "Could not load the level: Cannot read textova_mapa.txt: Permission denied"},
        {"a map that is a folder",
         [](SlimeLevel& g) {
             // No error text is given, so the reason in the line comes from the kind alone.
             g.fake("textova_mapa.txt") = {EntryKind::folder, {}, {}};
         },
         1, "Could not load the level: Cannot read textova_mapa.txt: Is a directory"},
        {"a map past its size limit",
         [](SlimeLevel& g) {
             g.fake("textova_mapa.txt") = {EntryKind::file, {}, std::string(MAP_FILE_LIMIT + 1, 'X')};
         },
         1, "Could not load the level: Cannot read textova_mapa.txt: larger than the limit for such a file"},
        {"an effect that is a pipe",
         [](SlimeLevel& g) {
             g.fake("sounds/sfx_gem.ogg") = {EntryKind::other, {}, {}};
         },
         1, "Could not load sound effect sounds/sfx_gem.ogg: not a regular file"},
        {"a locked data folder",
         [](SlimeLevel& g) {
             g.fake(g.folder.path.string() + "/images/" + CHARACTER_START_PICTURE) = {EntryKind::unknown, {}, {}};
         },
         1,
         std::string("Could not load the character picture images/") + CHARACTER_START_PICTURE + ": Permission denied"},
        {"an enemy list that is a link loop",
         [](SlimeLevel& g) {
             // The real file goes first, since a link cannot be made over an existing name. Then
             // enemy.txt points to loop, loop to enemy.txt.loop, and that back to loop, so
             // following the links never ends.
             fs::remove(g.folder.path / "enemy.txt");
             fs::create_symlink("loop", g.folder.path / "enemy.txt.loop");
             fs::create_symlink("enemy.txt.loop", g.folder.path / "loop");
             fs::create_symlink("loop", g.folder.path / "enemy.txt");
         },
         std::nullopt, "Error loading enemies: enemy.txt cannot be read: Too many levels of symbolic links"},
        {"no enemy list", [](SlimeLevel& g) { fs::remove(g.folder.path / "enemy.txt"); }, std::nullopt,
         "enemy.txt not found"},
        {"a game track that is a folder",
         [](SlimeLevel& g) {
             fs::remove(g.folder.path / "sounds/first.ogg");
             fs::create_directory(g.folder.path / "sounds/first.ogg");
         },
         std::nullopt, "Warning: first.ogg cannot be played: Is a directory"},
        {"a locked icon",
         [](SlimeLevel& g) {
             g.fake(g.folder.path.string() + "/icon.png") = {EntryKind::file, "Permission denied", {}};
         },
         std::nullopt, "Could not load icon: Permission denied"},
    };
    for (const Case& c : cases) {
        SlimeLevel game;
        c.spoil(game);
        EXPECT_EQ(game.start(), c.status) << c.what;
        const std::vector<std::string> lines = game.lines();
        // Stops the test here if nothing was printed, since back() on an empty vector is
        // undefined.
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ(lines.back(), c.line) << c.what;
    }
}

// Here the start succeeds and the files are spoiled afterwards, so the restart must fall back on
// the level taken in at start-up. The lost track is a separate failure, said when the music is due
// to start.
TEST(HostileFiles, AtARestartTheLevelIsKeptAndAVanishedTrackIsSaid) {
    struct Case {
        const char* what;
        std::function<void(SlimeLevel&)> spoil;
        std::string line;
    };
    const Case cases[] = {
        {"the map locked",
         [](SlimeLevel& g) {
             g.fake("textova_mapa.txt") = {EntryKind::file, "Permission denied", {}};
         },
         "Cannot read textova_mapa.txt: Permission denied; restarting with the level as it was loaded at start-up"},
        {"the map turned into a pipe",
         [](SlimeLevel& g) {
             g.fake("textova_mapa.txt") = {EntryKind::other, {}, {}};
         },
         "Cannot read textova_mapa.txt: not a regular file; restarting with the level as it was loaded at start-up"},
        {"the map gone",
         [](SlimeLevel& g) {
             g.fake("textova_mapa.txt") = {EntryKind::missing, {}, {}};
         },
         "Cannot read textova_mapa.txt: No such file or directory; restarting with the level as it was loaded at "
         "start-up"},
    };
    for (const Case& c : cases) {
        SlimeLevel game;
        ASSERT_EQ(game.start(), std::nullopt) << c.what;
        // Takes away the start-up lines so that the comparison below sees the later ones alone.
        game.lines();
        game.state.text_map.rows[1][1] = U'c';  // the running level differs from its file
        c.spoil(game);
        game.fake("sounds/first.ogg") = {EntryKind::missing, {}, {}};
        game.state.current_health = 0;
        // Sets the timer where a press restarts at once, with no frames to run.
        game.state.game_over_timer = PROMPT_FRAMES;
        const platform::Hooks hooks = make_hooks(game.state);
        hooks.on_key_down(platform::Key::enter);  // restart to the title screen
        hooks.on_key_down(platform::Key::enter);  // and into the game, with its music
        // The order is fixed: the first Enter restarts and names the map, the second starts the
        // game and names the track.
        EXPECT_EQ(game.lines(), (std::vector<std::string>{
                                    c.line, "Could not play music sounds/first.ogg: No such file or directory"}))
            << c.what;
        // The c put in cell 1 of this row is gone, so the row came from the start-up copy.
        EXPECT_EQ(to_utf8(game.state.text_map.rows[1]), "X S X") << c.what;
        EXPECT_EQ(current_phase(game.state, PhaseOrder::won_first), Phase::playing) << c.what;
        EXPECT_EQ(game.state.enemies.size(), 1u) << c.what;
    }
}

// Runs `step` once for each allocation it makes, with exactly that allocation failing.
void fail_each_allocation(const std::function<void()>& prepare, const std::function<void()>& step,
                          const std::function<void(long)>& judge) {
    prepare();
    // Taken after prepare, so the difference counts the step's allocations alone.
    const long before = allocation_failure::count();
    step();
    const long count = allocation_failure::count() - before;
    // A counter that did not count would give no rounds below and a test that passes without
    // checking.
    ASSERT_GT(count, 10);
    for (long nth = 0; nth < count; ++nth) {
        // A failed run may leave the state changed, so each round starts from a new one.
        prepare();
        allocation_failure::fail_nth(nth);
        EXPECT_NO_THROW(step()) << "allocation " << nth << " of " << count;
        // Switches the failing off before judge, whose checks and messages may allocate too.
        allocation_failure::fail_nth(-1);
        judge(nth);
    }
}

TEST(OutOfMemory, StartUpStopsWithALineWhereverItRunsOut) {
    std::unique_ptr<SlimeLevel> game;
    std::optional<int> status;
    // Resetting first destroys the old game and its folder before the new ones are made;
    // assignment alone would have both alive for a moment.
    fail_each_allocation([&] { game.reset(), game = std::make_unique<SlimeLevel>(); }, [&] { status = game->start(); },
                         [&](long nth) {
                             if (!status) return;  // a failure it could go on without
                             EXPECT_EQ(*status, 1) << nth;
                             EXPECT_FALSE(game->io.lines.empty()) << nth;
                         });
}

// Two outcomes are right for a failed allocation: the restart is given up, coins stay 3 and a line
// says so, or the failure is survived and the restart completes, which sets coins to 0. A mix,
// such as a level without its enemy, fails the last two checks.
TEST(OutOfMemory, ARestartThatRunsOutKeepsTheRunningLevel) {
    std::unique_ptr<SlimeLevel> game;
    fail_each_allocation(
        [&] {
            game.reset(), game = std::make_unique<SlimeLevel>();
            ASSERT_EQ(game->start(), std::nullopt);
            game->lines();
            game->state.coins = 3;
        },
        [&] { reset_game(game->state); },
        [&](long nth) {
            const GameState& s = game->state;
            const bool kept = s.coins == 3;
            if (kept) {
                EXPECT_EQ(game->io.lines.back(), "Not enough memory to restart; the game goes on as it was") << nth;
            }
            EXPECT_EQ(to_utf8(s.text_map.rows[1]), "X S X") << nth;
            EXPECT_EQ(s.enemies.size(), 1u) << nth;
        });
}

TEST(EndScreens, EscapePastThePromptOnlyQuits) {
    for (const bool won : {false, true}) {
        fixture::Game game({"X S X"});
        if (won) {
            game.state.has_pink_player = game.state.has_purple_player = game.state.has_yellow_player =
                game.state.has_green_player = true;
            game.state.win_timer = PROMPT_FRAMES;
        } else {
            game.state.current_health = 0;
            game.state.game_over_timer = PROMPT_FRAMES;
        }
        // At PROMPT_FRAMES a press such as Enter restarts; a restart by Escape would show here as
        // a change to the title phase.
        const Phase before = current_phase(game.state, PhaseOrder::won_first);
        make_hooks(game.state).on_key_down(platform::Key::escape);
        EXPECT_EQ(current_phase(game.state, PhaseOrder::won_first), before) << (won ? "won" : "game over");
        EXPECT_TRUE(game.lines().empty()) << (won ? "won" : "game over");
    }
}

}  // namespace
