// The shipped level's runs, as `four-figures-level solve` wrote them earlier in this test run
// (once a run, for every test that plays them): each wins when replayed, the one for --no-hits
// without a hit.

#include <gtest/gtest.h>

#include "solver.h"

namespace {

TEST(SolverShippedLevel, IsWonAndUnhurt) {
    const std::pair<const char*, bool> runs[] = {{"run.txt", false}, {"run-no-hits.txt", true}};
    for (const auto& [name, no_hits] : runs) {
        const replay::ReadResult read = replay::read_script_file(std::filesystem::path(FF_SHIPPED_RUNS) / name);
        ASSERT_TRUE(read.script) << name << ": " << read.error;
        int hits = -1;
        EXPECT_EQ(solver::verify_run(replay::assets_folder(), *read.script, &hits), "") << name;
        if (no_hits) {
            EXPECT_EQ(hits, 0) << name;
        }
    }
}

}  // namespace
