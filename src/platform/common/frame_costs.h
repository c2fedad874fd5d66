#pragma once
// What the two ways of showing a scrolled frame cost, learnt from the frames shown: drawn and sent
// whole, or the picture on screen moved by the X server with only its damage drawn and sent. Each
// frame's cost is the game's time making and sending the picture and the time the server took to
// take it, so the choice is the one that costs the pair less. Free of any clock or library: the
// frame loop measures each frame and reports it here.

#include <cstdint>

namespace platform {

class FrameCosts {
public:
    // Frames drawn whole between two tries of a move while moves cost more, and the other way
    // round: what a machine costs changes (another program starts, the screen grows), so the
    // dearer way is measured again now and then.
    static constexpr int RETRY_EVERY = 60;

    // A frame drawn and sent whole cost `seconds`.
    void whole(double seconds);
    // A frame moved by the server with `pixels` drawn and sent cost `seconds`.
    void moved(std::int64_t pixels, double seconds);

    // Whether the next scrolled frame, with `pixels` of damage, is moved: a way not measured yet
    // is tried (the move first); then the cheaper by the estimates, and the dearer one again
    // every RETRY_EVERY frames.
    bool move(std::int64_t pixels);

    // The estimates, in seconds; negative while nothing is measured.
    double whole_estimate() const;
    double moved_estimate(std::int64_t pixels) const;

private:
    // The whole frames' mean cost, and the moved frames' cost against their pixels, a line fitted
    // by least squares; over the frames lately measured, the older ones counting less.
    double whole_weight_ = 0, whole_sum_ = 0;
    double weight_ = 0, sum_x_ = 0, sum_y_ = 0, sum_xx_ = 0, sum_xy_ = 0;
    int since_other_ = 0;  // frames in a row shown the cheaper way
};

}  // namespace platform
