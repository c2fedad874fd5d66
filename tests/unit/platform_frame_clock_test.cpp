#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/common/frame_clock.h"

namespace {

using platform::FrameClock;
using platform::FrameClockSettings;
using platform::FrameStart;

constexpr std::uint64_t NS = 1'000'000'000;  // ticks of a nanosecond counter
constexpr std::uint64_t MS = NS / 1000;
constexpr std::uint64_t START = 5 * NS;  // counters do not start at zero

struct Frame {
    std::uint64_t began = 0;
    FrameStart start;
};

// Plays the frame loop against a simulated counter: each sleep wakes `oversleep` late and each
// frame takes `work` ticks. Runs every frame that begins before `until`.
std::vector<Frame> run(FrameClock& clock, std::uint64_t& now, std::uint64_t until, std::uint64_t oversleep = 0,
                       std::uint64_t work = 0) {
    std::vector<Frame> frames;
    for (;;) {
        if (const std::uint64_t wait = clock.ticks_to_wait(now)) now += wait + oversleep;
        if (now >= until) return frames;
        frames.push_back({now, clock.begin_frame(now)});
        now += work;
    }
}

int interval_calls(const std::vector<Frame>& frames) {
    int calls = 0;
    for (const Frame& frame : frames) calls += frame.start.interval_calls;
    return calls;
}

TEST(FrameClock, KeepsTheIdealScheduleOnACounterThatSixtyDoesNotDivide) {
    FrameClockSettings settings;
    settings.ticks_per_second = 1000;
    FrameClock clock(settings, 0);
    const std::vector<std::uint64_t> due{0, 16, 33, 50, 66, 83, 100};
    for (std::uint64_t expected : due) {
        EXPECT_EQ(clock.next_frame_due(), expected);
        clock.begin_frame(clock.next_frame_due());
    }
    // An hour later the schedule is still exact: no rounding has piled up.
    std::uint64_t now = clock.next_frame_due();
    while (clock.frames_begun() < 60 * 3600) {
        clock.begin_frame(now);
        now = clock.next_frame_due();
    }
    EXPECT_EQ(clock.next_frame_due(), 3600u * 1000);
}

TEST(FrameClock, RunsSixtyFramesASecondWhateverTheSleepsAndTheWork) {
    struct Case {
        const char* name;
        std::uint64_t oversleep, work;
    };
    for (const Case& c : {Case{"exact sleeps", 0, 0}, Case{"sleeps a little long", 3 * MS, 0},
                          Case{"busy frames", 0, 12 * MS}, Case{"both", 2 * MS, 14 * MS}}) {
        FrameClock clock({}, START);
        std::uint64_t now = START;
        const std::vector<Frame> frames = run(clock, now, START + 10 * NS, c.oversleep, c.work);
        EXPECT_EQ(frames.size(), 600u) << c.name;
        for (const Frame& frame : frames) EXPECT_FALSE(frame.start.resynchronised) << c.name;
    }
}

TEST(FrameClock, WaitsOnlyUntilTheNextFrameIsDue) {
    FrameClock clock({}, START);
    EXPECT_EQ(clock.ticks_to_wait(START), 0u);
    clock.begin_frame(START);
    EXPECT_EQ(clock.ticks_to_wait(START), 16'666'666u);
    EXPECT_EQ(clock.ticks_to_wait(START + 16'666'000), 666u);
    EXPECT_EQ(clock.ticks_to_wait(START + 16'666'666), 0u);
    EXPECT_EQ(clock.ticks_to_wait(START + 30 * MS), 0u);
}

TEST(FrameClock, CatchesUpAShortDelayButRestartsAfterALongStall) {
    FrameClock clock({}, START);
    std::uint64_t now = START;
    run(clock, now, START + NS);
    const std::uint64_t frames_before = clock.frames_begun();

    // 0.2 s lost: the missed frames follow at once, and the second ends with 120 frames.
    now += 200 * MS;
    std::vector<Frame> frames = run(clock, now, START + 2 * NS);
    EXPECT_EQ(frames_before + frames.size(), 120u);
    EXPECT_EQ(frames[11].began, frames[0].began) << "twelve frames in a row, without waiting";
    for (const Frame& frame : frames) EXPECT_FALSE(frame.start.resynchronised);

    // 3 s lost (a window drag): one frame, then the schedule counts from there.
    now += 3 * NS;
    const std::uint64_t resumed = now;
    frames = run(clock, now, resumed + NS);
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(frames[0].start.resynchronised);
    EXPECT_EQ(frames.size(), 60u);
    EXPECT_EQ(frames[1].began, resumed + 16'666'666);
}

TEST(FrameClock, IntervalCallsKeepTheirOwnScheduleOnTheSameClock) {
    FrameClock clock({}, START);
    std::uint64_t now = START;
    std::vector<Frame> frames = run(clock, now, START + 10 * NS, 1 * MS, 5 * MS);
    EXPECT_EQ(interval_calls(frames), 79) << "every 0.125 s, the first one 0.125 s after the start";
    EXPECT_EQ(frames[0].start.interval_calls, 0);

    // A 0.2 s delay makes up both missed calls in the first frame after it.
    now += 200 * MS;
    frames = run(clock, now, now + 1);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].start.interval_calls, 2);
    EXPECT_EQ(interval_calls(frames), 2);

    // After a long stall one call stands for all, and the next comes a period later.
    now += 5 * NS;
    const std::uint64_t resumed = now;
    frames = run(clock, now, resumed + 134 * MS);  // the eighth frame after it is at 133 ms
    EXPECT_EQ(frames[0].start.interval_calls, 1);
    EXPECT_EQ(interval_calls(frames), 2);
}

