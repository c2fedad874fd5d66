#include "platform/common/frame_costs.h"

#include <algorithm>

namespace platform {

namespace {

// What a frame measured counts for falls by this much with every scrolled frame after it: the
// last ten or so carry most of an estimate, so a change in the machine shows within a fifth of a
// second and one frame's noise moves it little; and the way tried again after half a second of frames
// the other way is estimated from that try, not from what it cost a second ago.
constexpr double KEEP = 0.9;
// A frame measured longer counts as this long: the first frame of a game composes every chunk in
// view, and a stall of the whole machine says nothing of either way.
constexpr double LONGEST = 0.1;

int valid(int direction) {
    return std::clamp(direction, 0, FrameCosts::DIRECTIONS - 1);
}

}  // namespace

double FrameCosts::Line::at(double x) const {
    if (weight <= 0) return -1;
    const double mean_x = sum_x / weight, mean_y = sum_y / weight;
    const double spread = sum_xx / weight - mean_x * mean_x;
    // Frames of nearly the same damage say nothing of the cost of a pixel: their mean then.
    double per_pixel = 0;
    if (spread > 1e-6 * mean_x * mean_x + 1) per_pixel = std::max(0.0, (sum_xy / weight - mean_x * mean_y) / spread);
    return std::max(0.0, mean_y + per_pixel * (x - mean_x));
}

void FrameCosts::Line::fade() {
    for (double* sum : {&weight, &sum_x, &sum_y, &sum_xx, &sum_xy}) *sum *= KEEP;
}

void FrameCosts::whole(double seconds) {
    whole_weight_ += 1;
    whole_sum_ += std::clamp(seconds, 0.0, LONGEST);
}

void FrameCosts::moved(std::int64_t pixels, double seconds, int direction) {
    const double x = static_cast<double>(std::max<std::int64_t>(pixels, 0)), y = std::clamp(seconds, 0.0, LONGEST);
    Line& line = moved_[valid(direction)];
    line.weight += 1;
    line.sum_x += x;
    line.sum_y += y;
    line.sum_xx += x * x;
    line.sum_xy += x * y;
}

double FrameCosts::whole_estimate() const {
    return whole_weight_ > 0 ? whole_sum_ / whole_weight_ : -1;
}

double FrameCosts::moved_estimate(std::int64_t pixels, int direction) const {
    return moved_[valid(direction)].at(static_cast<double>(pixels));
}

bool FrameCosts::move(std::int64_t pixels, int direction) {
    const double moved = moved_estimate(pixels, direction), whole = whole_estimate();
    // Only this direction's figures fade: walking the other way for a while keeps what a move
    // this way cost.
    moved_[valid(direction)].fade();
    whole_weight_ *= KEEP;
    whole_sum_ *= KEEP;
    // A way not measured yet is tried: the move first.
    if (moved < 0 || whole < 0) return moved < 0;
    const bool cheaper = moved <= whole;
    int& since_other = since_other_[valid(direction)];
    if (++since_other >= RETRY_EVERY) {
        since_other = 0;
        return !cheaper;
    }
    return cheaper;
}

}  // namespace platform
