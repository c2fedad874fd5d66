#pragma once
// What the two ways of showing a scrolled frame cost, learnt from the frames shown: drawn and sent
// whole, or the picture on screen moved by the X server with only its damage drawn and sent. Each
// frame's cost is the game's time making and sending the picture and the server's time taking it,
// so the choice is the one that costs the pair less. Free of any clock or library: the frame loop
// measures each frame and reports it here.

#include <cstdint>

namespace platform {

class FrameCosts {
public:
    // Frames drawn whole between two tries of a move while moves cost more, and the other way
    // round: what a machine costs changes (another program starts, the screen grows), so the
    // dearer way is measured again now and then.
    static constexpr int RETRY_EVERY = 30;
    // A move's direction, learnt apart: a server may copy a picture moved left or up in one pass
    // and one moved right or down (onto itself, backwards) far more slowly.
    static constexpr int DIRECTIONS = 4;
    static int direction(int dx, int dy) { return (dx > 0 ? 1 : 0) + (dy > 0 ? 2 : 0); }

    // A frame drawn and sent whole cost `seconds`.
    void whole(double seconds);
    // A frame moved by the server in `direction` with `pixels` drawn and sent cost `seconds`.
    void moved(std::int64_t pixels, double seconds, int direction = 0);

    // Whether the next scrolled frame, moved in `direction` with `pixels` of damage, is moved: a
    // way not measured yet is tried (the move first); then the cheaper by the estimates, and the
    // dearer one again every RETRY_EVERY frames of that direction.
    bool move(std::int64_t pixels, int direction = 0);

    // The estimates, in seconds; negative while nothing is measured.
    double whole_estimate() const;
    double moved_estimate(std::int64_t pixels, int direction = 0) const;

private:
    // The moved frames' cost against their pixels, a line fitted by least squares over the frames
    // lately measured, the older ones counting less.
    struct Line {
        double weight = 0, sum_x = 0, sum_y = 0, sum_xx = 0, sum_xy = 0;
        double at(double x) const;
        void fade();
    };
    // The whole frames' mean cost, likewise.
    double whole_weight_ = 0, whole_sum_ = 0;
    Line moved_[DIRECTIONS];
    int since_other_[DIRECTIONS] = {};  // frames of each direction shown the cheaper way in a row
};

}  // namespace platform
