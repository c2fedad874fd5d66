#pragma once
// A soft limiter for the mixed output. Each of our sound files peaks below the threshold, so a
// single sound passes through unchanged; only when many sounds pile up (a run of coins over the
// loudest bar of a track) does it turn the sum down, smoothly, so nothing reaches full scale.
//
// Two stages, both continuous so they cannot click: a gain that follows the louder channel's peak
// (fast attack, a hold, a slow release) down to the threshold, then a soft knee that bends whatever the
// attack lets through towards the ceiling without ever reaching it.

#include <cstddef>

namespace platform {

struct LimiterSettings {
    float threshold = 0.5f;  // -6 dBFS: at or below it nothing is changed
    float ceiling = 0.891f;  // -1 dBFS: never reached, leaving room for a device's resampling
    double attack_seconds = 0.002;
    double hold_seconds = 0.02;  // longer than a bass note's period, so the gain does not ripple with it
    double release_seconds = 0.15;
};

// The knee alone: the identity up to the threshold, then a tanh bend whose slope starts at 1 (no
// kink) and whose level approaches the ceiling. Needs 0 < threshold < ceiling.
float soft_knee(float x, float threshold, float ceiling);

class Limiter {
public:
    explicit Limiter(int sample_rate, const LimiterSettings& settings = {});

    // Limits interleaved frames in place; the channels share one gain, so the stereo picture stays.
    void process(float* samples, std::size_t frames, int channels);

    // The gain the last frame was given before the knee: 1 while nothing was over the threshold.
    float gain() const { return gain_; }

private:
    LimiterSettings settings_;
    float attack_;   // share of the distance to a higher peak closed each frame
    float release_;  // the same, towards a lower one once the hold is over
    long hold_frames_;
    long held_ = 0;  // frames since the envelope last rose
    float envelope_ = 0.0f;
    float gain_ = 1.0f;
};

}  // namespace platform
