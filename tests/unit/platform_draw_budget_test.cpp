// The frame budget against simulated machines: each frame's drawing costs a fixed part and a part
// for each pixel drawn, measured and reported as the frame loop would. No clock is read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/common/draw_budget.h"
#include "platform/common/frame_clock.h"

namespace {

using platform::DrawBudget;
using platform::DrawBudgetSettings;

constexpr double FRAME = 1.0 / 60;

struct Machine {
    std::string name;
    std::int64_t screen;
    double fixed_seconds;     // however little a frame draws
    double seconds_a_pixel;
    bool draws_whole_in_time;  // the whole screen fits in the frame's aim
    bool first_over;           // the first picture, drawn whole as at the start, outlasts its frame
};

DrawBudget budget_for(std::int64_t screen) {
    DrawBudgetSettings settings;
    settings.screen_pixels = screen;
    return DrawBudget(settings);
}

// Every frame wants the whole screen (a screen of animated coins flipping at once) and draws what
// it is allowed; a frame over its budget draws less next time, and after a few frames of learning
// none is over, while a machine fast enough keeps drawing whole.
TEST(DrawBudget, AFrameOverItsBudgetMakesTheNextDrawLess) {
    const std::vector<Machine> machines{
        {"1920x1080, fast", 1920 * 1080, 0.0005, 0.5e-9, true, false},
        {"7680x4320, a whole picture twice the frame", 7680 * 4320, 0.001, 1e-9, false, true},
        {"7680x4320, slow pixels", 7680 * 4320, 0.002, 4e-9, false, true},
        {"a fixed part over the aim", 3840 * 2160, 0.013, 0.2e-9, false, false},
    };
    for (const Machine& m : machines) {
        SCOPED_TRACE(m.name);
        DrawBudget budget = budget_for(m.screen);
        bool over_seen = false;
        for (int frame = 0; frame < 240; ++frame) {
            const std::int64_t drawn = frame == 0 ? m.screen : std::min(budget.allowance(), m.screen);
            const double seconds = m.fixed_seconds + m.seconds_a_pixel * static_cast<double>(drawn);
            budget.measured(drawn, seconds);
            if (seconds > FRAME) {
                over_seen = true;
                EXPECT_LT(budget.allowance(), drawn) << "frame " << frame;
            }
            if (frame >= 5) {
                EXPECT_LE(seconds, FRAME) << "frame " << frame;
            }
            // However dear the fixed part, each frame still draws something to catch up with.
            EXPECT_GE(budget.allowance(), 64 * 64 * 16);
        }
        EXPECT_EQ(budget.allows_whole(), m.draws_whole_in_time);
        EXPECT_EQ(over_seen, m.first_over);
    }
}

// A machine slowed for a while (another program busy) and then free again draws whole again.
TEST(DrawBudget, RoomComingBackLetsFramesDrawWholeAgain) {
    const std::int64_t screen = 3840 * 2160;
    DrawBudget budget = budget_for(screen);
    const auto frames = [&](int count, double seconds_a_pixel) {
        for (int i = 0; i < count; ++i) {
            const std::int64_t drawn = std::min(budget.allowance(), screen);
            budget.measured(drawn, 0.001 + seconds_a_pixel * static_cast<double>(drawn));
        }
    };
    frames(60, 0.3e-9);
    EXPECT_TRUE(budget.allows_whole());
    frames(60, 5e-9);
    EXPECT_FALSE(budget.allows_whole());
    EXPECT_LT(budget.allowance(), screen / 2);
    frames(240, 0.3e-9);
    EXPECT_TRUE(budget.allows_whole());
}

// The loop itself: with the budget keeping each picture within its frame, every update runs on
// time on the frame clock, 60 a second, even on a machine whose whole picture takes three frames.
TEST(DrawBudget, NoUpdateIsDroppedWhileTheBudgetLearns) {
    const std::int64_t screen = 7680 * 4320;
    DrawBudget budget = budget_for(screen);
    platform::FrameClockSettings settings;
    settings.ticks_per_second = 1'000'000'000;
    settings.interval_seconds = 0;
    platform::FrameClock clock(settings, 0);
    std::uint64_t now = 0;
    int updates = 0, pictures = 0;
    while (now < 2 * settings.ticks_per_second) {
        now += clock.ticks_to_wait(now);
        const platform::FrameStart start = clock.begin_frame(now);
        ++updates;
        now += 500'000;  // the update
        if (!start.draw) continue;
        ++pictures;
        const std::int64_t drawn = pictures == 1 ? screen : std::min(budget.allowance(), screen);
        const double seconds = 0.002 + 1.5e-9 * static_cast<double>(drawn);
        budget.measured(drawn, seconds);
        now += static_cast<std::uint64_t>(seconds * 1e9);
    }
    EXPECT_GE(updates, 119);
    EXPECT_GE(pictures, 115);  // the frames after the first, whole, picture skip theirs to catch up
}

}  // namespace
