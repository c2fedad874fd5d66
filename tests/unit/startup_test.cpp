/*
 * Runs start_up on a recording platform and a throwaway game folder, then checks either the state
 * it leaves or the exit code 1 and the lines it reports. A Startup begins complete; a test spoils
 * one or two things in it and only then calls run(), so each failure has a known cause. The
 * expected lines also pin the order of the start-up steps, because a step that is never reached
 * reports nothing. The executable test goes round all this and compares the output and exit status
 * of the real program, started through a shell.
 */
#include "shell/startup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "support/fixture.h"

namespace fs = std::filesystem;

namespace {

// A complete application folder for the recording platform (it only checks files are readable).
void write_game_folder(const fixture::TempFolder& folder) {
    for (const char* file :
         {"sounds/sfx_jump.ogg", "sounds/sfx_coin.ogg", "sounds/sfx_gem.ogg", "sounds/sfx_hurt.ogg", "sounds/intro.ogg",
          "sounds/first.ogg", "sounds/win.ogg", "images/postava/character_green_walk_al.png", "icon.png"})
        folder.write(file, "x");
    // The S stands in row 1, column 2, so the centre of the start tile lies at x = 2 * 64 + 32 =
    // 160 and y = 64 + 32 = 96 in the level. The ready-to-play test expects the camera there.
    folder.write("textova_mapa.txt", "    \n  S \nxxxx\n");
    folder.write("enemy.txt", "slime::row=1::col_start=0::col_end=3::speed=10\n");
}

// The state points at the io member beside it, so a copied or moved Startup would still refer to
// the platform of the first one. Each test or case therefore builds its own.
struct Startup {
    fixture::TempFolder folder;
    platform::Platform io;
    GameState state;
    Startup() {
        write_game_folder(folder);
        io.application_folder = folder.path.string();
        io.display = {1920, 1080};
        // One line of input is queued for runs that end at the "Press Enter to exit..." prompt.
        io.input_lines = {""};
        state.io = &io;
    }
    // An empty result means ready to play; a value is the exit code the program should end with.
    std::optional<int> run() { return start_up(state); }
};

TEST(Startup, ReadyToPlayWithEveryStartValue) {
    Startup s;
    // Start-up reports what stopped it in its last line, so that line becomes the failure message.
    // The check for an empty list is needed because back() on an empty vector is undefined.
    ASSERT_EQ(s.run(), std::nullopt) << (s.io.lines.empty() ? "" : s.io.lines.back());
    const GameState& g = s.state;
    EXPECT_TRUE(s.io.lines.empty());
    EXPECT_EQ(std::pair(g.WIDTH, g.HEIGHT), std::pair(1920, 1080));
    EXPECT_EQ(std::pair(g.character.x, g.character.y), std::pair(960, 540));
    EXPECT_EQ(g.character.image, "postava/character_green_walk_al.png");
    // The camera is the level position of the screen's top left corner, so half the screen is
    // added to reach the character: -800 + 960 = 160 and -444 + 540 = 96, the centre of the S
    // tile.
    EXPECT_EQ(std::pair(g.camera_x + 960, g.camera_y + 540), std::pair(2 * 64 + 32.0, 64 + 32.0));
    EXPECT_EQ(std::pair(g.font.id, g.game_over_font.id), std::pair(20, 40));
    EXPECT_TRUE(g.music_available.intro && g.music_available.game && g.music_available.win);
    EXPECT_EQ(g.current_music, std::nullopt);
    EXPECT_EQ(g.enemies.size(), 1u);
    EXPECT_FALSE(g.game_started || g.fullscreen_set || g.on_ground);
    EXPECT_EQ(std::tuple(g.current_health, g.max_health, g.coins, g.character_speed), std::tuple(10, 10, 0, 5));
    EXPECT_EQ(s.io.icon_path, (s.folder.path / "icon.png").string());
    EXPECT_TRUE(s.io.icon_applied);
    EXPECT_EQ(fs::current_path(), s.folder.path) << "the game's folder is the working directory";
}

// The map written here replaces the one with the S. Having no start tile is not an error: start-up
// still succeeds, without a tile to centre on.
TEST(Startup, ALevelWithoutAStartTileStartsTheCameraAtZero) {
    Startup s;
    s.folder.write("textova_mapa.txt", "xxx\n");
    ASSERT_EQ(s.run(), std::nullopt);
    EXPECT_EQ(std::pair(s.state.camera_x, s.state.camera_y), std::pair(0.0, 0.0));
}

TEST(Startup, NoIconIsNoError) {
    Startup s;
    fs::remove(s.folder.path / "icon.png");
    ASSERT_EQ(s.run(), std::nullopt);
    EXPECT_TRUE(s.io.icon_path.empty());
    EXPECT_TRUE(s.io.lines.empty());
}

TEST(Startup, WhatStopsItNamesTheProblem) {
    struct Case {
        const char* what;
        std::function<void(Startup&)> spoil;
        std::string line;
    };
    // In the second case the bad byte follows two letters, hence offset 2 in the expected line.
    const std::vector<Case> cases{
        {"map", [](Startup& s) { fs::remove(s.folder.path / "textova_mapa.txt"); },
         "Could not load the level: Cannot read textova_mapa.txt: No such file or directory"},
        {"map not UTF-8", [](Startup& s) { s.folder.write("textova_mapa.txt", "ab\xff"); },
         "Could not load the level: textova_mapa.txt is not valid UTF-8 text (byte 0xFF at offset 2)"},
        {"effect", [](Startup& s) { fs::remove(s.folder.path / "sounds/sfx_hurt.ogg"); },
         "Could not load sound effect sounds/sfx_hurt.ogg: No such file or directory"},
        {"character", [](Startup& s) { fs::remove(s.folder.path / "images/postava/character_green_walk_al.png"); },
         "Could not load the character picture images/postava/character_green_walk_al.png: No such file or "
         "directory"},
        {"sound system", [](Startup& s) { s.io.audio_works = false; },
         "Could not start the sound system: no audio device in this test (set SDL_AUDIODRIVER=dummy to run the game "
         "without sound)"},
    };
    for (const Case& c : cases) {
        Startup s;
        c.spoil(s);
        EXPECT_EQ(s.run(), 1) << c.what;
        ASSERT_FALSE(s.io.lines.empty()) << c.what;
        // Only the beginning is compared, so a message may go on after the expected text.
        EXPECT_EQ(s.io.lines.back().substr(0, c.line.size()), c.line) << c.what;
    }
}

TEST(Startup, TheEnemiesAreReadOnlyAfterTheCharacter) {
    // A start-up that stops at the character's picture has not reached the enemy list yet.
    Startup s;
    fs::remove(s.folder.path / "images/postava/character_green_walk_al.png");
    fs::remove(s.folder.path / "enemy.txt");
    EXPECT_EQ(s.run(), 1);
    // Comparing the whole list proves the order: had the missing enemy.txt been noticed as well,
    // there would be a second line or a different one.
    EXPECT_EQ(s.io.lines, std::vector<std::string>{"Could not load the character picture "
                                                   "images/postava/character_green_walk_al.png: No such file or "
                                                   "directory"});
}

TEST(Startup, TheTitleIsUpBeforeTheSoundsAndTheLevel) {
    // Once the window and the fonts are ready the title is drawn, so whatever stops start-up after
    // that (the sound system, an effect, the map) stops it with the title already seen.
    const std::vector<std::pair<const char*, std::function<void(Startup&)>>> cases{
        {"sound system", [](Startup& s) { s.io.audio_works = false; }},
        {"effect", [](Startup& s) { fs::remove(s.folder.path / "sounds/sfx_jump.ogg"); }},
        {"map", [](Startup& s) { fs::remove(s.folder.path / "textova_mapa.txt"); }},
    };
    for (const auto& [what, spoil] : cases) {
        Startup s;
        spoil(s);
        EXPECT_EQ(s.run(), 1) << what;
        const bool title = std::any_of(s.io.draws.begin(), s.io.draws.end(),
                                       [](const platform::DrawCall& d) { return d.name == "GAME START"; });
        EXPECT_TRUE(title) << what;
    }
}

TEST(Startup, MissingFoldersAreListed) {
    // Only a folder counts: a file or a dangling link of the name failed later and less clearly.
    const struct {
        const char* what;
        std::function<void(Startup&)> spoil;
        std::string list;
    } cases[] = {
        {"both", [](Startup& s) { fs::remove_all(s.folder.path / "images"), fs::remove_all(s.folder.path / "sounds"); },
         "['images', 'sounds']"},
        {"sounds", [](Startup& s) { fs::remove_all(s.folder.path / "sounds"); }, "['sounds']"},
        {"a file named sounds",
         [](Startup& s) {
             // The folder has to go first, since a file cannot be written under the name of an
             // existing directory.
             fs::remove_all(s.folder.path / "sounds");
             s.folder.write("sounds", "not a folder");
         },
         "['sounds']"},
        {"a dangling link named images",
         [](Startup& s) {
             fs::remove_all(s.folder.path / "images");
             // A link may be created although its target does not exist. The name is then present
             // in the folder, but following it leads to no directory.
             fs::create_symlink(s.folder.path / "gone", s.folder.path / "images");
         },
         "['images']"},
    };
    for (const auto& c : cases) {
        Startup s;
        c.spoil(s);
        EXPECT_EQ(s.run(), 1) << c.what;
        ASSERT_EQ(s.io.lines.size(), 3u) << c.what;
        EXPECT_EQ(s.io.lines[0], "ERROR: Missing required directories: " + c.list) << c.what;
        EXPECT_EQ(s.io.lines[1], "Current directory: " + s.folder.path.string()) << c.what;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // "starts with" test. The entries after the bracket differ from case to case.
        EXPECT_EQ(s.io.lines[2].rfind("Directory contents: [", 0), 0u) << c.what;
        EXPECT_EQ(s.io.prompts, "Press Enter to exit...") << c.what;
    }
}

TEST(Startup, AFolderNameWithControlCharactersStaysOnItsLine) {
    Startup s;
    // The name holds a real newline and a real escape byte; the hex escape ends at the bracket,
    // which is no hex digit. The new folder is empty, so start-up stops at the missing folders and
    // prints the name.
    const fs::path odd = s.folder.path / "two\nlines\x1b[2J";
    fs::create_directory(odd);
    s.io.application_folder = odd.string();
    EXPECT_EQ(s.run(), 1);
    // A newline printed as it is could break the report's layout; the name must stay within the
    // second of three lines, with both control characters spelled out as visible text.
    ASSERT_EQ(s.io.lines.size(), 3u);
    EXPECT_EQ(s.io.lines[1], "Current directory: " + s.folder.path.string() + "/two\\nlines\\x1b[2J");
}

// The real executable, copied alone into an empty folder: its own folder lacks both data folders.
struct ProcessRun {
    // The exit code, or -1 when the process did not exit normally, for example when a signal ended
    // it.
    int status;
    std::string out;
};

ProcessRun run_alone(const std::string& input_command) {
    fixture::TempFolder folder;
    fs::copy_file(FF_GAME_EXECUTABLE, folder.path / "four-figures");
    fixture::TempFolder elsewhere;  // started from another folder than its own
    const std::string command = input_command + " | " + (folder.path / "four-figures").string() + " 2>/dev/null";
    ProcessRun run{0, {}};
    std::FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    // Reads until the pipe is at its end, appending exactly the bytes received each time.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, got);
    // Waits for the shell, whose status is that of the last command in the pipeline: the game, not
    // the command feeding it input.
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The folder path printed is the executable's own folder.
    const std::string here = folder.path.string();
    // The temporary path differs between runs, so every occurrence becomes a fixed word. The loop
    // ends because the replacement does not contain the path.
    for (std::size_t at; (at = run.out.find(here)) != std::string::npos;) run.out.replace(at, here.size(), "<folder>");
    return run;
}

TEST(StartupExecutable, MissingFoldersPrintThreeLinesAndThePromptThenExitOne) {
    const std::string expected =
        "ERROR: Missing required directories: ['images', 'sounds']\n"
        "Current directory: <folder>\n"
        "Directory contents: ['four-figures']\n"
        "Press Enter to exit...";
    for (const char* input : {"echo", "true"}) {  // a line, and standard input at its end at once
        const ProcessRun run = run_alone(input);
        EXPECT_EQ(run.status, 1) << input;
        EXPECT_EQ(run.out, expected) << input;
    }
}

}  // namespace
