#pragma once
// The arithmetic of the frame loop, free of any clock or library: given "now" in ticks of one
// monotonic counter, it says how long to sleep, when a frame starts and how many interval calls are
// due. Frames follow an ideal schedule (frame n due at start + n / rate), so neither sleeping late
// nor uneven frames make the game drift; a long stall restarts the schedule instead of a burst.

#include <cstdint>

namespace platform {

// Events due at origin + n * period, the period kept as an exact fraction of ticks so that no
// rounding error builds up however long the game runs.
class Schedule {
public:
    // period_seconds = period_numerator / period_denominator; both must be positive.
    Schedule(std::uint64_t ticks_per_second, std::uint64_t period_numerator, std::uint64_t period_denominator,
             std::uint64_t origin);

    std::uint64_t due() const;  // the tick at which the next event is due
    void advance() { ++count_; }
    void restart(std::uint64_t origin);  // the next event is due at `origin`

private:
    std::uint64_t origin_;
    std::uint64_t count_ = 0;
    std::uint64_t whole_;      // whole ticks of one period
    std::uint64_t remainder_;  // and the fraction remainder_ / denominator_
    std::uint64_t denominator_;
};

struct FrameClockSettings {
    std::uint64_t ticks_per_second = 1'000'000'000;
    int frames_per_second = 60;
    double interval_seconds = 0.125;  // zero or less: no interval calls
    double resync_seconds = 0.25;     // lateness beyond which a schedule starts again from now
    int max_interval_catch_up = 3;    // missed interval calls made up at most in one frame
    int max_skipped_draws = 4;        // frames in a row that may update without drawing
};

struct FrameStart {
    int interval_calls = 0;       // interval calls to run before this frame's update
    bool resynchronised = false;  // the frame schedule was restarted from now
    // False when the loop is behind: the next frame is already due, so this one only updates and
    // the game keeps its pace by showing fewer pictures.
    bool draw = true;
};

class FrameClock {
public:
    FrameClock(const FrameClockSettings& settings, std::uint64_t start);

    // Ticks left until the next frame is due; zero when it is due or late.
    std::uint64_t ticks_to_wait(std::uint64_t now) const;
    // Call when a frame begins at `now` (ticks_to_wait(now) == 0).
    FrameStart begin_frame(std::uint64_t now);

    std::uint64_t next_frame_due() const { return frames_.due(); }
    std::uint64_t frames_begun() const { return frames_begun_; }

private:
    int due_interval_calls(std::uint64_t now);

    std::uint64_t resync_ticks_;
    int max_catch_up_;
    int max_skipped_draws_;
    int skipped_draws_ = 0;
    bool has_interval_;
    Schedule frames_;
    Schedule intervals_;
    std::uint64_t frames_begun_ = 0;
};

}  // namespace platform