TEST(FrameClock, MakesUpOnlyAFewMissedIntervalCalls) {
    FrameClockSettings settings;
    settings.interval_seconds = 0.01;
    FrameClock clock(settings, START);
    clock.begin_frame(START);
    EXPECT_EQ(clock.begin_frame(START + 200 * MS).interval_calls, 3) << "20 were due";
    EXPECT_EQ(clock.begin_frame(START + 205 * MS).interval_calls, 0) << "the rest are dropped";
    EXPECT_EQ(clock.begin_frame(START + 210 * MS).interval_calls, 1);
}

TEST(FrameClock, MakesNoIntervalCallsWithoutAnInterval) {
    for (double seconds : {0.0, -1.0}) {
        FrameClockSettings settings;
        settings.interval_seconds = seconds;
        FrameClock clock(settings, START);
        std::uint64_t now = START;
        EXPECT_EQ(interval_calls(run(clock, now, START + 2 * NS)), 0) << seconds;
    }
}

}  // namespace

namespace {

struct Paced {
    long updates = 0, draws = 0;
    int longest_skip = 0;
};

// Frames whose update costs `update` ticks and whose picture costs `picture` more, for 10 s.
Paced run_for_ten_seconds(std::uint64_t update, std::uint64_t picture) {
    FrameClock clock({}, START);
    std::uint64_t now = START;
    Paced paced;
    int skipped = 0;
    for (;;) {
        if (const std::uint64_t wait = clock.ticks_to_wait(now)) now += wait;
        if (now >= START + 10 * NS) return paced;
        const FrameStart start = clock.begin_frame(now);
        ++paced.updates;
        now += update;
        if (start.draw) {
            ++paced.draws;
            now += picture;
            skipped = 0;
        } else {
            paced.longest_skip = std::max(paced.longest_skip, ++skipped);
        }
    }
}

}  // namespace

TEST(FrameClock, ASlowMachineSkipsPicturesButKeepsThePace) {
    struct Case {
        const char* name;
        std::uint64_t update, picture;
        long draws_at_least, draws_at_most;
    };
    for (const Case& c :
         {Case{"keeps up", 1 * MS, 14 * MS, 600, 600}, Case{"pictures take 25 ms", 1 * MS, 24 * MS, 380, 420},
          Case{"pictures take 50 ms", 1 * MS, 49 * MS, 180, 210}}) {
        const Paced paced = run_for_ten_seconds(c.update, c.picture);
        // Every update of the ten seconds runs (a few may still be due at the end): the game
        // never plays slower.
        EXPECT_NEAR(static_cast<double>(paced.updates), 600, 4) << c.name;
        EXPECT_GE(paced.draws, c.draws_at_least) << c.name;
        EXPECT_LE(paced.draws, c.draws_at_most) << c.name;
        EXPECT_LE(paced.longest_skip, 4) << c.name;
    }
}

TEST(FrameClock, AMachineFarTooSlowStillDrawsEveryFewFrames) {
    // Pictures of 200 ms: after four skipped pictures one is drawn anyway, and the schedule
    // gives up on the frames it cannot make up rather than bursting.
    const Paced paced = run_for_ten_seconds(1 * MS, 200 * MS);
    EXPECT_EQ(paced.longest_skip, 4);
    EXPECT_GE(paced.draws, 40);
}
