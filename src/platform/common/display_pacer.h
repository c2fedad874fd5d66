#pragma once
// For a platform whose system calls it back once a display frame, at whatever rate the display
// runs (60, 120, 144 Hz...), with the frame's time stamp. The pacer turns those calls into exactly
// 60 updates a second on the shared frame clock: none in a call that comes before the next update
// is due, several in one that comes late, and a single one after the calls stopped for a while (a
// hidden window is not called back), never a burst to catch up.

#include <cstdint>
#include <functional>

#include "platform/common/frame_clock.h"

namespace platform {

class Pacer {
public:
    // A time stamp this much before an update is due still runs it: display frames arrive with a
    // little jitter around the ideal schedule, and at 60 Hz a frame that came a hair early would
    // otherwise run none and the next one two. Below half a frame at 240 Hz.
    static constexpr double EARLY_MS = 2.0;

    // interval_seconds: how often the interval call is due (zero or less: never).
    Pacer(double interval_seconds, double first_stamp_ms);

    // Runs the updates due by the time stamp: for each, `update(interval_calls)`, where
    // interval_calls are the interval calls due before that update. Gives the number run.
    int advance(double stamp_ms, const std::function<void(int interval_calls)>& update);

private:
    static std::uint64_t ticks(double stamp_ms);
    FrameClock clock_;
};

}  // namespace platform
