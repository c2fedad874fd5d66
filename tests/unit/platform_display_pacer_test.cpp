#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/common/display_pacer.h"

namespace {

using platform::Pacer;

struct Tally {
    std::vector<int> per_call;  // updates run by each display frame
    int updates = 0;
    int interval_calls = 0;
};

// Display frames at `hertz` from `start_ms` for `seconds`, each stamp off the ideal by up to
// `jitter_ms` either way (a fixed pseudo-random sequence). The pacer was made at the first.
void show_frames(Pacer& pacer, Tally& tally, double hertz, double start_ms, double seconds, double jitter_ms = 0.4) {
    std::uint32_t seed = 12345;
    const int frames = static_cast<int>(seconds * hertz);
    for (int frame = 0; frame < frames; ++frame) {
        seed = seed * 1664525u + 1013904223u;
        const double jitter = (static_cast<double>(seed >> 8) / (1u << 24) * 2 - 1) * jitter_ms;
        const int run = pacer.advance(start_ms + frame * 1000.0 / hertz + jitter, [&tally](int calls) {
            ++tally.updates;
            tally.interval_calls += calls;
        });
        tally.per_call.push_back(run);
    }
}

TEST(DisplayPacer, SixtyUpdatesASecondAtAnyRefreshRate) {
    const struct {
        double hertz;
        int most_in_one_call;
    } cases[] = {{60, 1}, {59.94, 2}, {75, 1}, {120, 1}, {144, 1}, {240, 1}, {30, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hertz);
        Pacer pacer(0.125, 1000.0);
        Tally tally;
        show_frames(pacer, tally, c.hertz, 1000.0, 10.0);
        EXPECT_NEAR(tally.updates, 600, 1);
        EXPECT_NEAR(tally.interval_calls, 80, 1);
        int most = 0;
        for (int run : tally.per_call) most = std::max(most, run);
        EXPECT_LE(most, c.most_in_one_call);
    }
}

TEST(DisplayPacer, JitterAt60HzNeverSkipsAFrameToDoubleTheNext) {
    Pacer pacer(0.125, 0.0);
    Tally tally;
    show_frames(pacer, tally, 60, 0.0, 5.0, 1.5);
    for (std::size_t call = 0; call < tally.per_call.size(); ++call) ASSERT_EQ(tally.per_call[call], 1) << call;
}

TEST(DisplayPacer, OneUpdateAfterTheCallsStopped) {
    Pacer pacer(0.125, 0.0);
    Tally before;
    show_frames(pacer, before, 60, 0.0, 2.0);
    // Hidden for five seconds: the first frame back runs one update and one interval call, and the
    // pace goes on from there.
    Tally after;
    show_frames(pacer, after, 60, 7000.0, 2.0);
    EXPECT_EQ(after.per_call.front(), 1);
    EXPECT_NEAR(after.updates, 120, 1);
    EXPECT_NEAR(after.interval_calls, 16, 1);
}

TEST(DisplayPacer, NoIntervalCallsWithoutAnInterval) {
    Pacer pacer(0, 0.0);
    Tally tally;
    show_frames(pacer, tally, 60, 0.0, 2.0);
    EXPECT_EQ(tally.interval_calls, 0);
    EXPECT_NEAR(tally.updates, 120, 1);
}

}  // namespace
