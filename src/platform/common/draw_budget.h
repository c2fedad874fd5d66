#pragma once
// How much of the screen a frame may draw and hand over, learnt from what the last frames cost,
// so that no frame's drawing outlasts the frame. Free of any clock or library: the frame loop
// measures each frame's drawing and reports it here.
//
// A frame's drawing costs about a fixed part (the game's draw hook, the move of the picture, the
// wait for the screen) and a part for each pixel drawn; both are learnt, each quick to rise and
// slow to fall, and the allowance is what fits in the aim after the fixed part.

#include <cstdint>

namespace platform {

struct DrawBudgetSettings {
    double frame_seconds = 1.0 / 60;
    // The drawing is kept to this share of the frame: the update, the loop's own waking up and
    // the error of the estimates need the rest.
    double aim_share = 0.6;
    std::int64_t screen_pixels = 1920 * 1080;
    // Before anything is measured: a screen of the common size, which every machine the game
    // runs on draws within its frame.
    std::int64_t first_allowance = 1920 * 1080;
    // Never less than this a frame, so that what is owed keeps being drawn.
    std::int64_t least_allowance = 64 * 64 * 16;
};

class DrawBudget {
public:
    explicit DrawBudget(const DrawBudgetSettings& settings = {});

    // The pixels the next frame may draw; the whole screen lets it draw whole.
    std::int64_t allowance() const { return allowance_; }
    bool allows_whole() const { return allowance_ >= settings_.screen_pixels; }
    // A frame drew `pixels` and its drawing took `seconds`.
    void measured(std::int64_t pixels, double seconds);

private:
    DrawBudgetSettings settings_;
    std::int64_t allowance_;
    double fixed_ = 0;      // seconds a frame costs however little it draws
    double per_pixel_ = 0;  // seconds a pixel drawn adds; 0 until a frame drew many
};

}  // namespace platform
