#include "solver.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A level folder of its own, removed afterwards.
struct LevelFolder {
    fs::path path;
    LevelFolder(const std::vector<std::string>& rows, const std::string& enemies) {
        std::random_device seed;
        path = fs::temp_directory_path() / ("ff-solver-test-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(path);
        std::ofstream map(path / "textova_mapa.txt", std::ios::binary);
        for (const std::string& row : rows) map << row << "\n";
        std::ofstream(path / "enemy.txt", std::ios::binary) << enemies;
    }
    ~LevelFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

template <typename Case>
std::string name_of(const ::testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

std::vector<std::string> unreached(const solver::Result& result) {
    std::vector<std::string> names;
    for (const solver::Goal& goal : result.goals)
        if (!goal.reached) names.push_back(goal.name());
    return names;
}

std::string report_of(const solver::Result& result) {
    std::ostringstream out;
    solver::print_report(result, out);
    return out.str();
}

// A key, its door, a pit two tiles wide and a slime on the way to the gems and pedestals.
const std::vector<std::string> KEY_DOOR_SLIME{
    "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",  //
    "X                     X        X",  //
    "X                     X        X",  //
    "XS   (        VB      )  NMQWYRX",  //
    "XXXXXX  XXXXXXXXXXXXXXXXXXXXXXXX",  //
    "XXXXXX  XXXXXXXXXXXXXXXXXXXXXXXX",  //
    "XXXXXX  XXXXXXXXXXXXXXXXXXXXXXXX",  //
    "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",
};
const std::string SLIME = "slime::row=3::col_start=16::col_end=20::speed=10\n";

// Six tiles of spikes under a ceiling too low to jump them: crossing costs a hit.
const std::vector<std::string> SPIKE_CORRIDOR{
    "XXXXXXXXXXXXXXXXXXXXXX",  //
    "X                    X",  //
    "XS VB      NMQWYR    X",  //
    "XXXXX,,,,,,XXXXXXXXXXX",
};

struct Winnable {
    const char* name;
    std::vector<std::string> rows;
    std::string enemies;
    bool no_hits;
    int least_hits;  // the run must take at least this many
    // The exact search alone must win it too: its merging keeps apart what the run needs.
    bool exact_alone = true;
};

void PrintTo(const Winnable& level, std::ostream* out) {
    *out << level.name;
}

class SolverWins : public ::testing::TestWithParam<Winnable> {};

TEST_P(SolverWins, FindsARunThatReplaysToVictory) {
    const Winnable& level = GetParam();
    LevelFolder folder(level.rows, level.enemies);
    solver::Limits limits;
    limits.no_hits = level.no_hits;
    const solver::Result result = solver::solve(folder.path, limits);
    ASSERT_TRUE(result.won) << report_of(result);
    EXPECT_EQ(solver::verify_run(folder.path, result.script), "");
    EXPECT_GE(result.hits, level.least_hits);
    if (level.no_hits) {
        EXPECT_EQ(result.hits, 0);
    }
    EXPECT_GT(result.frames, 0);
    if (!level.exact_alone) return;
    limits.exact_only = true;
    const solver::Result exact = solver::solve(folder.path, limits);
    ASSERT_TRUE(exact.won) << report_of(exact);
    EXPECT_GE(exact.hits, level.least_hits);
}

// The key lies on the way; opening its door takes away the block above it, the only step up.
const std::vector<std::string> DOOR_IS_THE_STEP{
    "XXXXXXXXXXXXXXXXXXXX",  //
    "X        VBNMQWRY  X",  //
    "X        XXXXXXXXXXX",  //
    "X       XXXXXXXXXXXX",  //
    "XS  (   )XXXXXXXXXXX",  //
    "XXXXXXXXXXXXXXXXXXXX",
};

// A shaft down to the gems; a slow slime starts under it, six rows below the start. Without a
// hit, the only way is to wait at the top until it has walked off.
const std::vector<std::string> SLIME_UNDER_THE_SHAFT{
    "XXXXXXXXXXXXXXXXXXXXXXXX",  //
    "XS        XXXXXXXXXXXXXX",  //
    "XXXXXXXXX XXXXXXXXXXXXXX",  //
    "XXXXXXXXX XXXXXXXXXXXXXX",  //
    "XXXXXXXXX XXXXXXXXXXXXXX",  //
    "XXXXXXXXX XXXXXXXXXXXXXX",  //
    "XXXXXXXXX XXXXXXXXXXXXXX",  //
    "XQWRYVBNM              X",  //
    "XXXXXXXXXXXXXXXXXXXXXXXX",
};
const std::string SLOW_SLIME = "slime::row=7::col_start=9::col_end=21::speed=100\n";

// A slow slime walks the corridor one tile high over a pocket in its floor: without a hit, the
// character waits in the pocket, where no key moves it, frame by frame until the slime has passed.
const std::vector<std::string> POCKET_UNDER_THE_SLIME{
    "XXXXXXXXXXXXXXXXXXXXXXX",  //
    "XS            VBNMQWRYX",  //
    "XXXXX XXXXXXXXXXXXXXXXX",  //
    "XXXXXXXXXXXXXXXXXXXXXXX",
};
const std::string POCKET_SLIME = "slime::row=1::col_start=3::col_end=12::speed=30\n";

// A deep shaft with a room off it, one row high: only a bee's knock-up in the fall lifts the
// character into it, and the bee crosses the shaft at one point of its patrol only.
const std::vector<std::string> BEE_ACROSS_THE_SHAFT{
    "XXXXXXXXXXXXXXXXXXXXXX",  //
    "XS        XXXXXXXXXXXX",  //
    "XXXXXXXXX  XXXXXXXXXXX",  //
    "XXXXXXXXX  XXXXXXXXXXX",  //
    "XXXXXXXXX  XXXXXXXXXXX",  //
    "XXXXXXXXX  XXXXXXXXXXX",  //
    "XXXXXXXXX  XXXXXXXXXXX",  //
    "XXXXXXXXX  XXXXXXXXXXX",  //
    "XXXXXXXXX   VBNMQWRY X",  //
    "XXXXXXXXX  XXXXXXXXXXX",  //
    "XXXXXXXXX  XXXXXXXXXXX",  //
    "XXXXXXXXX  XXXXXXXXXXX",  //
    "XXXXXXXXX  XXXXXXXXXXX",  //
    "XXXXXXXXX  XXXXXXXXXXX",  //
    "XXXXXXXXX  XXXXXXXXXXX",  //
    "XXXXXXXXX  XXXXXXXXXXX",  //
    "XXXXXXXXXXXXXXXXXXXXXX",
};
const std::string SHAFT_BEE = "bee::row=10::col_start=9::col_end=20::speed=8\n";

// Spikes that cannot be jumped, then a ledge three rows up that only a jump into the bee above
// reaches: the bee's knock-up needs the spikes' invincibility to have worn off.
const std::vector<std::string> SPIKES_THEN_BEE{
    "XXXXXXXXXXXXXXXXXXXXXXXXXX",  //
    "X              VBNMQWRY  X",  //
    "X              XXXXXXXXXXX",  //
    "X              XXXXXXXXXXX",  //
    "XS             XXXXXXXXXXX",  //
    "XXXXXXXXXX,,,,XXXXXXXXXXXX",  //
    "XXXXXXXXXXXXXXXXXXXXXXXXXX",
};
const std::string LEDGE_BEE = "bee::row=2::col_start=13::col_end=14::speed=10\n";

// Lava hanging beside a ledge three rows up: its knock-up at the top of a jump is the only way up.
const std::vector<std::string> LAVA_STEP{
    "XXXXXXXXXXXXXXXXXXXXXXXXXX",  //
    "X              VBNMQWRY  X",  //
    "X             =XXXXXXXXXXX",  //
    "X              XXXXXXXXXXX",  //
    "XS             XXXXXXXXXXX",  //
    "XXXXXXXXXXXXXXXXXXXXXXXXXX",
};

// Two lava knock-ups, the second from a ledge two cells wide, where the invincibility the first
// gave must be waited out: the over-approximation must keep a state with less of it apart.
const std::vector<std::string> LAVA_TWICE{
    "XXXXXXXXXXXXXXXXXXXXXXXXXX",  //
    "X                        X",  //
    "X                        X",  //
    "X               VBNMQWRY X",  //
    "X              =XXXXXXXXXX",  //
    "X               XXXXXXXXXX",  //
    "X               XXXXXXXXXX",  //
    "X            =XXXXXXXXXXXX",  //
    "X             XXXXXXXXXXXX",  //
    "XS            XXXXXXXXXXXX",  //
    "XXXXXXXXXXXXXXXXXXXXXXXXXX",
};

// The gem lies in a pit beside lava. Falling in from the left takes the gem and a hit in one frame;
// dropping in from the right takes it unhurt, later. Only full health lasts the nine hits of the
// spikes under the low ceiling, so the later state must not be merged into the earlier, weaker one.
const std::vector<std::string> GEM_BESIDE_LAVA{
    "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",  //
    "X           XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX          X",  //
    "X           XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX          X",  //
    "X                                                                                               X",  //
    "XS                                                                                     BNMQWYR  X",  //
    "XXXXX=VXXXXXX,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,XXXXXXXXXXXX",  //
    "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",
};

INSTANTIATE_TEST_SUITE_P(
    SmallMaps, SolverWins,
    ::testing::Values(Winnable{"key_door_pit_and_slime_unhurt", KEY_DOOR_SLIME, SLIME, true, 0},
                      Winnable{"spikes_cost_a_hit", SPIKE_CORRIDOR, "", false, 1},
                      // Each of these needs states a looser merge takes as one kept apart.
                      Winnable{"door_kept_shut_as_the_step", DOOR_IS_THE_STEP, "", false, 0},
                      Winnable{"waits_for_a_far_slime_unhurt", SLIME_UNDER_THE_SHAFT, SLOW_SLIME, true, 0},
                      Winnable{"waits_in_a_pocket_for_the_slime_unhurt", POCKET_UNDER_THE_SLIME, POCKET_SLIME, true, 0},
                      Winnable{"far_bee_knocks_into_the_room", BEE_ACROSS_THE_SHAFT, SHAFT_BEE, false, 1},
                      Winnable{"bee_after_invincibility_wears_off", SPIKES_THEN_BEE, LEDGE_BEE, false, 2},
                      Winnable{"lava_knock_up_is_the_step", LAVA_STEP, "", false, 1},
                      Winnable{"two_lava_knock_ups_after_a_wait", LAVA_TWICE, "", false, 2},
                      Winnable{"full_health_for_the_long_spikes", GEM_BESIDE_LAVA, "", false, 9}),
    name_of<Winnable>);

struct Unwinnable {
    const char* name;
    std::vector<std::string> rows;
    bool no_hits;
    std::vector<std::string> unreached;  // in map order
    std::string report_line;             // one line the author must read
    std::string enemies = "";
    std::string proof = "Proof: a search without health or enemies";
};

void PrintTo(const Unwinnable& level, std::ostream* out) {
    *out << level.name;
}

class SolverFails : public ::testing::TestWithParam<Unwinnable> {};

TEST_P(SolverFails, ExploresEverythingAndNamesWhatIsOutOfReach) {
    const Unwinnable& level = GetParam();
    LevelFolder folder(level.rows, level.enemies);
    solver::Limits limits;
    limits.no_hits = level.no_hits;
    const solver::Result result = solver::solve(folder.path, limits);
    ASSERT_FALSE(result.won);
    EXPECT_TRUE(result.proved) << report_of(result);
    EXPECT_EQ(unreached(result), level.unreached);
    EXPECT_NE(report_of(result).find(level.report_line), std::string::npos) << report_of(result);
    EXPECT_NE(report_of(result).find(level.proof), std::string::npos) << report_of(result);
}

INSTANTIATE_TEST_SUITE_P(
    SmallMaps, SolverFails,
    ::testing::Values(
        Unwinnable{"key_sealed_in_a_wall",
                   {"XXXXXXXXXXXXXXXXXXXXXX",  //
                    "X          XXX  X    X",  //
                    "X          X(X  X    X",  //
                    "XS  VBNQWR XXX  )  MYX",  //
                    "XXXXXXXXXXXXXXXXXXXXXX"},
                   false,
                   {"the red key", "the red door", "the yellow gem", "the yellow gem's pedestal Y"},
                   "the red key at row 2, column 12 is out of reach (the nearest point reached is row 2, column 10)"},
        Unwinnable{"gap_of_four_tiles",
                   {"XXXXXXXXXXXXXXXXXXX",  //
                    "X                 X",  //
                    "X                 X",  //
                    "XS VBNQWR    M  Y X",  //
                    "XXXXXXXXX    XXXXXX",  //
                    "XXXXXXXXX    XXXXXX",  //
                    "XXXXXXXXX    XXXXXX",  //
                    "XXXXXXXXXXXXXXXXXXX"},
                   false,
                   {"the yellow gem", "the yellow gem's pedestal Y"},
                   "the yellow gem at row 3, column 13 is out of reach"},
        Unwinnable{"gem_behind_its_own_door",
                   {"XXXXXXXXXXXXXXXXXXX",  //
                    "X           X     X",  //
                    "X           X     X",  //
                    "XS VBM QWYR )  (N X",  //
                    "XXXXXXXXXXXXXXXXXXX"},
                   false,
                   {"the red gem's pedestal R", "the red door", "the red key", "the red gem"},
                   "the red door at row 3, column 12 was never opened: no red key was taken"},
        Unwinnable{"spikes_without_a_hit",
                   SPIKE_CORRIDOR,
                   true,
                   {"the red gem", "the yellow gem", "the blue gem's pedestal Q", "the green gem's pedestal W",
                    "the yellow gem's pedestal Y", "the red gem's pedestal R"},
                   "the red gem at row 2, column 11 is out of reach",
                   "",
                   "Proof: a search that leaves the enemies out and may touch no spikes"},
        Unwinnable{"lava_step_without_a_hit",
                   LAVA_STEP,
                   true,
                   {"the blue gem", "the green gem", "the red gem", "the yellow gem", "the blue gem's pedestal Q",
                    "the green gem's pedestal W", "the red gem's pedestal R", "the yellow gem's pedestal Y"},
                   "This level cannot be won without a hit",
                   "",
                   "Proof: a search that leaves the enemies out and may touch no spikes or lava"},
        // The author reads the cause first: the boxed-in key, then the door it opens, then what
        // lies behind the door.
        Unwinnable{"key_boxed_in_below_its_door",
                   {"XXXXXXXXXXXXXXXXXXXX",  //
                    "X        X         X",  //
                    "XS VBMQWY)   NR    X",  //
                    "XXXXXXXXXXXXXXXXXXXX",  //
                    "XXXXX(XXXXXXXXXXXXXX",  //
                    "XXXXXXXXXXXXXXXXXXXX"},
                   false,
                   {"the red door", "the red gem", "the red gem's pedestal R", "the red key"},
                   "Not reached:\n"
                   "  the red key at row 4, column 5 is out of reach (the nearest point reached is row 2, column 5)\n"
                   "  the red door at row 2, column 9 was never opened: no red key was taken\n"
                   "  the red gem at row 2, column 13 is out of reach (the nearest point reached is row 2, column 8)\n"
                   "  the red gem's pedestal R at row 2, column 14 was never served: no red gem was taken\n"},
        // The opened door is no place to name: the nearest open cell is beside it.
        Unwinnable{"gem_sealed_under_a_door",
                   {"XXXXXXXXXXXXXXXX",  //
                    "X        X     X",  //
                    "XS (VBMQ )WYR  X",  //
                    "XXXXXXXXXXXXXXXX",  //
                    "XXXXXXXXXNXXXXXX",  //
                    "XXXXXXXXXXXXXXXX"},
                   false,
                   {"the red gem's pedestal R", "the red gem"},
                   "the red gem at row 4, column 9 is out of reach (the nearest point reached is row 2, column 8)"},
        // The pedestal sits in a niche above the door the red gem lies behind: opening the door
        // takes it away, and it cannot be touched before.
        Unwinnable{"pedestal_above_the_door_it_needs_opened",
                   {"XXXXXXXXXXXXXXXX",  //
                    "XXXXXXXXXXYXXXXX",  //
                    "XS (VBMQWR)  N X",  //
                    "XXXXXXXXXXXXXXXX"},
                   false,
                   {"the yellow gem's pedestal Y"},
                   "the yellow gem's pedestal Y at row 1, column 10 is destroyed when the red door below it opens, "
                   "and no run served it before that"},
        // The same above the lever's gate, the only way to the red gem.
        Unwinnable{"pedestal_on_the_lever_gate",
                   {"XXXXXXXXXXXXXXXXX",  //
                    "XXXXXXXXXXXXYXXXX",  //
                    "XSVBMQWRo   X  NX",  //
                    "XXXXXXXXXXXXXXXXX"},
                   false,
                   {"the yellow gem's pedestal Y"},
                   "the yellow gem's pedestal Y at row 1, column 12 is destroyed when the lever is pulled"},
        // The pedestal is passed on the way down to its gem, and never again.
        Unwinnable{"pedestal_passed_before_its_gem",
                   {"XXXXXXXXXXXXXXXX",  //
                    "X              X",  //
                    "XS Y           X",  //
                    "XXXXX          X",  //
                    "X              X",  //
                    "X              X",  //
                    "X              X",  //
                    "X   VBNMQWR    X",  //
                    "XXXXXXXXXXXXXXXX"},
                   false,
                   {"the yellow gem's pedestal Y"},
                   "the yellow gem's pedestal Y at row 2, column 3 was reached, but never with the yellow gem\n"},
        // Without enemies the way is open: only the search that plays the slime's walk frame by
        // frame sees that it always fills the corridor.
        Unwinnable{"slime_fills_the_corridor",
                   {"XXXXXXXXXXXXXXXXXXXXX",  //
                    "XS          VBNMQWRYX",  //
                    "XXXXXXXXXXXXXXXXXXXXX"},
                   true,
                   {"the blue gem", "the green gem", "the red gem", "the yellow gem", "the blue gem's pedestal Q",
                    "the green gem's pedestal W", "the red gem's pedestal R", "the yellow gem's pedestal Y"},
                   "This level cannot be won without a hit",
                   "slime::row=1::col_start=3::col_end=11::speed=5\n",
                   "Proof: the exact search"}),
    name_of<Unwinnable>);

// A fall of 140 rows past two pedestals side by side: so fast there that they are touched
// together in one frame only, and only two presses in that frame serve both.
std::vector<std::string> long_fall_past_two_pedestals() {
    std::vector<std::string> rows{"XXXXXXXXXXXXX", "XS VBNMQW   X"};
    rows.insert(rows.end(), 141, "XXXXXXXXXX  X");
    rows.push_back("XXXXXXXXXXRYX");
    rows.insert(rows.end(), 5, "XXXXXXXXXX  X");  // too deep to jump back up from
    rows.push_back("XXXXXXXXXXXXX");
    return rows;
}

TEST(SolverPresses, ServesTwoPedestalsInTheOneFrameAFallTouchesThem) {
    LevelFolder folder(long_fall_past_two_pedestals(), "");
    const solver::Result result = solver::solve(folder.path);
    ASSERT_TRUE(result.won) << report_of(result);
    EXPECT_EQ(solver::verify_run(folder.path, result.script), "");
    const replay::Timeline timeline = replay::lay_out(result.script);
    bool two_in_a_frame = false;
    for (std::size_t i = 1; i < timeline.presses.size(); ++i)
        two_in_a_frame = two_in_a_frame || timeline.presses[i].first == timeline.presses[i - 1].first;
    EXPECT_TRUE(two_in_a_frame);
}

// A second red key where a chute from the first crosses the corridor: a run that falls through
// both holds the key no more for the second, but its cell is taken all the same, and every state
// the searches expand must show the level as its own run left it.
TEST(SolverState, EveryCellTakenIsKeptAlsoASecondKeyOfAColour) {
    std::vector<std::string> rows(20, std::string(26, 'X'));
    for (int c = 1; c < 13; ++c) rows[1][c] = rows[2][c] = ' ';
    for (int r = 3; r < 14; ++r) rows[r][1] = ' ';   // the way down to the corridor
    for (int r = 3; r < 19; ++r) rows[r][10] = ' ';  // the chute, past the corridor to a dead end
    for (int c = 1; c < 25; ++c) rows[14][c] = ' ';
    rows[2][3] = 'S';
    rows[8][10] = rows[14][10] = '(';
    rows[14][16] = ')';
    for (int i = 0; i < 8; ++i) rows[14][17 + i] = "VBNMQWRY"[i];
    LevelFolder folder(rows, "");
    solver::Limits limits;
    limits.check_states = true;
    const solver::Result result = solver::solve(folder.path, limits);
    EXPECT_TRUE(result.won) << report_of(result);
    EXPECT_EQ(result.state_error, "");
}

TEST(SolverVerify, ARunThatDoesNotWinIsRejected) {
    LevelFolder folder(KEY_DOOR_SLIME, SLIME);
    const replay::ReadResult read = replay::read_script("press space\n200 right\n");
    ASSERT_TRUE(read.script);
    EXPECT_NE(solver::verify_run(folder.path, *read.script), "");
}

struct CommandCase {
    std::vector<std::string> args;
    int status;
    std::string message;  // part of the error output
};

TEST(SolveCommand, RejectsBadArguments) {
    const CommandCase cases[] = {
        {{"--max-seconds"}, 2, "--max-seconds takes a positive whole number"},
        {{"--max-states", "-3"}, 2, "--max-states takes a positive whole number"},
        {{"--max-seconds", "ten"}, 2, "--max-seconds takes a positive whole number"},
        {{"--fast"}, 2, "unknown option '--fast'"},
        {{"a", "b"}, 2, "one level folder only"},
        {{"-o"}, 2, "-o takes a file name"},
        {{"--max-states", "0.5"}, 2, "--max-states takes a positive whole number"},
        {{"--max-seconds", "1e3"}, 2, "--max-seconds takes a positive whole number"},
        {{"--max-seconds", "0"}, 2, "--max-seconds takes a positive whole number"},
        {{"--max-states", "99999999999999"}, 2, "--max-states takes a positive whole number"},
        {{"/no/such/folder"}, 2, "there is no textova_mapa.txt in /no/such/folder"},
    };
    for (const CommandCase& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(solve_command(c.args, out, err), c.status) << c.args[0];
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
}

TEST(SolveCommand, WritesTheRunAndReportsAMissedGoal) {
    LevelFolder winnable(KEY_DOOR_SLIME, SLIME);
    const fs::path run = winnable.path / "run.txt";
    std::ostringstream out, err;
    ASSERT_EQ(solve_command({winnable.path.string(), "--no-hits", "-o", run.string()}, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("This level can be won: a run of "), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("0 hits taken"), std::string::npos) << out.str();
    const replay::ReadResult read = replay::read_script_file(run);
    ASSERT_TRUE(read.script) << read.error;
    EXPECT_EQ(solver::verify_run(winnable.path, *read.script), "");
    // The length said is the file's, as the game counts it when it plays the file.
    EXPECT_NE(out.str().find("a run of " + std::to_string(read.script->frame_count()) + " frames"), std::string::npos)
        << out.str();

    LevelFolder spikes(SPIKE_CORRIDOR, "");
    std::ostringstream report, errors;
    EXPECT_EQ(solve_command({spikes.path.string(), "--no-hits"}, report, errors), 1);
    EXPECT_NE(report.str().find("This level cannot be won without a hit:"), std::string::npos) << report.str();
    EXPECT_FALSE(fs::exists("run.txt"));
}

TEST(SolveCommand, RefusesALevelWithoutAStart) {
    LevelFolder folder({"XXXXXXXX", "X VBNM X", "X QWRY X", "XXXXXXXX"}, "");
    std::ostringstream out, err;
    EXPECT_EQ(solve_command({folder.path.string()}, out, err), 2);
    EXPECT_NE(err.str().find("the level has no start tile S"), std::string::npos) << err.str();
}

TEST(SolveCommand, WithoutAProofSaysWhatWasLeftOut) {
    // So few states stop every search long before it could finish.
    LevelFolder folder(SPIKES_THEN_BEE, LEDGE_BEE);
    std::ostringstream out, err;
    EXPECT_EQ(solve_command({folder.path.string(), "--max-states", "200"}, out, err), 1);
    EXPECT_NE(out.str().find("No winning run found (not a proof: the exact search stopped at its limit of 200 states)"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(out.str().find("cannot be won"), std::string::npos) << out.str();
}

// The level tool run as a program, its address space limited to `megabytes` (0: no limit).
struct ToolRun {
    int status = -1;
    std::string out;
};
ToolRun run_tool(const std::vector<std::string>& args, long megabytes) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe_fds[1], 1);
        ::dup2(pipe_fds[1], 2);
        ::close(pipe_fds[0]);
        if (megabytes > 0) {
            const rlimit limit{static_cast<rlim_t>(megabytes) << 20, static_cast<rlim_t>(megabytes) << 20};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        std::vector<char*> argv{const_cast<char*>(FF_LEVEL_TOOL)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(FF_LEVEL_TOOL, argv.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    ToolRun run;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Four doors standing free on the floor, each open or shut as a run chose: the proof that the
// walled-in gem is out of reach keeps sixteen maps apart, some 70 MB of the search's states.
const std::vector<std::string> FREE_DOORS_AND_A_WALLED_GEM{
    "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",  //
    "X                       XXX                      X",  //
    "X                       XMX                      X",  //
    "X                       XXX                      X",  //
    "X                                                X",  //
    "X                                                X",  //
    "XS [<({VBNQWRY  ]   )   }   >                    X",  //
    "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",
};

// Out of memory is a finding: never a clean check, never a proof, and solve's status for "no run".
// The same limit leaves a small level's search room to win, so the limit is what the search met.
TEST(SolverMemory, RunningOutIsSaidAndIsNoProof) {
    constexpr long LIMIT_MB = 52;
    LevelFolder small(long_fall_past_two_pedestals(), "");
    LevelFolder large(FREE_DOORS_AND_A_WALLED_GEM, "");
    const std::string run_file = (small.path / "run.txt").string();
    const ToolRun won = run_tool({"solve", small.path.string(), "-o", run_file}, LIMIT_MB);
    EXPECT_EQ(won.status, 0) << won.out;

    const ToolRun unlimited = run_tool({"check", large.path.string()}, 0);
    EXPECT_EQ(unlimited.status, 1) << unlimited.out;
    EXPECT_NE(unlimited.out.find("the yellow gem at row 2, column 25 is out of reach"), std::string::npos)
        << unlimited.out;

    const ToolRun solve = run_tool({"solve", large.path.string(), "-o", run_file}, LIMIT_MB);
    EXPECT_EQ(solve.status, 1) << solve.out;
    EXPECT_NE(solve.out.find("not a proof: the exact search ran out of memory after "), std::string::npos) << solve.out;
    EXPECT_EQ(solve.out.find("cannot be won"), std::string::npos) << solve.out;

    struct Check {
        std::vector<std::string> args;
        int status;
        std::string line;
    };
    const std::string folder = large.path.string();
    for (const Check& c : {Check{{"check", folder}, 0, ": warning: no winning run found (not a proof: the exact "
                                                       "search ran out of memory after "},
                           Check{{"check", folder, "--strict"}, 1, "ran out of memory after "},
                           Check{{"check", folder, "--json"}, 0, "\"severity\": \"warning\""}}) {
        const ToolRun check = run_tool(c.args, LIMIT_MB);
        EXPECT_EQ(check.status, c.status) << c.args.back() << "\n" << check.out;
        EXPECT_NE(check.out.find(c.line), std::string::npos) << check.out;
        EXPECT_NE(check.out.find("ran out of memory after "), std::string::npos) << check.out;
        EXPECT_EQ(check.out.find("checks clean"), std::string::npos) << check.out;
    }
}

// check says what the game does with a lock, a patrol and a start that look wrong.
TEST(CheckWording, SaysWhatTheGameDoes) {
    struct Case {
        std::vector<std::string> rows;
        std::string enemies;
        std::string line;
    };
    const Case cases[] = {
        {{"XXXXXXXXXXXX", "X     )    X", "XS [  ]VBNMX", "XQWRYXXXXXXX", "XXXXXXXXXXXX"},
         "",
         "a red lock without its red key: it never opens, but opening the blue lock below it clears it"},
        {{"XXXXXXXXXXXXXXXXXXXXX", "XS  VBNMQWRY        X", "XXXXXXXXXXXXXXXXXXXXX"},
         "slime::row=1::col_start=18::col_end=10::speed=5\n",
         "col_start is right of col_end: the enemy walks from column 18 to column 10, then shuffles on the spot "
         "there"},
        {{"XXXXXXXXXXXX", "XS  VBNMQWRX", "X XXXXXXXXYX", "X         XX", "X=XXXXXXXXXX", "XXXXXXXXXXXX"},
         "",
         "the start is above lava at row 4, column 1: the character falls onto it and is hurt when play starts"},
    };
    for (const Case& c : cases) {
        LevelFolder folder(c.rows, c.enemies);
        const ToolRun check = run_tool({"check", folder.path.string()}, 0);
        EXPECT_NE(check.out.find(c.line), std::string::npos) << check.out;
    }
}

}  // namespace
