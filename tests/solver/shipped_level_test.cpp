// The shipped level's run, as `four-figures-level solve --no-hits` wrote it earlier in this test
// run (once a run, for every test that plays it): it wins when replayed, without a hit.

#include <gtest/gtest.h>

#include "solver.h"

namespace {

TEST(SolverShippedLevel, IsWonAndUnhurt) {
    const std::filesystem::path run = std::filesystem::path(FF_SHIPPED_RUNS) / "run-no-hits.txt";
    const replay::ReadResult read = replay::read_script_file(run);
    ASSERT_TRUE(read.script) << run << ": " << read.error;
    int hits = -1;
    EXPECT_EQ(solver::verify_run(replay::assets_folder(), *read.script, &hits), "");
    EXPECT_EQ(hits, 0);
}

}  // namespace
