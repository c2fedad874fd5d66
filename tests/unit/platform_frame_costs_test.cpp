// The choice between moving a scrolled frame and drawing it whole, against simulated machines
// whose costs change half way: the cheaper way is found again within a couple of tries of the
// dearer one, however long the other way was used.

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/common/frame_costs.h"

namespace {

using platform::FrameCosts;

struct Machine {
    double whole, moved_fixed, moved_a_pixel;
};

TEST(FrameCosts, FollowsAMachineWhoseCostsChange) {
    const Machine cheap_moves{0.004, 0.001, 1e-9}, dear_moves{0.002, 0.003, 1e-9};
    constexpr std::int64_t PIXELS = 40'000;
    for (const bool moves_get_dear : {true, false}) {
        SCOPED_TRACE(moves_get_dear ? "moves get dear" : "moves get cheap");
        FrameCosts costs;
        int wrong_after = 0;
        for (int frame = 0; frame < 1200; ++frame) {
            const bool first_half = frame < 600;
            const Machine& m = first_half == moves_get_dear ? cheap_moves : dear_moves;
            const bool move = costs.move(PIXELS);
            if (move)
                costs.moved(PIXELS, m.moved_fixed + m.moved_a_pixel * PIXELS);
            else
                costs.whole(m.whole);
            const bool right = move == (m.moved_fixed + m.moved_a_pixel * PIXELS < m.whole);
            // Settled: at most the tries of the dearer way, once the change is two tries old.
            if ((frame >= 2 * FrameCosts::RETRY_EVERY && frame < 600) || frame >= 600 + 2 * FrameCosts::RETRY_EVERY)
                wrong_after += !right;
        }
        EXPECT_LE(wrong_after, 2 * 600 / FrameCosts::RETRY_EVERY);
    }
}

// A server that copies a picture moved left in one pass and one moved right backwards, far more
// slowly: walking to and fro, each way of walking keeps its own choice from the first time on,
// with no frames spent learning it again.
TEST(FrameCosts, EachDirectionOfAMoveIsLearntApart) {
    FrameCosts costs;
    const int left = FrameCosts::direction(-5, 0), right = FrameCosts::direction(5, 0);
    ASSERT_NE(left, right);
    int wrong_after = 0;
    for (int frame = 0; frame < 1200; ++frame) {
        const bool walking_right = (frame / 150) % 2 == 1;  // the picture moves left as the view walks right
        const int direction = walking_right ? left : right;
        const double moved_cost = walking_right ? 0.001 : 0.004;
        const bool move = costs.move(30'000, direction);
        if (move)
            costs.moved(30'000, moved_cost, direction);
        else
            costs.whole(0.002);
        if (frame >= 300) wrong_after += move != walking_right;
    }
    EXPECT_LE(wrong_after, 900 / FrameCosts::RETRY_EVERY + 2);
}

// The cost of a moved frame grows with what it draws: a frame of much damage is drawn whole where
// one of little is moved.
TEST(FrameCosts, ManyPixelsOfDamageAreDrawnWhole) {
    FrameCosts costs;
    for (int frame = 0; frame < 200; ++frame) {
        const std::int64_t pixels = 10'000 + (frame % 10) * 100'000;
        costs.moved(pixels, 0.0005 + 1e-8 * static_cast<double>(pixels));
        costs.whole(0.006);
        costs.move(pixels);
    }
    EXPECT_NEAR(costs.moved_estimate(1'000'000), 0.0105, 0.001);
    int moved_small = 0, moved_large = 0;
    for (int frame = 0; frame < 50; ++frame) {
        moved_small += costs.move(20'000);
        moved_large += costs.move(900'000);
    }
    EXPECT_GE(moved_small, 45);
    EXPECT_LE(moved_large, 5);
}

}  // namespace
