#include "state/rules.h"

#include <gtest/gtest.h>

namespace {

// How many interval calls a caller of the clock makes before update `update`.
long long calls_before(long long update) {
    long long calls = 0;
    while (interval_call_due(calls, update)) ++calls;
    return calls;
}

// Every 7.5 updates: the first call before update 8, the second exactly before update 15.
TEST(IntervalClock, CallsFallDueEverySevenAndAHalfUpdates) {
    const std::pair<long long, long long> cases[]{{0, 0},  {7, 0},  {8, 1},  {14, 1},  {15, 2},
                                                  {22, 2}, {23, 3}, {30, 4}, {600, 80}};
    for (const auto& [update, calls] : cases) EXPECT_EQ(calls_before(update), calls) << "before update " << update;
}

}  // namespace
