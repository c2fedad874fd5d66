#include "platform/common/frame_costs.h"

#include <algorithm>

namespace platform {

namespace {

// What a frame measured counts for falls by this much with every scrolled frame after it: the
// last ten or so carry most of an estimate, so a change in the machine shows within a fifth of a
// second and one frame's noise moves it little; and the way tried again after a minute of frames
// the other way is estimated from that try, not from what it cost a second ago.
constexpr double KEEP = 0.9;

}  // namespace

void FrameCosts::whole(double seconds) {
    whole_weight_ += 1;
    whole_sum_ += std::max(seconds, 0.0);
}

void FrameCosts::moved(std::int64_t pixels, double seconds) {
    const double x = static_cast<double>(std::max<std::int64_t>(pixels, 0)), y = std::max(seconds, 0.0);
    weight_ += 1;
    sum_x_ += x;
    sum_y_ += y;
    sum_xx_ += x * x;
    sum_xy_ += x * y;
}

double FrameCosts::moved_estimate(std::int64_t pixels) const {
    if (weight_ <= 0) return -1;
    const double mean_x = sum_x_ / weight_, mean_y = sum_y_ / weight_;
    const double spread = sum_xx_ / weight_ - mean_x * mean_x;
    // Frames of nearly the same damage say nothing of the cost of a pixel: their mean then.
    double per_pixel = 0;
    if (spread > 1e-6 * mean_x * mean_x + 1) per_pixel = std::max(0.0, (sum_xy_ / weight_ - mean_x * mean_y) / spread);
    return std::max(0.0, mean_y + per_pixel * (static_cast<double>(pixels) - mean_x));
}

double FrameCosts::whole_estimate() const {
    return whole_weight_ > 0 ? whole_sum_ / whole_weight_ : -1;
}

bool FrameCosts::move(std::int64_t pixels) {
    const double moved = moved_estimate(pixels), whole = whole_estimate();
    for (double* sum : {&whole_weight_, &whole_sum_, &weight_, &sum_x_, &sum_y_, &sum_xx_, &sum_xy_}) *sum *= KEEP;
    // A way not measured yet is tried: the move first.
    if (moved < 0 || whole < 0) return moved < 0;
    const bool cheaper = moved <= whole;
    if (++since_other_ >= RETRY_EVERY) {
        since_other_ = 0;
        return !cheaper;
    }
    return cheaper;
}

}  // namespace platform
