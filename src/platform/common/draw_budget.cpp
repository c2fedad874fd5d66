#include "platform/common/draw_budget.h"

#include <algorithm>

namespace platform {

namespace {

// Up at once half way to a dearer figure, down slowly to a cheaper one: one slow frame makes the
// next ones careful, and a single fast one does not undo that.
double follow(double estimate, double sample) {
    return sample > estimate ? (estimate + sample) / 2 : estimate * 0.9 + sample * 0.1;
}

}  // namespace

DrawBudget::DrawBudget(const DrawBudgetSettings& settings)
    : settings_(settings),
      allowance_(std::clamp(settings.first_allowance, settings.least_allowance,
                            std::max(settings.least_allowance, settings.screen_pixels))) {}

void DrawBudget::measured(std::int64_t pixels, double seconds) {
    seconds = std::max(seconds, 0.0);
    const double aim = settings_.frame_seconds * settings_.aim_share;
    if (pixels < settings_.least_allowance / 2) {
        fixed_ = follow(fixed_, seconds);
    } else if (pixels * 2 >= allowance_) {
        // What the frame cost beyond the fixed part, a pixel, from a frame that drew most of what
        // it was allowed (in a frame of a few pixels the pixels' share is lost in the noise); the
        // fixed part itself is at most most of it.
        const double sample = std::max(seconds - fixed_, seconds * 0.1) / static_cast<double>(pixels);
        per_pixel_ = per_pixel_ > 0 ? follow(per_pixel_, sample) : sample;
    }
    if (per_pixel_ <= 0) return;
    // Where the fixed part alone fills the aim, fewer pixels would not make the frame shorter:
    // a frame still draws a quarter of the aim's worth, so that what is owed keeps coming.
    const double wanted = std::max(aim - fixed_, aim * 0.25) / per_pixel_;
    const double most = static_cast<double>(std::max(settings_.least_allowance, settings_.screen_pixels));
    allowance_ = static_cast<std::int64_t>(std::clamp(wanted, static_cast<double>(settings_.least_allowance), most));
}

}  // namespace platform
