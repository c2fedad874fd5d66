#include "platform/common/frame_clock.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Interval lengths are kept to the microsecond; an hour at most keeps every product in 64 bits.
constexpr std::uint64_t MICROSECONDS = 1'000'000;
constexpr double LONGEST_INTERVAL_SECONDS = 3600.0;

std::uint64_t microseconds_of(double seconds) {
    const double clamped = std::clamp(seconds, 0.0, LONGEST_INTERVAL_SECONDS);
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(clamped * 1e6)));
}

std::uint64_t ticks_of(std::uint64_t ticks_per_second, double seconds) {
    if (!(seconds > 0)) return 0;
    return static_cast<std::uint64_t>(
        std::llround(std::min(seconds, LONGEST_INTERVAL_SECONDS) * static_cast<double>(ticks_per_second)));
}

}  // namespace

Schedule::Schedule(std::uint64_t ticks_per_second, std::uint64_t period_numerator, std::uint64_t period_denominator,
                   std::uint64_t origin)
    : origin_(origin),
      whole_(ticks_per_second * period_numerator / period_denominator),
      remainder_(ticks_per_second * period_numerator % period_denominator),
      denominator_(period_denominator) {}

std::uint64_t Schedule::due() const {
    return origin_ + count_ * whole_ + count_ * remainder_ / denominator_;
}

void Schedule::restart(std::uint64_t origin) {
    origin_ = origin;
    count_ = 0;
}

FrameClock::FrameClock(const FrameClockSettings& settings, std::uint64_t start)
    : resync_ticks_(ticks_of(settings.ticks_per_second, settings.resync_seconds)),
      max_catch_up_(std::max(1, settings.max_interval_catch_up)),
      max_skipped_draws_(std::max(0, settings.max_skipped_draws)),
      has_interval_(settings.interval_seconds > 0),
      frames_(settings.ticks_per_second, 1, static_cast<std::uint64_t>(std::max(1, settings.frames_per_second)), start),
      intervals_(settings.ticks_per_second, microseconds_of(settings.interval_seconds), MICROSECONDS, start) {
    // The first interval call comes one period after the start, not with the first frame.
    intervals_.advance();
}

std::uint64_t FrameClock::ticks_to_wait(std::uint64_t now) const {
    const std::uint64_t due = frames_.due();
    return due > now ? due - now : 0;
}

FrameStart FrameClock::begin_frame(std::uint64_t now) {
    FrameStart start;
    if (now > frames_.due() && now - frames_.due() > resync_ticks_) {
        frames_.restart(now);
        start.resynchronised = true;
    }
    frames_.advance();
    ++frames_begun_;
    // Behind when the next frame is due already; a few in a row skip their picture, then one is drawn anyway.
    if (now >= frames_.due() && skipped_draws_ < max_skipped_draws_) {
        start.draw = false;
        ++skipped_draws_;
    } else {
        skipped_draws_ = 0;
    }
    start.interval_calls = due_interval_calls(now);
    return start;
}

int FrameClock::due_interval_calls(std::uint64_t now) {
    if (!has_interval_ || now < intervals_.due()) return 0;
    if (now - intervals_.due() > resync_ticks_) {
        // After a long stall one call stands for all the missed ones.
        intervals_.restart(now);
        intervals_.advance();
        return 1;
    }
    int calls = 0;
    while (calls < max_catch_up_ && intervals_.due() <= now) {
        intervals_.advance();
        ++calls;
    }
    if (intervals_.due() <= now) {
        // More were missed than are made up: the rest are dropped and the count starts again.
        intervals_.restart(now);
        intervals_.advance();
    }
    return calls;
}

}  // namespace platform
