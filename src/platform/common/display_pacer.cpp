#include "platform/common/display_pacer.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
FrameClockSettings settings_for(double interval_seconds) {
    FrameClockSettings settings;
    settings.ticks_per_second = 1'000'000;  // microseconds: time stamps come in milliseconds with fractions
    settings.interval_seconds = interval_seconds;
    return settings;
}
}  // namespace

Pacer::Pacer(double interval_seconds, double first_stamp_ms)
    : clock_(settings_for(interval_seconds), ticks(first_stamp_ms)) {}

std::uint64_t Pacer::ticks(double stamp_ms) {
    return static_cast<std::uint64_t>(std::llround(std::max(0.0, stamp_ms) * 1000.0));
}

int Pacer::advance(double stamp_ms, const std::function<void(int)>& update) {
    const std::uint64_t now = ticks(stamp_ms + EARLY_MS);
    int run = 0;
    // After a stall the clock starts its schedule again from now: one update, not the missed ones.
    while (clock_.ticks_to_wait(now) == 0) {
        const FrameStart start = clock_.begin_frame(now);
        update(start.interval_calls);
        ++run;
    }
    return run;
}

}  // namespace platform
